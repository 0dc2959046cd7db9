#include "dsp/SwitchFade.h"

#include <algorithm>
#include <cmath>

namespace th
{

void SwitchFade::prepare (double sampleRate) noexcept
{
    length_ = std::max (1, (int) std::lround (sampleRate * seconds));
    snapPending_ = true;
}

void SwitchFade::setTarget (bool wet) noexcept
{
    target_ = wet;
    if (snapPending_)
        snapToTarget();
}

void SwitchFade::snapToTarget() noexcept
{
    position_ = target_ ? length_ : 0;
    headingWet_ = target_;
    snapPending_ = false;
}

double SwitchFade::getMix() const noexcept
{
    const auto t = (double) position_ / length_;
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

void SwitchFade::apply (const float* dryLeft, const float* dryRight, float* wetLeft, float* wetRight, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        if (position_ == 0 || position_ == length_)
        {
            headingWet_ = target_;

            // Resting at an end: the rest of the block is that end's signal.
            if (position_ == 0 && ! headingWet_)
            {
                std::copy (dryLeft + i, dryLeft + numSamples, wetLeft + i);
                std::copy (dryRight + i, dryRight + numSamples, wetRight + i);
                return;
            }
            if (position_ == length_ && headingWet_)
                return;
        }

        position_ += headingWet_ ? 1 : -1;
        if (position_ == length_)
            continue; // the wet sample itself
        if (position_ == 0)
        {
            wetLeft[i] = dryLeft[i];
            wetRight[i] = dryRight[i];
            continue;
        }
        const auto m = (float) getMix();
        wetLeft[i] = dryLeft[i] + m * (wetLeft[i] - dryLeft[i]);
        wetRight[i] = dryRight[i] + m * (wetRight[i] - dryRight[i]);
    }
}

} // namespace th
