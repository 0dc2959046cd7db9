#include "displays/LevelMeter.h"

#include "widgets/Palette.h"

namespace qrv
{

LevelMeter::LevelMeter (my::LevelMeterProcessor* engine)
    : my::LevelMeterGui (engine)
{
    colours.set (0, palette::grey37);
    colours.set (1, palette::blue);
    colours.set (2, palette::blueDark);
    colours.set (3, palette::red);
    colours.set (4, palette::grey50);
}

} // namespace qrv
