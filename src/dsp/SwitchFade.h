#pragma once

namespace th
{

// The change-over between the dry input and the chain's output when the effect is switched on or off.
//
// A step is a click, and so is a kink: on a 100 Hz tone, what a linear 10 ms fade leaves above 2 kHz
// comes to -48 dB, a 20 ms raised cosine's to -86 dB. The curve here is the quintic smoothstep, whose
// first and second derivatives are zero at both ends (-92 dB over 20 ms, -89 dB over 10 ms), and a
// change-over always runs to its end before the next one starts, so that a switch flipped back mid-way
// never turns the curve round with a kink. At either end the output is the dry or the wet signal
// itself, bit for bit.
class SwitchFade
{
public:
    static constexpr double seconds = 0.02;

    // The length at this rate. Like the parameter ramps, the first target after a prepare is taken
    // at once: a restart is no switch. Not while a block runs.
    void prepare (double sampleRate) noexcept;

    // Which end to head for from now on.
    void setTarget (bool wet) noexcept;

    // Jumps to the target's end, as if it had always been set (a fresh start, an offline render).
    void snapToTarget() noexcept;

    bool isWet() const noexcept { return position_ == length_ && target_; }
    bool isDry() const noexcept { return position_ == 0 && ! target_; }

    // wet[i] = dry[i] + m (wet[i] - dry[i]) on both channels, moving m along the curve one sample at a
    // time. Audio thread.
    void apply (const float* dryLeft, const float* dryRight, float* wetLeft, float* wetRight, int numSamples) noexcept;

private:
    // How far the change-over is, 0 (dry) to 1 (wet).
    double getMix() const noexcept;

    int length_ = 882;
    int position_ = 0; // samples from the dry end
    bool target_ = false;
    bool headingWet_ = false;
    bool snapPending_ = true;
};

} // namespace th
