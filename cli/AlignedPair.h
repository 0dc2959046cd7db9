#pragma once

#include "AudioFileReader.h"

namespace cli
{

// What `align` compares of two files: the stretch both run, sample for sample, in the target's
// channels. Whatever had to be chosen to get there is said in `choices`; what cannot be compared is
// refused with one line that names the file.
struct AlignedPair
{
    juce::AudioBuffer<float> reference, target;
    juce::StringArray choices;

    static juce::Result make (const juce::String& referenceName, const AudioFileContents& reference, const juce::String& targetName,
                              const AudioFileContents& target, AlignedPair& pair);
};

} // namespace cli
