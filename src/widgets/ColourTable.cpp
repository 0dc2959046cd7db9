#include "widgets/ColourTable.h"

void ColourTable::set (int key, juce::Colour colour)
{
    colours.insert_or_assign (key, colour);
}

juce::Colour ColourTable::get (int key) const
{
    if (const auto it = colours.find (key); it != colours.end())
        return it->second;

    return juce::Colour (0xffff0000);
}

bool ColourTable::contains (int key) const
{
    return colours.find (key) != colours.end();
}

void ColourTable::remove (int key)
{
    colours.erase (key);
}
