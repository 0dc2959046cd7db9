#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// How loud a change of the sound clicks, as a listener hears it on a low tone: whatever a clean change
// leaves lies at low frequencies, so the output goes through a 4th-order Butterworth high-pass at 2 kHz
// and its peak in the 50 ms after the change is taken relative to the tone's amplitude. A 100 Hz tone
// played steadily measures -104 dB. Plain C++, for every format's host.
namespace test
{

class ClickMeter
{
public:
    static constexpr double cutoff = 2000.0;
    static constexpr double window = 0.05;

    // The whole output, from well before the first change (the filter's own start dies away).
    ClickMeter (const std::vector<float>& output, double sampleRate) : rate (sampleRate), filtered (output.begin(), output.end())
    {
        // Butterworth as two cookbook high-pass sections with the poles' two Q values, in place.
        for (const double q : { 0.54119610014619698, 1.3065629648763766 })
        {
            const auto w = 2.0 * 3.14159265358979323846 * cutoff / sampleRate;
            const auto alpha = std::sin (w) / (2.0 * q), cw = std::cos (w), a0 = 1.0 + alpha;
            const double b0 = (1.0 + cw) / 2.0 / a0, b1 = -(1.0 + cw) / a0, b2 = b0;
            const double a1 = -2.0 * cw / a0, a2 = (1.0 - alpha) / a0;
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (size_t i = 0; i < filtered.size(); ++i)
            {
                const double x = filtered[i];
                const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                filtered[i] = y;
            }
        }
    }

    // The peak above 2 kHz in the 50 ms from `change` on, in dB re `amplitude`.
    double clickDb (size_t change, double amplitude) const
    {
        const auto end = std::min (filtered.size(), change + (size_t) (window * rate));
        double peak = 1e-30;
        for (auto i = std::min (change, end); i < end; ++i)
            peak = std::max (peak, std::abs (filtered[i]));
        return 20.0 * std::log10 (peak / amplitude);
    }

private:
    double rate;
    std::vector<double> filtered;
};

// A host switching the effect off and on while a 100 Hz tone at -6 dBFS plays (the setting, made by
// the caller, should be far from the dry sound): how loud each switch clicks, and whether the output
// once switched off is the input itself. `process (left, right, n)` runs one block in place;
// `setOn (bool)` is the host's switch, taking effect from the next block.
struct SwitchMeasurement
{
    double offDb = 0.0, onDb = 0.0;
    bool offIsInput = false;
};

template <typename Process, typename SetOn>
SwitchMeasurement measureSwitching (double sampleRate, int blockSize, Process&& process, SetOn&& setOn)
{
    constexpr double amplitude = 0.5;
    const auto offAt = (size_t) (0.2 * sampleRate), onAt = (size_t) (0.4 * sampleRate), total = (size_t) (0.6 * sampleRate);
    std::vector<float> in (total), out (total), left ((size_t) blockSize), right ((size_t) blockSize);
    for (size_t i = 0; i < total; ++i)
        in[i] = (float) (amplitude * std::sin (2.0 * 3.14159265358979323846 * 100.0 * (double) i / sampleRate));

    size_t offBlock = 0, onBlock = 0;
    for (size_t start = 0; start < total; start += (size_t) blockSize)
    {
        if (offBlock == 0 && start >= offAt)
        {
            setOn (false);
            offBlock = start;
        }
        if (onBlock == 0 && start >= onAt)
        {
            setOn (true);
            onBlock = start;
        }
        const auto n = std::min ((size_t) blockSize, total - start);
        std::copy (in.begin() + (long) start, in.begin() + (long) (start + n), left.begin());
        std::copy (in.begin() + (long) start, in.begin() + (long) (start + n), right.begin());
        process (left.data(), right.data(), (int) n);
        std::copy (right.begin(), right.begin() + (long) n, out.begin() + (long) start);
    }

    const ClickMeter meter (out, sampleRate);
    SwitchMeasurement m;
    m.offDb = meter.clickDb (offBlock, amplitude);
    m.onDb = meter.clickDb (onBlock, amplitude);
    // Well past any change-over, up to the switch back on.
    const auto settled = offBlock + (size_t) (0.05 * sampleRate);
    m.offIsInput = std::equal (out.begin() + (long) settled, out.begin() + (long) onBlock, in.begin() + (long) settled);
    return m;
}

} // namespace test
