#pragma once

#include "editor/ComponentWrapper.h"
#include "editor/SettingsStore.h"
#include "plugin/ThisPluginAudioProcessor.h"
#include "widgets/EmbeddedArialLookAndFeel.h"

// The window content: the design-size wrapper scaled as a whole, with the scale remembered per user.
class ThisPluginAudioProcessorEditor final : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit ThisPluginAudioProcessorEditor (ThisPluginAudioProcessor& processorToUse);
    ~ThisPluginAudioProcessorEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void timerCallback() override;

    // A stored scale as the editor will use it: missing, non-numeric, non-finite or non-positive
    // values give 1.0, and no scale beyond maxScale is taken, so no host is asked for a giant window.
    static float scaleFromStored (const juce::var& stored);
    static constexpr float maxScale = 4.0f;

    ThisPluginAudioProcessor& pluginProcessor;
    my::ScopedEmbeddedArialLookAndFeel embeddedFonts;
    th::ComponentWrapper wrapper;
    my::SettingsStore settings;
    int baseWidth = th::ComponentWrapper::designWidth;
    int baseHeight = th::ComponentWrapper::designHeight;
    float uiScale = 1.0f;

private:
    juce::String lastSuggestionStatus, lastAlignStatus;
    bool alignmentIsNewer = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThisPluginAudioProcessorEditor)
};
