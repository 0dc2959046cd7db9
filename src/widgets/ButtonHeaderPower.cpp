#include "widgets/ButtonHeaderPower.h"

#include "widgets/HeaderIcons.h"
#include "widgets/Palette.h"

namespace qrv
{

ButtonHeaderPower::ButtonHeaderPower()
{
    setIcon (HeaderIcons::power());
    colours.set (0, palette::blue);
    colours.set (3, palette::grey14);
    colours.set (5, palette::greyA0.withAlpha (0.5f));
}

} // namespace qrv
