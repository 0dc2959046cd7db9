#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

// Colours of a themed component by small integer key. A key that was never set reads as opaque
// red, so a missing theme entry shows up on screen instead of vanishing.
class ColourTable
{
public:
    void set (int key, juce::Colour colour);
    juce::Colour get (int key) const;

    bool contains (int key) const;
    void remove (int key);
    size_t size() const noexcept { return colours.size(); }

private:
    std::map<int, juce::Colour> colours;
};
