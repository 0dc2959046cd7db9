// Arbitrary bytes through the built VST3 bundle, loaded by JUCE's hosting as a host loads it. With
// VEERLINE_FUZZ_RAW_COMPONENT_STATE the bytes are exactly what the component's setState reads (so the
// wrapper's own parsing is fuzzed); otherwise they are the whole blob a JUCE-based host keeps in its project.
#include "FuzzSupport.h"
#include "support/Vst3HostBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{

// Lives for the whole run and is never destroyed: libFuzzer ends with exit(), by which time the
// plug-in module's own statics may already be gone, and a host unloads a plug-in before that anyway.
struct Session
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

Session& session()
{
    static auto* s = new Session();
    return *s;
}

juce::AudioBuffer<float> audio (2, 64);
juce::MidiBuffer midi;

void writeSeeds (const juce::File& folder)
{
    auto& plugin = session().plugin;
    const auto save = [&folder, &plugin] (const juce::String& name) {
        juce::MemoryBlock blob;
        plugin->getStateInformation (blob);
        fuzz::writeSeed (folder, name, VEERLINE_FUZZ_RAW_COMPONENT_STATE ? test::componentStateOf (blob) : blob);
    };

    save ("default");
    for (auto* parameter : plugin->getParameters())
        parameter->setValueNotifyingHost (0.3f);
    save ("changed");
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto& plugin = session().plugin;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    const auto bundle = juce::SystemStats::getEnvironmentVariable ("VEERLINE_VST3_BUNDLE", VEERLINE_VST3_BUNDLE);
    format.findAllTypesForFile (found, bundle);
    juce::String error;
    if (! found.isEmpty())
        plugin = format.createInstanceFromDescription (*found.getFirst(), 48000.0, 64, error);
    if (plugin == nullptr)
        fuzz::fail (("cannot load " + bundle + ": " + error).toRawUTF8());

    writeSeeds (fuzz::seedFolder());
    plugin->setPlayConfigDetails (2, 2, 48000.0, 64);
    plugin->prepareToPlay (48000.0, 64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& plugin = session().plugin;
    const juce::MemoryBlock bytes (data, size);
    const auto blob = VEERLINE_FUZZ_RAW_COMPONENT_STATE ? test::asHostStoresIt (bytes) : bytes;
    plugin->setStateInformation (blob.getData(), (int) blob.getSize());

    for (auto* parameter : plugin->getParameters())
    {
        const auto value = parameter->getValue();
        fuzz::check (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "parameter outside 0..1");
    }

    juce::Random random ((juce::int64) size);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    plugin->processBlock (audio, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            fuzz::check (std::isfinite (audio.getSample (c, i)), "non-finite output");

    return 0;
}
