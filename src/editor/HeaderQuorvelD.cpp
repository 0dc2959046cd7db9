#include "editor/HeaderQuorvelD.h"

#include "plugin/ThisPluginAudioProcessor.h"
#include "widgets/Fonts.h"
#include "widgets/Palette.h"

namespace qrv
{

HeaderQuorvelD::HeaderQuorvelD()
    : backgroundColour (palette::grey23),
      titleColour (0xffdcdcdc),
      logoColour (palette::greyCD),
      title ("DEVICE NAME")
{
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (powerButton);
    addAndMakeVisible (undoRedo);
    addAndMakeVisible (logo);
    addAndMakeVisible (menu);

    titleLabel.setFont (fontArialHeight15());
    menu.setComponentID ("menu");
}

void HeaderQuorvelD::initialise (ThisPluginAudioProcessor& processor, const juce::String& titleToUse, const juce::String& parameterId)
{
    title = titleToUse;
    titleLabel.setText (title, juce::dontSendNotification);

    powerButton.attach (processor.getValueTreeState(), parameterId);
    powerButton.setComponentID (parameterId); // its hint is the parameter's

    auto* undoManager = &processor.getUndoManager();
    undoRedo.back.onClick = [undoManager] { undoManager->undo(); };
    undoRedo.forward.onClick = [undoManager] { undoManager->redo(); };

    menu.onSuggest = [&processor] {
        auto& listener = processor.getHeadroomListener();
        if (listener.getState() == th::HeadroomListener::State::idle)
            listener.start (processor.getPreparedSampleRate());
        else
            listener.searchNow();
    };
    menu.onCancelSuggestion = [&processor] { processor.getHeadroomListener().cancel(); };
    menu.peers = [&processor] { return th::InstanceRegistry::get().others (processor.getInstanceId()); };
    menu.onAlign = [&processor] (int peer) { processor.getAlignListener().start (peer, processor.getPreparedSampleRate()); };
    menu.onCancelAlignment = [&processor] { processor.getAlignListener().cancel(); };
}

void HeaderQuorvelD::paint (juce::Graphics& g)
{
    titleLabel.setColour (juce::Label::textColourId, titleColour);
    logo.backgroundColour = backgroundColour;
    logo.foregroundColour = logoColour;
    g.fillAll (backgroundColour);
    titleLabel.setText (title, juce::dontSendNotification);
}

void HeaderQuorvelD::resized()
{
    const auto w = getWidth(), h = getHeight();
    powerButton.setBounds (5, 6, 20, 20);
    titleLabel.setBounds (26, 1, 150, h);
    undoRedo.setBounds (w - 125, 6, 41, 20);
    menu.setBounds (w - 74, 6, 20, 20);

    if (showLogo)
        logo.setBounds ((int) ((float) w - 6.0f - 37.7625f), (int) (((float) h - 9.5f) * 0.5f), 37, 9);
}

} // namespace qrv
