#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace my
{

// Resolves every font of the family "Arial", and the default sans-serif, to the embedded typeface,
// so the editor looks the same whether or not the system has Arial. Fonts are resolved through the
// default look-and-feel, so it works once it is the default (see ScopedEmbeddedArialLookAndFeel).
class EmbeddedArialLookAndFeel : public juce::LookAndFeel_V4
{
public:
    EmbeddedArialLookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
};

// Makes one shared EmbeddedArialLookAndFeel the default look-and-feel while at least one of these
// lives (several editors may be open at once).
class ScopedEmbeddedArialLookAndFeel
{
public:
    ScopedEmbeddedArialLookAndFeel();
    ~ScopedEmbeddedArialLookAndFeel();

    EmbeddedArialLookAndFeel& getLookAndFeel() noexcept { return lookAndFeel.get(); }

private:
    juce::SharedResourcePointer<EmbeddedArialLookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (ScopedEmbeddedArialLookAndFeel)
};

} // namespace my
