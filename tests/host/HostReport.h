#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace host
{

// Loads a VST3 bundle through JUCE's hosting; null with `error` set when it cannot.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& bundlePath, double sampleRate,
                                                       int blockSize, juce::PluginDescription& description,
                                                       juce::String& error);

// What a host sees of the plug-in, printed for a person; returns a process exit code.
int printReport (const juce::String& bundlePath);

// Renders the shared scenario through the VST3 and writes it to `output` as raw native floats,
// one channel after the other: the reference the other formats are compared with.
int renderScenario (const juce::String& bundlePath, const juce::File& output);

} // namespace host
