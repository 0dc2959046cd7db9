#include "AlignedPair.h"

namespace cli
{

namespace
{
juce::String seconds (int samples, double rate) { return juce::String ((double) samples / rate, 2) + " s"; }
} // namespace

juce::Result AlignedPair::make (const juce::String& referenceName, const AudioFileContents& reference, const juce::String& targetName,
                                const AudioFileContents& target, AlignedPair& pair)
{
    const auto rate = target.sampleRate;
    if (! juce::exactlyEqual (reference.sampleRate, rate))
        return juce::Result::fail ("'" + referenceName + "' runs at " + juce::String (reference.sampleRate, 0) + " Hz and '" + targetName + "' at "
                                   + juce::String (rate, 0) + " Hz; align compares them sample by sample, so convert one first");

    const auto& r = reference.samples;
    const auto& t = target.samples;
    const auto n = juce::jmin (r.getNumSamples(), t.getNumSamples());
    if (r.getNumSamples() != t.getNumSamples())
        pair.choices.add ("compared the first " + seconds (n, rate) + ", where both run ('" + referenceName + "' is " + seconds (r.getNumSamples(), rate)
                          + ", '" + targetName + "' " + seconds (t.getNumSamples(), rate) + ")");

    const auto channels = t.getNumChannels();
    pair.target.setSize (channels, n);
    pair.reference.setSize (channels, n);
    for (int c = 0; c < channels; ++c)
    {
        pair.target.copyFrom (c, 0, t, c, 0, n);
        if (r.getNumChannels() == channels)
            pair.reference.copyFrom (c, 0, r, c, 0, n);
        else if (r.getNumChannels() == 1)
            pair.reference.copyFrom (c, 0, r, 0, 0, n);
        else
        {
            // A mono target sums with the reference's middle.
            pair.reference.copyFrom (c, 0, r.getReadPointer (0), n, 0.5f);
            pair.reference.addFrom (c, 0, r, 1, 0, n, 0.5f);
        }
    }
    if (r.getNumChannels() == 1 && channels == 2)
        pair.choices.add ("the mono reference is compared with each channel of the target");
    else if (r.getNumChannels() == 2 && channels == 1)
        pair.choices.add ("the mono target is compared with the reference's two channels averaged");

    // Below -100 dBFS there is nothing a search could hear.
    constexpr float silent = 1.0e-5f;
    for (const auto* side : { &pair.reference, &pair.target })
    {
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c)
            peak = juce::jmax (peak, side->getMagnitude (c, 0, n));
        if (peak < silent)
            return juce::Result::fail ("'" + (side == &pair.reference ? referenceName : targetName) + "' is silent"
                                       + (r.getNumSamples() != t.getNumSamples() ? " over the " + seconds (n, rate) + " both files run" : juce::String()));
    }

    // Two files that never sound at once have nothing to sum.
    const auto window = juce::jmax (1, (int) (0.05 * rate));
    for (int start = 0; start < n; start += window)
    {
        const auto length = juce::jmin (window, n - start);
        float peakR = 0.0f, peakT = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            peakR = juce::jmax (peakR, pair.reference.getMagnitude (c, start, length));
            peakT = juce::jmax (peakT, pair.target.getMagnitude (c, start, length));
        }
        if (peakR >= silent && peakT >= silent)
            return juce::Result::ok();
    }
    return juce::Result::fail ("'" + referenceName + "' and '" + targetName + "' never sound at the same time; there is nothing to align");
}

} // namespace cli
