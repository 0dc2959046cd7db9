#include "HostReport.h"

#include "support/RenderScenario.h"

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

int renderScenario (const juce::String& bundlePath, const juce::File& output)
{
    juce::PluginDescription d;
    juce::String error;
    auto plugin = loadPlugin (bundlePath, scenario::sampleRate, scenario::blockSize, d, error);
    if (plugin == nullptr)
    {
        std::cerr << "Could not load " << bundlePath << ": " << error << "\n";
        return 1;
    }

    plugin->setPlayConfigDetails (scenario::numChannels, scenario::numChannels, scenario::sampleRate, scenario::blockSize);
    plugin->prepareToPlay (scenario::sampleRate, scenario::blockSize);

    const auto params = plugin->getParameters();
    juce::AudioBuffer<float> rendered (scenario::numChannels, scenario::numFrames);
    juce::AudioBuffer<float> block (scenario::numChannels, scenario::blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < scenario::numBlocks; ++b)
    {
        for (const auto& change : scenario::changes)
            if (change.block == b)
            {
                auto* param = params[change.parameter];
                param->setValueNotifyingHost (param->getValueForText (change.text));
            }

        for (int c = 0; c < scenario::numChannels; ++c)
            for (int i = 0; i < scenario::blockSize; ++i)
                block.setSample (c, i, scenario::input (c, b * scenario::blockSize + i));

        plugin->processBlock (block, midi);

        for (int c = 0; c < scenario::numChannels; ++c)
            rendered.copyFrom (c, b * scenario::blockSize, block, c, 0, scenario::blockSize);
    }
    plugin->releaseResources();

    output.deleteFile();
    juce::FileOutputStream stream (output);
    for (int c = 0; c < scenario::numChannels; ++c)
        stream.write (rendered.getReadPointer (c), sizeof (float) * (size_t) scenario::numFrames);
    stream.flush();

    if (stream.getStatus().failed())
    {
        std::cerr << "Could not write " << output.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "Rendered " << scenario::numFrames << " frames to " << output.getFullPathName() << "\n";
    return 0;
}

} // namespace host
