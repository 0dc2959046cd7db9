#include "AudioFileReader.h"

#include "AudioFileFormats.h"

#include <cmath>
#include <limits>

namespace cli
{

juce::Result AudioFileReader::read (const juce::File& file, AudioFileContents& contents)
{
    const auto name = "'" + file.getFullPathName() + "'";

    if (file.isDirectory())
        return juce::Result::fail (name + " is a folder, not an audio file");
    if (! file.existsAsFile())
        return juce::Result::fail (name + " does not exist");

    auto stream = file.createInputStream();
    if (stream == nullptr || stream->failedToOpen())
        return juce::Result::fail ("cannot open " + name + " for reading");
    if (stream->getTotalLength() == 0)
        return juce::Result::fail (name + " is empty");

    juce::AudioFormatManager formats;
    AudioFileFormats::registerAll (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return juce::Result::fail (name + " is not a WAV, AIFF, FLAC or Ogg Vorbis file that can be read (unknown format or damaged)");

    if (! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 768000.0))
        return juce::Result::fail (name + " has an unusable sample rate (" + juce::String (reader->sampleRate) + " Hz)");
    if (reader->numChannels < 1)
        return juce::Result::fail (name + " has no channels");
    if (reader->numChannels > 2)
        return juce::Result::fail (name + " has " + juce::String (reader->numChannels)
                                   + " channels; only mono and stereo files can be processed");
    if (reader->lengthInSamples <= 0)
        return juce::Result::fail (name + " holds no samples");
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        return juce::Result::fail (name + " is too long (more than 2^31 samples per channel)");

    // An uncompressed file cut short still has the header of the whole; JUCE would read zeros past its end.
    const auto format = reader->getFormatName();
    if ((format.containsIgnoreCase ("WAV") || format.containsIgnoreCase ("AIFF"))
        && reader->lengthInSamples * reader->numChannels * (juce::int64) (reader->bitsPerSample / 8) > file.getSize())
        return juce::Result::fail (name + " is damaged: it is shorter than its header says");

    const auto numChannels = (int) reader->numChannels;
    const auto numSamples = (int) reader->lengthInSamples;
    contents.samples.setSize (numChannels, numSamples);
    if (! reader->read (&contents.samples, 0, numSamples, 0, true, numChannels > 1))
        return juce::Result::fail (name + " could not be read to its end (damaged file)");

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* data = contents.samples.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (data[i]))
                return juce::Result::fail (name + ": sample " + juce::String (i) + " of channel " + juce::String (c + 1)
                                           + " is not a finite number");
    }

    contents.sampleRate = reader->sampleRate;
    contents.formatName = reader->getFormatName();
    return juce::Result::ok();
}

} // namespace cli
