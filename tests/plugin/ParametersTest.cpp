#include "plugin/ThisPluginAudioProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{

juce::RangedAudioParameter& param (ThisPluginAudioProcessor& p, const char* id)
{
    return *p.getValueTreeState().getParameter (id);
}

TEST (FormatValueText, FollowsTheSharedNumberRule)
{
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "0.00" },
        { 0.004f, "0.00" },
        { -0.004f, "0.00" },
        { 0.006f, "0.01" },
        { 1.234f, "1.23" },
        { -9.994f, "-9.99" },
        { 17.5f, "17.5" },
        { 64.0f, "64.0" },
        { -12.0f, "-12.0" },
        { 150.0f, "150" },
        { 150.9f, "150" },
        { 999.9f, "999" },
        { 699.99994f, "700" },
        { 999.9999f, "1.00k" },
        { 1000.0f, "1.00k" },
        { 9994.0f, "9.99k" },
        { 20000.0f, "20.0k" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (my::formatValueText (value), juce::String (text)) << value;
}

TEST (Parameters, HostSeesFiveParametersInOrderWithTheirTexts)
{
    ThisPluginAudioProcessor p;
    const auto& list = p.getParameters();
    ASSERT_EQ (list.size(), 5);

    const char* names[] = { "Active", "Stage", "Freq", "Slope", "Output" };
    const char* texts[] = { "On", "32.0", "1.00k Hz", "0.00", "0.00 dB" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (list[i]->getName (100), juce::String (names[i]));
        EXPECT_EQ (list[i]->getCurrentValueAsText(), juce::String (texts[i]));
    }
}

TEST (Parameters, ValueTextsAtTheEdges)
{
    ThisPluginAudioProcessor p;
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "freq", 20000.0f, "20.0k Hz" },
        { "freq", 150.0f, "150 Hz" },
        { "freq", 150.9f, "150 Hz" },
        { "freq", 700.0f, "700 Hz" },
        { "output", -12.0f, "-12.0 dB" },
        { "output", -0.004f, "0.00 dB" },
        { "output", 12.0f, "12.0 dB" },
        { "stage", 17.5f, "17.5" },
        { "stage", 64.0f, "64.0" },
        { "slope", 0.25f, "0.25" },
        { "active", 0.0f, "Off" },
        { "active", 1.0f, "On" },
    };

    for (const auto& c : cases)
    {
        auto& rp = param (p, c.id);
        EXPECT_EQ (rp.getText (rp.convertTo0to1 (c.value), 100), juce::String (c.text)) << c.id << " " << c.value;
    }
}

TEST (Parameters, RangeMappings)
{
    ThisPluginAudioProcessor p;
    struct Case
    {
        const char* id;
        float normalised;
        float plain;
        float tolerance;
    };
    const Case cases[] = {
        { "freq", 0.0f, 20.0f, 1e-3f },
        { "freq", 0.5f, 632.456f, 0.01f },
        { "freq", 1.0f, 20000.0f, 0.05f },
        { "output", 0.5f, 0.0f, 1e-6f },
        { "output", 0.0f, -12.0f, 1e-6f },
        { "stage", 0.5f, 32.0f, 1e-6f },
        { "stage", 0.25f, 16.0f, 1e-6f },
        { "slope", 0.75f, 0.75f, 1e-6f },
    };

    for (const auto& c : cases)
    {
        auto& rp = param (p, c.id);
        EXPECT_NEAR (rp.convertFrom0to1 (c.normalised), c.plain, c.tolerance) << c.id;
        EXPECT_NEAR (rp.convertTo0to1 (c.plain), c.normalised, 1e-5f) << c.id;
    }

    // No snapping: stage keeps fractions.
    EXPECT_FLOAT_EQ (param (p, "stage").convertFrom0to1 (17.3f / 64.0f), 17.3f);
}

TEST (Parameters, OwnTextsReadBackAsTheValueTheyShow)
{
    ThisPluginAudioProcessor p;
    struct Case
    {
        const char* id;
        const char* text;
        float plain;
    };
    const Case cases[] = {
        { "freq", "1.00k Hz", 1000.0f },
        { "freq", "1.00k", 1000.0f },
        { "freq", "20.0k Hz", 20000.0f },
        { "freq", "632 Hz", 632.0f },
        { "freq", "440", 440.0f },
        { "freq", "2.5K", 2500.0f },
        { "freq", "hello", 20.0f },
        { "output", "-12.0 dB", -12.0f },
        { "output", "3", 3.0f },
        { "output", "+40 dB", 12.0f },
        { "stage", "17.5", 17.5f },
        { "slope", "1e-1", 0.1f },
    };

    for (const auto& c : cases)
    {
        auto& rp = param (p, c.id);
        EXPECT_NEAR (rp.convertFrom0to1 (rp.getValueForText (c.text)), c.plain, std::abs (c.plain) * 1e-5f + 1e-5f) << c.id << " " << c.text;
    }
}

// A processor whose tree has none of the plug-in's parameters.
struct ForeignProcessor final : juce::AudioProcessor
{
    const juce::String getName() const override { return "Foreign"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree { *this, nullptr, "Foreign", { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "other", 1 }, "Other", 0.0f, 1.0f, 0.5f) } };
};

// What the editor's timers read: the tree's value, and the default, not a crash, from a tree without it.
TEST (Parameters, CurrentValueReadsTheTreeOrFallsBackToTheDefault)
{
    const th::Parameters specs;
    ThisPluginAudioProcessor p;
    test::setParameter (p, "stage", 12.0f);
    test::setParameter (p, "active", 0.0f);
    EXPECT_EQ (specs.stage.currentValue (p.getValueTreeState()), test::getParameter (p, "stage"));
    EXPECT_FALSE (specs.active.currentValue (p.getValueTreeState()));

    ForeignProcessor foreign;
    EXPECT_EQ (specs.stage.currentValue (foreign.tree), 32.0f);
    EXPECT_TRUE (specs.active.currentValue (foreign.tree));
}

TEST (Parameters, DescriptionsCarryUnitLabels)
{
    const th::Parameters specs;
    EXPECT_EQ (specs.freq.label, "Hz");
    EXPECT_EQ (specs.output.label, "dB");
    EXPECT_EQ (specs.stage.label, "");
    EXPECT_TRUE (specs.active.defaultValue);
    EXPECT_EQ (my::FloatParameterSpec ("x", 1, "X", 0, 1, 0, my::Unit::milliseconds, 0, 1).label, "ms");
    EXPECT_EQ (my::FloatParameterSpec ("x", 1, "X", 0, 1, 0, my::Unit::percent, 0, 1).label, "%");
    EXPECT_EQ (my::FloatParameterSpec ("x", 1, "X", 0, 1, 0, 17, 0, 1).label, "");

    const my::FloatParameterSpec squared ("p", 1, "P", 0.0f, 100.0f, 50.0f, my::Unit::none,
                                          my::Scaling::power, 2.0f);
    auto parameter = squared.createParameter();
    EXPECT_NEAR (parameter->convertFrom0to1 (0.5f), 25.0f, 1e-4f);
    EXPECT_NEAR (parameter->convertTo0to1 (25.0f), 0.5f, 1e-6f);
}

} // namespace
