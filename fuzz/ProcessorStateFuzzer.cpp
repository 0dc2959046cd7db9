// Arbitrary bytes as the state a host hands the processor: afterwards every parameter is finite and in
// range, the audio is finite, and saving, loading and saving again gives the same bytes.
#include "FuzzSupport.h"
#include "plugin/ThisPluginAudioProcessor.h"

#include <cmath>
#include <limits>

namespace
{

// Lives for the whole run, as in a host, and goes before JUCE shuts down.
struct Session
{
    juce::ScopedJuceInitialiser_GUI juce;
    ThisPluginAudioProcessor processor;
};

Session& session()
{
    static Session s;
    return s;
}

juce::AudioBuffer<float> audio (2, 64);
juce::MidiBuffer midi;

void writeSeeds (const juce::File& folder)
{
    ThisPluginAudioProcessor p;
    const auto save = [&p, &folder] (const juce::String& name) {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        fuzz::writeSeed (folder, name, state);
    };

    save ("default");
    using namespace th::ParameterIds;
    const std::pair<const char*, float> settings[] = { { active, 0.0f }, { stage, 0.37f }, { freq, 0.81f }, { slope, 0.5f }, { output, 0.2f } };
    for (const auto& [id, value] : settings)
        p.getValueTreeState().getParameter (id)->setValueNotifyingHost (value);
    save ("changed");
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    session().processor.prepareToPlay (48000.0, 64);
    writeSeeds (fuzz::seedFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = session().processor;
    p.setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));

    for (auto* parameter : p.getParameters())
    {
        const auto value = parameter->getValue();
        fuzz::check (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "parameter outside 0..1");
    }

    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    fuzz::check (first == second, "second round trip changed the state");

    juce::Random random ((juce::int64) size);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    p.processBlock (audio, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            fuzz::check (std::isfinite (audio.getSample (c, i)), "non-finite output");

    return 0;
}
