#pragma once

#include <juce_graphics/juce_graphics.h>

// Shared fonts, all on the typeface embedded as "Arial_ttf"; copies share the typeface. Each is
// built once, on first use, fontArial before any font derived from it. Built lazily rather than at
// library load, so that no typeface is created while a host is still loading the plug-in's binary.
const juce::Font& fontArial();
const juce::Font& fontArialHeight15();
const juce::Font& fontArialPoint13_5();
const juce::Font& fontArialPoint12_5();

// The embedded typeface itself (the one fontArial is on).
juce::Typeface::Ptr getEmbeddedArialTypeface();
