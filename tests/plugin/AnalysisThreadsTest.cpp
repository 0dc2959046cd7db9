#include "plugin/ThisPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{

// The audio thread feeds the producers while the message side reads them as the displays do, opens
// and closes the editor and changes the FFT order. Meant to be run under ThreadSanitizer as well.
TEST (AnalysisThreads, DisplaysReadWhileTheAudioThreadFeeds)
{
    auto processor = std::make_unique<ThisPluginAudioProcessor>();
    auto& p = *processor;
    p.getSpectrumAnalyser().setOrder (13);
    p.prepareToPlay (44100.0, 256);
    p.setEditorOpen (true);

    std::atomic<bool> audioDone { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 400; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.5f * (float) std::sin (0.05 * (block * 256 + i) * (c + 1)));
            p.processBlock (buffer, midi);
        }
        audioDone = true;
    });

    juce::AudioBuffer<float> ring (2, my::WaveformCapture::ringSize);
    std::vector<float> magnitudes ((size_t) my::SpectrumAnalyser::maxFftSize);
    int reads = 0, snapshots = 0;

    do
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& meter = p.getLevelMeter (channel);
            for (const auto level : { meter.getPeakFastDb(), meter.getPeakHoldDb(), meter.getRmsDb() })
                ASSERT_TRUE (level >= -72.0f && level < 12.0f) << level;
        }

        const auto& capture = p.getWaveformCapture();
        if (capture.copySnapshot (ring))
        {
            ++snapshots;
            const auto start = capture.getWriteIndex() + 3;
            ASSERT_TRUE (start >= 3 && start < my::WaveformCapture::ringSize + 3);
            for (int n = 0; n < my::WaveformCapture::numPoints; ++n)
            {
                const auto position = (start + n) % my::WaveformCapture::ringSize;
                ASSERT_TRUE (ring.getSample (0, position) >= 0.0f && ring.getSample (1, position) <= 0.0f);
            }
        }

        p.getSpectrumAnalyser().copySpectrum (magnitudes.data(), 8192);
        for (int bin = 0; bin < 8192; bin += 64)
            ASSERT_TRUE (magnitudes[(size_t) bin] >= 0.0f && std::isfinite (magnitudes[(size_t) bin]));

        // A brief close and reopen, as when the host recreates the editor, and now and then a
        // new block length, which the audio thread takes up on its own.
        if (++reads % 16 == 0)
        {
            p.setEditorOpen (false);
            p.setEditorOpen (true);
        }
        if (reads % 64 == 0)
            p.getSpectrumAnalyser().setOrder (reads % 128 == 0 ? 12 : 13);
        std::this_thread::yield();
    } while (! audioDone.load());

    audio.join();
    EXPECT_GT (reads, 0);
    EXPECT_GT (snapshots, 0);
    EXPECT_GT (p.getSpectrumAnalyser().getNumSpectra(), 0u);
}

} // namespace
