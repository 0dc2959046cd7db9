#pragma once

#include "displays/LevelMeterGui.h"

namespace qrv
{

// The bar meter in the plug-in's blue theme.
class LevelMeter : public my::LevelMeterGui
{
public:
    explicit LevelMeter (my::LevelMeterProcessor* engine);
};

} // namespace qrv
