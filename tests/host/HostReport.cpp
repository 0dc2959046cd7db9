#include "HostReport.h"

#include <cmath>
#include <iostream>

namespace host
{

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& bundlePath, double sampleRate,
                                                       int blockSize, juce::PluginDescription& description,
                                                       juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath);

    if (found.isEmpty())
    {
        error = "no plug-in found in " + bundlePath;
        return nullptr;
    }

    description = *found.getFirst();
    return format.createInstanceFromDescription (description, sampleRate, blockSize, error);
}

int printReport (const juce::String& bundlePath)
{
    juce::PluginDescription d;
    juce::String error;
    auto plugin = loadPlugin (bundlePath, 48000.0, 512, d, error);
    if (plugin == nullptr)
    {
        std::cerr << "Could not load " << bundlePath << ": " << error << "\n";
        return 1;
    }

    std::cout << "Loaded " << d.name << " " << d.version << " by " << d.manufacturerName << " (" << d.category
              << "), " << plugin->getTotalNumInputChannels() << " in / " << plugin->getTotalNumOutputChannels() << " out, latency "
              << plugin->getLatencySamples() << " samples\n";
    for (auto* p : plugin->getParameters())
        std::cout << "  " << p->getName (64) << ": " << p->getCurrentValueAsText() << "\n";

    // One second of a 1 kHz tone through the plug-in, the way a host would run it.
    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double inEnergy = 0.0, outEnergy = 0.0;
    for (int block = 0; block < 94; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto x = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (block * 512 + i) / 48000.0);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            inEnergy += (double) x * x;
        }
        plugin->processBlock (buffer, midi);
        for (int i = 0; i < 512; ++i)
            outEnergy += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
    }
    plugin->releaseResources();

    std::cout << "Processed 1 s of a 1 kHz tone: output/input level "
              << juce::String (juce::Decibels::gainToDecibels (std::sqrt (outEnergy / inEnergy)), 2) << " dB\n";
    return 0;
}

} // namespace host
