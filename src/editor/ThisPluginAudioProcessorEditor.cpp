#include "editor/ThisPluginAudioProcessorEditor.h"

#include <cmath>

ThisPluginAudioProcessorEditor::ThisPluginAudioProcessorEditor (ThisPluginAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      pluginProcessor (processorToUse),
      wrapper (processorToUse),
      settings ("Quorvel", "qrv Veerline")
{
    settings.initialise();
    settings.countEditorOpen();
    uiScale = scaleFromStored (settings.get ("uiScale"));

    setResizable (true, true);
    if (auto* c = getConstrainer())
    {
        c->setFixedAspectRatio ((double) baseWidth / (double) baseHeight);
        c->setMinimumSize (baseWidth / 2, baseHeight / 2);
    }

    setSize ((int) ((float) baseWidth * uiScale), (int) ((float) baseHeight * uiScale));
    addAndMakeVisible (wrapper);
    startTimer (100);

    // Last: the processor feeds the displays only once they all exist.
    pluginProcessor.setEditorOpen (true);
}

ThisPluginAudioProcessorEditor::~ThisPluginAudioProcessorEditor()
{
    settings.set ("uiScale", (double) uiScale);
    pluginProcessor.setEditorOpen (false);
}

float ThisPluginAudioProcessorEditor::scaleFromStored (const juce::var& stored)
{
    if (! (stored.isDouble() || stored.isInt() || stored.isInt64()))
        return 1.0f;

    const auto value = (double) stored;
    if (! std::isfinite (value) || value <= 0.0)
        return 1.0f;

    return (float) juce::jmin (value, (double) maxScale);
}

void ThisPluginAudioProcessorEditor::resized()
{
    uiScale = (float) getWidth() / (float) baseWidth;
    wrapper.setBounds (0, 0, baseWidth, baseHeight);
}

void ThisPluginAudioProcessorEditor::timerCallback()
{
    wrapper.setTransform (juce::AffineTransform::scale (uiScale));

    const auto& listener = pluginProcessor.getHeadroomListener();
    const auto& aligner = pluginProcessor.getAlignListener();
    // The line of whichever changed last: the suggestion or the alignment.
    const auto suggestion = listener.getStatus(), alignment = aligner.getStatus();
    if (alignment != lastAlignStatus)
    {
        lastAlignStatus = alignment;
        alignmentIsNewer = alignment.isNotEmpty();
    }
    if (suggestion != lastSuggestionStatus)
    {
        lastSuggestionStatus = suggestion;
        alignmentIsNewer = alignmentIsNewer && suggestion.isEmpty();
    }
    wrapper.hintModel.status = alignmentIsNewer ? alignment : suggestion;
    wrapper.header.headerBar.menu.showSuggestionState (listener.getState());
    wrapper.header.headerBar.menu.showAlignState (aligner.getState());
    repaint();
}
