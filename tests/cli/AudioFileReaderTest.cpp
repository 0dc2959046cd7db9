#include "AudioFileFormats.h"
#include "CliFixtures.h"

#include <gtest/gtest.h>

// The same 24-bit material as WAV, AIFF and FLAC (all lossless) renders to the same file bit for
// bit; Ogg Vorbis (lossy) is read and rendered at its rate, channel count and length.
TEST (AudioFileReader, ReadsWavAiffFlacAndOgg)
{
    const test::ScratchFolder scratch;
    const auto audio = test::music (2, 24000, 44100.0);

    juce::AudioFormatManager formats;
    cli::AudioFileFormats::registerAll (formats);
    for (const auto* extension : { "wav", "aiff", "flac", "ogg" })
    {
        auto* format = formats.findFormatForFileExtension (extension);
        ASSERT_NE (format, nullptr) << extension;
        const auto file = scratch.file (juce::String ("in.") + extension);
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (new juce::FileOutputStream (file), 44100.0, 2,
                                                                                  juce::String (extension) == "ogg" ? 16 : 24, {}, 0));
        ASSERT_NE (writer, nullptr) << extension;
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    juce::AudioBuffer<float> fromWav;
    for (const auto* extension : { "wav", "aiff", "flac", "ogg" })
    {
        SCOPED_TRACE (extension);
        const auto in = scratch.file (juce::String ("in.") + extension);
        const auto out = scratch.file (juce::String ("out-") + extension + ".wav");
        const auto run = test::veerline ({ "render", in.getFullPathName(), out.getFullPathName(), "--stage", "5", "--quiet" });
        ASSERT_EQ (run.status, 0) << run.err;

        double rate = 0.0;
        const auto rendered = test::readAudio (out, &rate);
        EXPECT_EQ (rate, 44100.0);
        EXPECT_EQ (rendered.getNumChannels(), 2);
        EXPECT_EQ (rendered.getNumSamples(), audio.getNumSamples());

        if (juce::String (extension) == "wav")
        {
            fromWav.makeCopyOf (rendered);
        }
        else if (juce::String (extension) != "ogg")
        {
            EXPECT_TRUE (test::bitIdentical (rendered, fromWav));
        }
    }
}
