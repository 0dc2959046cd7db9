#pragma once

#include "widgets/HeaderButtonBase.h"

namespace qrv
{

// Blue face with a dark icon when on, dark face with a dim icon when off.
class ButtonHeaderPower : public HeaderButtonBase
{
public:
    ButtonHeaderPower();
};

} // namespace qrv
