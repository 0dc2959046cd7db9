#include "plugin/ThisPluginAudioProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

constexpr int blockSize = 512;

// A processor whose output clearly differs from its input, with the display's FFT order.
struct AnalysisFeeding : ::testing::Test
{
    AnalysisFeeding()
    {
        test::setParameter (*processor, "stage", 16.0f);
        test::setParameter (*processor, "freq", 500.0f);
        test::setParameter (*processor, "output", -6.0f);
        processor->getSpectrumAnalyser().setOrder (13);
        processor->prepareToPlay (44100.0, blockSize);
    }

    // Left a tone, right a different tone, so the mono mix and the channel mapping both matter.
    static float inputSample (int channel, int samplePosition)
    {
        const auto t = (double) samplePosition / 44100.0;
        return channel == 0 ? 0.7f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)
                            : 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 3100.0 * t);
    }

    // Returns the processed blocks.
    std::vector<juce::AudioBuffer<float>> run (int numBlocks, int samplesPerBlock = blockSize)
    {
        std::vector<juce::AudioBuffer<float>> outputs;
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, samplesPerBlock);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < samplesPerBlock; ++i)
                    buffer.setSample (channel, i, inputSample (channel, position + i));
            position += samplesPerBlock;
            processor->processBlock (buffer, midi);
            outputs.push_back (buffer);
        }
        return outputs;
    }

    std::vector<float> spectrum() const
    {
        std::vector<float> out ((size_t) my::SpectrumAnalyser::maxFftSize);
        processor->getSpectrumAnalyser().copySpectrum (out.data(), (int) out.size());
        return out;
    }

    std::unique_ptr<ThisPluginAudioProcessor> processor = std::make_unique<ThisPluginAudioProcessor>();
    int position = 0;
};

TEST_F (AnalysisFeeding, NothingChangesWhileTheEditorIsClosed)
{
    ASSERT_FALSE (processor->isEditorOpen());
    run (24);

    EXPECT_EQ (processor->getSpectrumAnalyser().getNumSpectra(), 0u);
    EXPECT_EQ (processor->getWaveformCapture().getWriteIndex(), 0);
    EXPECT_EQ (processor->getWaveformCapture().getSampleCounter(), 0);
    for (int p = 0; p < my::WaveformCapture::ringSize; ++p)
        ASSERT_EQ (processor->getWaveformCapture().getSnapshotMax (p), 0.0f);
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (processor->getLevelMeter (channel).getPeakFastDb(), -72.0f);
        EXPECT_EQ (processor->getLevelMeter (channel).getPeakHoldDb(), -72.0f);
        EXPECT_EQ (processor->getLevelMeter (channel).getRmsDb(), -72.0f);
    }

    // The first block after opening is measured; closing again freezes everything.
    processor->setEditorOpen (true);
    run (1);
    EXPECT_GT (processor->getLevelMeter (0).getPeakFastDb(), -20.0f);
    EXPECT_EQ (processor->getWaveformCapture().getWriteIndex(), 5);

    processor->setEditorOpen (false);
    const auto peak = processor->getLevelMeter (0).getPeakFastDb();
    run (100);
    EXPECT_EQ (processor->getLevelMeter (0).getPeakFastDb(), peak);
    EXPECT_EQ (processor->getWaveformCapture().getWriteIndex(), 5);
    EXPECT_EQ (processor->getSpectrumAnalyser().getNumSpectra(), 0u);
}

// Producers fed by hand with the processed blocks end up exactly where the processor's are.
TEST_F (AnalysisFeeding, ProducersSeeExactlyTheProcessedOutput)
{
    processor->setEditorOpen (true);
    const auto outputs = run (40);

    auto analyser = std::make_unique<my::SpectrumAnalyser>();
    analyser->setOrder (13);
    my::WaveformCapture capture;
    capture.setSampleRate (44100);
    my::LevelMeterProcessor left (0), right (1);
    left.prepare (44100.0);
    right.prepare (44100.0);

    float largestChange = 0.0f;
    int blockStart = 0;
    for (const auto& block : outputs)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
            analyser->pushSample ((block.getSample (0, i) + block.getSample (1, i)) * 0.5f);
        capture.process (block);
        left.process (block);
        right.process (block);
        for (int i = 0; i < block.getNumSamples(); ++i)
            largestChange = std::max (largestChange, std::abs (block.getSample (0, i) - inputSample (0, blockStart + i)));
        blockStart += block.getNumSamples();
    }
    ASSERT_GT (largestChange, 0.05f) << "the output must differ from the input for this test to mean anything";

    ASSERT_EQ (analyser->getNumSpectra(), 2u);
    EXPECT_EQ (processor->getSpectrumAnalyser().getNumSpectra(), 2u);
    const auto actual = spectrum();
    for (int bin = 0; bin < 8192; ++bin)
        ASSERT_EQ (actual[(size_t) bin], analyser->getMagnitude (bin)) << bin;

    const auto& fed = processor->getWaveformCapture();
    EXPECT_EQ (fed.getWriteIndex(), capture.getWriteIndex());
    EXPECT_EQ (fed.getSampleCounter(), capture.getSampleCounter());
    for (int p = 0; p < my::WaveformCapture::ringSize; ++p)
    {
        ASSERT_EQ (fed.getSnapshotMax (p), capture.getSnapshotMax (p)) << p;
        ASSERT_EQ (fed.getSnapshotMin (p), capture.getSnapshotMin (p)) << p;
    }

    const my::LevelMeterProcessor* references[] { &left, &right };
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto& meter = processor->getLevelMeter (channel);
        EXPECT_EQ (meter.getPeakFastDb(), references[channel]->getPeakFastDb()) << channel;
        EXPECT_EQ (meter.getPeakHoldDb(), references[channel]->getPeakHoldDb()) << channel;
        EXPECT_EQ (meter.getRmsDb(), references[channel]->getRmsDb()) << channel;
    }
    EXPECT_GT (processor->getLevelMeter (0).getPeakHoldDb(), processor->getLevelMeter (1).getPeakHoldDb() + 3.0f);
}

// A new rate reaches the capture and the meters; the analyser keeps its spectrum and partial block.
TEST_F (AnalysisFeeding, NewPrepareToPlayLeavesTheAnalyserAlone)
{
    processor->setEditorOpen (true);
    run (20, 500);
    auto& analyser = processor->getSpectrumAnalyser();
    ASSERT_EQ (analyser.getNumSpectra(), 1u);
    const auto spectrumBefore = spectrum();
    const auto writeIndexBefore = processor->getWaveformCapture().getWriteIndex();
    const auto peakBefore = processor->getLevelMeter (0).getPeakHoldDb();

    processor->prepareToPlay (96000.0, blockSize);

    EXPECT_EQ (analyser.getOrder(), 13);
    EXPECT_EQ (analyser.getNumSpectra(), 1u);
    EXPECT_EQ (spectrum(), spectrumBefore);
    EXPECT_EQ (processor->getWaveformCapture().getSamplesPerPoint(), 192);
    EXPECT_EQ (processor->getWaveformCapture().getWriteIndex(), writeIndexBefore);
    EXPECT_EQ (processor->getLevelMeter (0).getPeakHoldDb(), peakBefore);
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto& meter = processor->getLevelMeter (channel);
        EXPECT_EQ (meter.getHoldPeak().getHoldSamples(), 96000);
        EXPECT_FLOAT_EQ (meter.getFastPeak().getDecayPerSample(), -50.0f / 96000.0f);
        EXPECT_EQ (meter.getRms().getHoldLength(), 960.0f);
    }

    // 10,000 samples were gathered: the second block completes after 6,384 more, not 8,192.
    run (1, 6383);
    EXPECT_EQ (analyser.getNumSpectra(), 1u);
    run (1, 1);
    EXPECT_EQ (analyser.getNumSpectra(), 2u);
}

} // namespace
