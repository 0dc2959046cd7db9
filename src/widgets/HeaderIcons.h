#pragma once

#include <juce_graphics/juce_graphics.h>

// Filled vector icons of the header's buttons and menu, each in its own design box; painting
// scales a shape's bounding box into the button's icon area.
namespace HeaderIcons
{

juce::Path arrowBack();
juce::Path arrowForward();
juce::Path power();
juce::Path menu();

} // namespace HeaderIcons
