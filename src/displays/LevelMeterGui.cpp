#include "displays/LevelMeterGui.h"

#include "analysis/LevelMeterProcessor.h"
#include "widgets/Palette.h"

namespace my
{

LevelMeterGui::LevelMeterGui (LevelMeterProcessor* engine)
    : levelMeterProcessor (engine)
{
    colours.set (0, juce::Colour (0xff555555));
    colours.set (1, juce::Colour (0xffffa500));
    colours.set (2, juce::Colour (0xff800080));
    colours.set (3, juce::Colour (0xffff0000));
    colours.set (4, juce::Colour (0xff808080));

    startTimer (100);
}

LevelMeterGui::~LevelMeterGui()
{
    stopTimer();
}

void LevelMeterGui::timerCallback()
{
    if (levelMeterProcessor != nullptr)
    {
        peakFastDb = levelMeterProcessor->getPeakFastDb();
        peakHoldDb = levelMeterProcessor->getPeakHoldDb();
        rmsDb = levelMeterProcessor->getRmsDb();
    }

    repaint();
}

void LevelMeterGui::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto range = maxDb - minDb;

    const auto fillRect = [&g] (float x, float y, float width, float height) {
        juce::Path path;
        path.addRectangle (x, y, width, height);
        g.fillPath (path);
    };

    g.setColour (colours.get (0));
    fillRect (0.0f, 0.0f, w, h);

    if (showBars && range > 0.0f)
    {
        const bool over = peakHoldDb > 0.0f;
        const auto bar = [&] (float levelDb, juce::Colour colour) {
            const auto n = (juce::jlimit (minDb, maxDb, levelDb) - minDb) / range;
            g.setColour (colour);
            fillRect (0.0f, (1.0f - n) * h, w, n * h);
        };

        bar (peakFastDb, over ? palette::red.withAlpha ((juce::uint8) 0x80) : colours.get (2));
        bar (rmsDb, over ? palette::red : colours.get (1));

        // Not clamped: a hold outside the range lands outside the component.
        const auto n = (peakHoldDb - minDb) / range;
        g.setColour (over ? palette::red : colours.get (1));
        fillRect (0.0f, h * (1.0f - n), w, 2.0f);
    }

    if (maxDb > 0.0f && range > 0.0f)
    {
        g.setColour (colours.get (4));
        fillRect (0.0f, maxDb / range * h, w, 1.0f);
    }
}

} // namespace my
