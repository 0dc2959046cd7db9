#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's fixed colours. Inline so that any file that includes this header sees them
// initialised before its own statics.
namespace palette
{

// Each of red, green and blue halved and truncated, alpha kept opaque.
inline juce::Colour halved (juce::Colour base)
{
    return juce::Colour (static_cast<juce::uint8> (base.getRed() / 2),
                         static_cast<juce::uint8> (base.getGreen() / 2),
                         static_cast<juce::uint8> (base.getBlue() / 2),
                         static_cast<juce::uint8> (0xff));
}

inline const juce::Colour white { 0xffffffff };
inline const juce::Colour red { 0xffff0000 };
inline const juce::Colour orange { 0xffe67300 };
inline const juce::Colour green { 0xff73e600 };
inline const juce::Colour skyBlue { 0xff61b9de };
inline const juce::Colour blue { 0xff5fb4ff };

inline const juce::Colour orangeDark = halved (orange);
inline const juce::Colour greenDark = halved (green);
inline const juce::Colour skyBlueDark = halved (skyBlue);
inline const juce::Colour blueDark = halved (blue);

inline const juce::Colour grey14 { 0xff141414 };
inline const juce::Colour grey23 { 0xff232323 };
inline const juce::Colour grey32 { 0xff323232 };
inline const juce::Colour grey37 { 0xff373737 };
inline const juce::Colour grey46 { 0xff464646 };
inline const juce::Colour grey50 { 0xff505050 };
inline const juce::Colour grey55 { 0xff555555 };
inline const juce::Colour grey78 { 0xff787878 };
inline const juce::Colour grey8C { 0xff8c8c8c };
inline const juce::Colour greyA0 { 0xffa0a0a0 };
inline const juce::Colour greyAF { 0xffafafaf };
inline const juce::Colour greyCD { 0xffcdcdcd };

} // namespace palette
