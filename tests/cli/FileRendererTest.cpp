#include "CliFixtures.h"
#include "FileRenderer.h"
#include "support/SineFit.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{

// What the plug-in plays once its ramps have ended: a second of silence lets every parameter reach
// its value while the filters stay at rest, then the signal runs in blocks of a size the program
// does not use.
juce::AudioBuffer<float> playedByPlugin (const juce::AudioBuffer<float>& input, double sampleRate,
                                         float stage, float freq, float slope, float outputDb)
{
    ThisPluginAudioProcessor processor;
    test::setParameter (processor, "stage", stage);
    test::setParameter (processor, "freq", freq);
    test::setParameter (processor, "slope", slope);
    test::setParameter (processor, "output", outputDb);

    constexpr int block = 333;
    processor.prepareToPlay (sampleRate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int done = 0; done < (int) sampleRate; done += block)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        const auto n = juce::jmin (block, input.getNumSamples() - start);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, juce::jmin (c, input.getNumChannels() - 1), start, n);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < input.getNumChannels(); ++c)
            output.copyFrom (c, start, buffer, c, 0, n);
    }
    return output;
}

} // namespace

// The file the program writes holds, bit for bit, what the plug-in's processor plays, for stereo
// and for mono (dual mono) files, at two rates, with typed values in the plug-in's text forms.
TEST (FileRenderer, RenderedFileEqualsThePluginsOutputBitForBit)
{
    struct Case
    {
        int channels;
        double rate;
        const char* stage;
        const char* freq;
        const char* slope;
        const char* output;
        float stageValue, freqValue, slopeValue, outputValue;
    };
    const Case cases[] = {
        { 2, 48000.0, "23.5", "700 Hz", "0.3", "-3dB", 23.5f, 700.0f, 0.3f, -3.0f },
        { 1, 44100.0, "64", "1.2k", "1", "+1.5 dB", 64.0f, 1200.0f, 1.0f, 1.5f },
        { 2, 96000.0, "1", "19.5k", "0", "0", 1.0f, 19500.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels at " + juce::String (c.rate));
        const test::ScratchFolder scratch;
        const auto input = test::music (c.channels, 20011, c.rate);
        test::writeWav (scratch.file ("in.wav"), input, c.rate);

        const auto run = test::veerline ({ "render", scratch.file ("in.wav").getFullPathName(), scratch.file ("out.wav").getFullPathName(),
                                           "--stage", c.stage, "--freq", c.freq, "--slope", c.slope, "--output", c.output, "--quiet" });
        ASSERT_EQ (run.status, 0) << run.err;

        double rate = 0.0;
        const auto written = test::readAudio (scratch.file ("out.wav"), &rate);
        EXPECT_EQ (rate, c.rate);
        const auto expected = playedByPlugin (input, c.rate, c.stageValue, c.freqValue, c.slopeValue, c.outputValue);
        EXPECT_TRUE (test::bitIdentical (written, expected));
        EXPECT_FALSE (test::bitIdentical (written, input));
    }
}

// A state saved by the plug-in sets every value; typed values then win over it, and --bypass
// passes the input through untouched.
TEST (FileRenderer, StateFileAndBypass)
{
    const test::ScratchFolder scratch;
    const auto input = test::music (2, 9000, 48000.0);
    test::writeWav (scratch.file ("in.wav"), input, 48000.0);

    {
        ThisPluginAudioProcessor saved;
        test::setParameter (saved, "stage", 12.0f);
        test::setParameter (saved, "freq", 300.0f);
        test::setParameter (saved, "slope", 0.5f);
        juce::MemoryBlock state;
        saved.getStateInformation (state);
        ASSERT_TRUE (scratch.file ("saved.state").replaceWithData (state.getData(), state.getSize()));
    }

    const auto in = scratch.file ("in.wav").getFullPathName();
    ASSERT_EQ (test::veerline ({ "render", in, scratch.file ("state.wav").getFullPathName(), "--state", scratch.file ("saved.state").getFullPathName(), "--quiet" }).status, 0);
    EXPECT_TRUE (test::bitIdentical (test::readAudio (scratch.file ("state.wav")), playedByPlugin (input, 48000.0, 12.0f, 300.0f, 0.5f, 0.0f)));

    ASSERT_EQ (test::veerline ({ "render", in, scratch.file ("override.wav").getFullPathName(), "--state", scratch.file ("saved.state").getFullPathName(), "--freq", "2k", "--quiet" }).status, 0);
    EXPECT_TRUE (test::bitIdentical (test::readAudio (scratch.file ("override.wav")), playedByPlugin (input, 48000.0, 12.0f, 2000.0f, 0.5f, 0.0f)));

    ASSERT_EQ (test::veerline ({ "render", in, scratch.file ("bypass.wav").getFullPathName(), "--stage", "40", "--bypass", "--quiet" }).status, 0);
    EXPECT_TRUE (test::bitIdentical (test::readAudio (scratch.file ("bypass.wav")), input));
}

// The worst corners of the chain's rounding noise (low Freq, high slope, high rates), rendered from a
// file as a user would: what is left of a sine after fitting it stays below -120 dB.
TEST (FileRenderer, RenderAddsNoNoiseToASine)
{
    struct Case
    {
        double rate;
        const char *freq, *slope;
    };
    const Case cases[] { { 192000.0, "20", "1" }, { 96000.0, "20", "0.8" }, { 44100.0, "20", "0.6" } };

    const test::ScratchFolder scratch;
    for (const auto& c : cases)
    {
        const int fade = (int) c.rate / 2, settle = (int) c.rate / 4, measured = (int) c.rate / 2;
        const auto sine = test::fadedSine (997.0, c.rate, fade + settle + measured, fade, 0.5f);
        juce::AudioBuffer<float> input (1, (int) sine.size());
        input.copyFrom (0, 0, sine.data(), (int) sine.size());
        const auto in = scratch.file ("sine" + juce::String (c.rate) + ".wav"), rendered = scratch.file ("out" + juce::String (c.rate) + ".wav");
        test::writeWav (in, input, c.rate);

        const auto run = test::veerline ({ "render", in.getFullPathName(), rendered.getFullPathName(),
                                           "--stage", "64", "--freq", c.freq, "--slope", c.slope, "--bits", "32", "--quiet" });
        ASSERT_EQ (run.status, 0) << run.err;
        const auto out = test::readAudio (rendered);
        EXPECT_LE (test::residueAfterSineFit (out.getReadPointer (0), 997.0, c.rate, fade + settle, measured), -120.0)
            << c.rate << " Hz, freq " << c.freq << ", slope " << c.slope;
    }
}

// Renders of record: recorded speech (alsa-utils' Front_Center.wav) through the program at whole and
// fractional stages, the samples hashed (FNV-1a, 64 bits, over each channel's floats in turn). The
// digests were taken when the stages moved to double precision in direct form I (earlier renders differ
// in the low bits, by their rounding noise): a compiler, runtime or build change must not change the sound. If a
// change of sound is meant, take the new digests from this test's failure and say why in the commit.
TEST (FileRenderer, RendersTheSamplesOfRecord)
{
    const juce::File speech ("/usr/share/sounds/alsa/Front_Center.wav");
    ASSERT_TRUE (speech.existsAsFile()) << "scripts/install-deps.sh installs alsa-utils, which has it";

    struct Case
    {
        const char *stage, *freq, *slope, *output;
        uint64_t digest;
    };
    const Case cases[] {
        { "24", "250", "0.5", "-1dB", 0xd697f9e371abf13aull },
        { "24.5", "300", "0.5", "0dB", 0xcff556139ac35e74ull },
        { "64", "20000", "1", "+6dB", 0x73fe6da6b256d6b4ull },
        { "3", "40", "0", "0dB", 0x3760a1385ac54b6dull },
    };

    test::ScratchFolder scratch;
    int n = 0;
    for (const auto& c : cases)
    {
        const auto out = scratch.file ("render" + juce::String (n++) + ".wav");
        const auto run = test::veerline ({ "render", speech.getFullPathName(), out.getFullPathName(), "--stage", c.stage, "--freq", c.freq,
                                           "--slope", c.slope, "--output", c.output, "--bits", "32", "--quiet" });
        ASSERT_EQ (run.status, 0) << run.err;

        const auto audio = test::readAudio (out);
        uint64_t digest = 0xcbf29ce484222325ull;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                for (int b = 0; b < 4; ++b)
                {
                    digest ^= (test::bitsOf (audio.getSample (ch, i)) >> (8 * b)) & 0xffu;
                    digest *= 0x100000001b3ull;
                }
        EXPECT_EQ (digest, c.digest) << "stage " << c.stage << ", freq " << c.freq << ", slope " << c.slope << ", output " << c.output
                                     << ": 0x" << std::hex << digest << " over " << std::dec << audio.getNumSamples() << " samples";
    }
}
