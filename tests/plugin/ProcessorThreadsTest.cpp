#include "plugin/ThisPluginAudioProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

// Audio thread processing with ramps (so records change every 16 samples) while the message side
// automates parameters and copies the published record, as the phase display does. Meant to be run
// under ThreadSanitizer as well.
TEST (ProcessorThreads, CoefficientHandOverWhileAutomating)
{
    ThisPluginAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    std::atomic<bool> stop { false };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (c, i, 0.25f);
            p.processBlock (buffer, midi);
        }
    });

    int seen = 0;
    for (int n = 0; n < 4000; ++n)
    {
        test::setParameter (p, "freq", 100.0f + (float) (n % 50) * 300.0f);
        test::setParameter (p, "slope", (float) (n % 10) / 10.0f);
        if (const auto record = p.getScopeCoefficients())
        {
            const auto* c = record->getRawCoefficients();
            // A record is never seen half-written: it is always a valid all-pass.
            ASSERT_EQ (c[2], 1.0f);
            ASSERT_TRUE (std::abs (c[0]) < 1.0f && std::abs (c[1]) < 2.0f);
            ++seen;
        }
        std::this_thread::yield();
    }

    stop = true;
    audio.join();
    EXPECT_GT (seen, 0);
}

} // namespace
