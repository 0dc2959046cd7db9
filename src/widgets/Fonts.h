#pragma once

#include <juce_graphics/juce_graphics.h>

// Shared fonts, all on the typeface embedded as "Arial_ttf", built once at library load in this
// order. Copies share the typeface.
extern const juce::Font fontArial;
extern const juce::Font fontArialHeight15;
extern const juce::Font fontArialPoint13_5;
extern const juce::Font fontArialPoint12_5;

// The embedded typeface itself (the one fontArial is on).
juce::Typeface::Ptr getEmbeddedArialTypeface();
