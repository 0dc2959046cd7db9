#pragma once

#include "widgets/LabelStd.h"

namespace qrv
{

// The label the editor places (the peak readouts): light grey text in the shared 13.5 pt font.
class Label : public my::LabelStd
{
public:
    Label();
};

} // namespace qrv
