#pragma once

#include "widgets/ColourTable.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace my
{

class SpectrumAnalyser;

// The output's magnitude spectrum on 20 Hz to 22 kHz (log) against 0 dB down to minDb, with a
// cached frequency grid, optional labels, instant-attack/slow-release columns and a peak trace.
class SpectroScope : public juce::Component
{
public:
    static constexpr int32_t numLines = 27;
    static constexpr int32_t minHistory = 2000;

    explicit SpectroScope (SpectrumAnalyser* analyser);

    // Also hands the order to the analyser.
    void setFftOrder (int32_t order);
    void reset();

    // The rate the analysed audio runs at, so bins land on their true frequencies; ignores values
    // that are not positive.
    void setSampleRate (double newSampleRate) noexcept;

    // The level at the bottom edge; the grid follows at the next paint.
    void setMinDb (float newMinDb) noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;

    SpectrumAnalyser* spectrumAnalyser = nullptr;
    ColourTable colours;
    juce::Font font;
    bool showSpectrum = true;
    int32_t fftOrder = 14;
    float decay = 0.85f;
    int32_t fftSize = 16384;
    int32_t numBins = 8192;
    int32_t numPoints = 2000;
    bool gridValid = false;
    float sampleRate = 44100.0f;
    float nyquist = 22050.0f;
    juce::AudioBuffer<float> magnitudes;
    // One entry per column, never fewer than 2000; grown with the width.
    std::vector<float> smoothed;
    std::vector<float> peaks;
    float minDb = -180.0f;
    float maxHz = 22000.0f;
    float minHz = 20.0f;
    bool showBackground = false;
    bool showHorizontalGrid = true;
    bool showVerticalGrid = true;
    bool showDbLabels = true;
    bool showFrequencyLabels = true;
    bool showBorder = true;
    bool showSpectrumLine = true;
    bool fillSpectrum = true;
    bool showPeakLine = true;
    int32_t gridStep = 1;
    std::array<int32_t, numLines> lineKinds;
    juce::Path borderPath, horizontalGridPath, majorGridPath, minorGridPath;
    float border = 0.0f;
    float innerHeight = 0.0f;
    float innerWidth = 0.0f;

    // Where each frequency line sits, as a fraction of the inner width.
    static float lineFraction (int32_t line) noexcept;
    static float lineFrequency (int32_t line) noexcept;

private:
    void rebuildGrid();
    void drawDbLabels (juce::Graphics& g);
    void drawSpectrum (juce::Graphics& g);
    void updateGridStep (int height) noexcept;

    // What the cached grid was built for.
    float gridMinDb = 0.0f;
    int32_t gridBuiltStep = 0;
};

} // namespace my
