#pragma once
// How a JUCE-based host keeps a VST3 plug-in's component state in its project: base64 inside an XML
// element, in JUCE's binary XML wrapper.
#include <juce_audio_processors/juce_audio_processors.h>

namespace test
{

inline juce::MemoryBlock asHostStoresIt (const juce::MemoryBlock& componentState)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// The component state inside such a blob; empty when there is none.
inline juce::MemoryBlock componentStateOf (const juce::MemoryBlock& blob)
{
    juce::MemoryBlock state;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            state.fromBase64Encoding (component->getAllSubText());
    return state;
}

} // namespace test
