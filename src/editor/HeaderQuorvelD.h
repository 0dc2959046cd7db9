#pragma once

#include "editor/HeaderMenu.h"
#include "widgets/ButtonHeaderPower.h"
#include "widgets/ButtonUndoRedo.h"
#include "widgets/LogoQuorvel.h"

class ThisPluginAudioProcessor;

namespace qrv
{

// The header bar: power button, title, undo/redo, menu and logo.
class HeaderQuorvelD : public juce::Component
{
public:
    HeaderQuorvelD();

    void initialise (ThisPluginAudioProcessor& processor, const juce::String& titleToUse, const juce::String& parameterId);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Colour backgroundColour;
    juce::Colour titleColour;
    juce::Colour logoColour;
    ButtonHeaderPower powerButton;
    ButtonUndoRedo undoRedo;
    th::HeaderMenu menu;
    LogoQuorvel logo;
    juce::String title;
    juce::Label titleLabel;
    bool showLogo = true;
};

} // namespace qrv
