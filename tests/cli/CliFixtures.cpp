#include "CliFixtures.h"

#include "AudioFileReader.h"
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace test
{

ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("veerline-cli-test", "", false))
{
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder() { folder.deleteRecursively(); }

juce::StringArray ScratchFolder::names() const
{
    juce::StringArray result;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        result.add (f.getFileName());
    result.sort (false);
    return result;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate,
                                                                          (unsigned int) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate)
{
    cli::AudioFileContents contents;
    const auto result = cli::AudioFileReader::read (file, contents);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    if (sampleRate != nullptr)
        *sampleRate = contents.sampleRate;
    return contents.samples;
}

Run veerline (const juce::StringArray& args)
{
    std::ostringstream out, err;
    Run run;
    run.status = cli::CommandLine::run (args, out, err, false);
    run.out = out.str();
    run.err = err.str();
    return run;
}

bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

juce::AudioBuffer<float> music (int numChannels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    juce::Random random (1234);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / sampleRate;
            const auto tones = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 20.0 * c) * t)
                + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 1870.0 * t + c);
            audio.setSample (c, i, (float) (tones + 0.1 * (random.nextFloat() - 0.5f)));
        }
    return audio;
}

} // namespace test
