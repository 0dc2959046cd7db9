#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

namespace cli
{

// Writes a file under a temporary name beside its target and renames it into place only once it is
// complete, so a failed or interrupted run never leaves a partial or truncated target behind, and
// an existing target stays as it was until the new one is whole.
class SafeFileWriter
{
public:
    // Opens the stream the temporary file is written through (tests hand in failing ones).
    using StreamFactory = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;
    using KeepGoing = std::function<bool (juce::int64 done, juce::int64 total)>;

    // WAV of 32-bit float, or 16 or 24-bit integers with TPDF dither.
    static juce::Result writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate,
                                  int bitsPerSample, const KeepGoing& keepGoing = {}, const StreamFactory& open = {});

    static juce::Result writePng (const juce::File& target, const juce::Image& image, const StreamFactory& open = {});

    // Whether the target's folder exists and takes a new file, so that a long job can be refused before
    // it starts rather than after. Leaves nothing behind.
    static juce::Result checkWritable (const juce::File& target);

    // Where the temporary file for a target goes: hidden, beside it, unique to this run.
    static juce::File temporaryFor (const juce::File& target);

private:
    static juce::Result checkFolder (const juce::File& target);
    static juce::Result moveIntoPlace (const juce::File& temporary, const juce::File& target);
};

} // namespace cli
