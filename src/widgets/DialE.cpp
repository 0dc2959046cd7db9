#include "widgets/DialE.h"

#include "plugin/ParameterSpecs.h"
#include "widgets/Fonts.h"
#include "widgets/Palette.h"

namespace qrv
{

namespace
{
struct SizeVariant
{
    float knobRadius;
    int height;
    int valueTextTop;
};

constexpr SizeVariant sizeVariants[] { { 12.0f, 57, 45 }, { 15.0f, 62, 50 }, { 18.0f, 68, 56 } };

bool isKnownSizeVariant (int variant) { return variant >= 0 && variant <= 2; }
} // namespace

DialE::DialE()
{
    colours.set (0, palette::blue);
    colours.set (2, palette::grey55);
    colours.set (3, palette::grey55);
    colours.set (4, palette::greyCD);
    colours.set (5, palette::grey8C);
    colours.set (6, palette::greyAF);
    colours.set (7, palette::grey8C);
    colours.set (8, palette::greyCD);
    colours.set (9, palette::grey8C);

    titleFont = fontArialPoint13_5();
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // 210 to 510 degrees clockwise from twelve o'clock: seven o'clock round to five o'clock.
    setRotaryParameters (3.6651914f, 8.9011792f, true);
}

void DialE::bind (juce::AudioProcessorValueTreeState& tree, my::FloatParameterSpec description,
                  const juce::String& componentId, float arcOriginToUse, int sizeVariantToUse, int rangeMode)
{
    attachment.reset();
    if (auto* parameter = tree.getParameter (description.id))
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, *this, tree.undoManager);

    setName (description.name);
    setComponentID (componentId);

    if (rangeMode == 0 || rangeMode == 1)
    {
        displayMin = description.minValue;
        displayMax = description.maxValue;
        if (rangeMode == 1)
            useLog = true;
    }

    suffix = description.label;
    arcOrigin = arcOriginToUse;
    sizeVariant = sizeVariantToUse;

    if (! isKnownSizeVariant (sizeVariant))
        return;

    const auto& variant = sizeVariants[sizeVariant];
    knobRadius = variant.knobRadius;
    setSize (50, variant.height);
}

juce::String DialE::getValueText() const
{
    auto text = my::formatValueText (static_cast<float> (getValue()));

    if (suffix.isNotEmpty())
        text << " " << suffix;

    return text;
}

juce::Point<float> DialE::getRingCentre() const
{
    return { static_cast<float> (getWidth()) / 2.0f, titleHeight + titleGap + arcThickness / 2.0f + knobRadius };
}

void DialE::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto lit = isActive;
    const auto rowHeight = static_cast<int> (titleHeight);

    g.setFont (titleFont);
    g.setColour (colours.get (lit ? 4 : 5));
    g.drawText (getName(), juce::Rectangle<int> (0, 0, w, rowHeight), juce::Justification::centred, true);

    const auto valueTop = isKnownSizeVariant (sizeVariant) ? sizeVariants[sizeVariant].valueTextTop : 0;
    g.setColour (colours.get (lit ? 6 : 7));
    // Texts such as "1.00k Hz" are a little wider than the dial at this font: squeeze them slightly
    // rather than cut the unit off; only what still does not fit gets an ellipsis.
    g.drawFittedText (getValueText(), juce::Rectangle<int> (0, valueTop, w, rowHeight), juce::Justification::centred, 1, 0.8f);

    const auto centre = getRingCentre();
    const auto rotary = getRotaryParameters();
    const auto a0 = rotary.startAngleRadians;
    const auto a1 = rotary.endAngleRadians;
    const auto aV = a0 + (a1 - a0) * getValueProportion();
    const juce::PathStrokeType stroke (arcThickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    juce::Path ring;
    ring.addCentredArc (centre.x, centre.y, knobRadius, knobRadius, 0.0f, a0, a1, true);
    g.setColour (colours.get (3));
    g.strokePath (ring, stroke);

    juce::Path valueArc;
    valueArc.addCentredArc (centre.x, centre.y, knobRadius, knobRadius, 0.0f, a0 + (a1 - a0) * arcOrigin, aV, true);
    g.setColour (colours.get (lit ? 0 : 2));
    g.strokePath (valueArc, stroke);

    // A capsule pointing straight up from the centre, its lower end half a width past it.
    const auto length = knobRadius - arcThickness / 2.0f - pointerInset + pointerWidth / 2.0f;
    juce::Path pointer;
    pointer.addRoundedRectangle (-pointerWidth / 2.0f, pointerWidth / 2.0f - length, pointerWidth, length, pointerWidth / 2.0f);
    pointer.applyTransform (juce::AffineTransform::rotation (aV).translated (centre.x, centre.y));
    g.setColour (colours.get (lit ? 8 : 9));
    g.fillPath (pointer);
}

} // namespace qrv
