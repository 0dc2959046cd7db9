// Feeds pink noise and a sine through the real processor and writes one PNG per display and
// signal, for a person to look at.
// Usage: VeerlineDisplaySnapshots [output directory]   (default: <build dir>/snapshots)

#include "displays/LevelMeter.h"
#include "displays/LevelMeterPeakLabel.h"
#include "displays/PhaseScope.h"
#include "displays/SpectroScope.h"
#include "displays/WaveScope.h"
#include "plugin/ThisPluginAudioProcessor.h"
#include "support/TestHelpers.h"
#include "widgets/EmbeddedArialLookAndFeel.h"
#include "widgets/Palette.h"

#include <iostream>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float zoom = 3.0f;

// Paul Kellet's filter over white noise: -3 dB per octave, peaks around ±0.5.
std::vector<float> pinkNoise (int numSamples)
{
    juce::Random random (1234);
    std::vector<float> out ((size_t) numSamples);
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& sample : out)
    {
        const auto white = random.nextFloat() * 2.0f - 1.0f;
        b0 = 0.99886f * b0 + white * 0.0555179f;
        b1 = 0.99332f * b1 + white * 0.0750759f;
        b2 = 0.96900f * b2 + white * 0.1538520f;
        b3 = 0.86650f * b3 + white * 0.3104856f;
        b4 = 0.55000f * b4 - white * 0.5329522f;
        b5 = -0.7616f * b5 - white * 0.0168980f;
        sample = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362f) * 0.11f;
        b6 = white * 0.115926f;
    }
    return out;
}

// The components stacked as the editor stacks them, on the editor's background, zoomed.
bool save (const juce::File& file, int width, int height, std::initializer_list<juce::Component*> layers)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * zoom), juce::roundToInt ((float) height * zoom), true);
    {
        juce::Graphics g (image);
        g.fillAll (palette::grey14);
        g.addTransform (juce::AffineTransform::scale (zoom));
        for (auto* layer : layers)
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (layer->getBounds()); // as a parent clips its children
            g.setOrigin (layer->getPosition());
            layer->paintEntireComponent (g, false);
        }
    }

    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

struct Scene
{
    juce::String name;
    std::vector<float> signal;
    float stage;
};

bool snapshot (const Scene& scene, const juce::File& directory)
{
    ThisPluginAudioProcessor processor;
    test::setParameter (processor, "stage", scene.stage);
    test::setParameter (processor, "freq", 1000.0f);
    test::setParameter (processor, "slope", 0.5f);

    // Built as the scope and meter sections build them.
    th::PhaseScope phaseScope;
    my::SpectroScope spectroScope (&processor.getSpectrumAnalyser());
    th::WaveScope waveScope (&processor.getWaveformCapture());
    spectroScope.setFftOrder (13);
    spectroScope.setMinDb (-72.0f);
    spectroScope.decay = 0.7f;
    spectroScope.showHorizontalGrid = false;
    spectroScope.showDbLabels = false;
    spectroScope.showFrequencyLabels = false;
    spectroScope.showSpectrumLine = false;
    spectroScope.showPeakLine = false;
    waveScope.setBounds (6, 6, 360, 126);
    phaseScope.setBounds (6, 138, 360, 56);
    spectroScope.setBounds (6, 138, 360, 56);

    qrv::LevelMeter left (&processor.getLevelMeter (0)), right (&processor.getLevelMeter (1));
    qrv::LevelMeterPeakLabel peakLabel;
    for (auto* meter : { &left, &right })
    {
        meter->minDb = -60.0f;
        meter->maxDb = 6.0f;
    }
    peakLabel.label.setFontPointHeight (10.5f);
    peakLabel.levelMeterLeft = &processor.getLevelMeter (0);
    peakLabel.levelMeterRight = &processor.getLevelMeter (1);
    peakLabel.setBounds (0, 0, 34, 20);
    left.setBounds (6, 20, 10, 174);
    right.setBounds (18, 20, 10, 174);

    processor.prepareToPlay (sampleRate, blockSize);
    processor.setEditorOpen (true);
    test::runThrough (processor, scene.signal, blockSize);

    phaseScope.setSampleRate (processor.getPreparedSampleRate());
    phaseScope.setCoefficients (processor.getScopeCoefficients(), test::getParameter (processor, "stage"));
    spectroScope.setSampleRate (processor.getPreparedSampleRate());
    left.timerCallback();
    right.timerCallback();
    peakLabel.timerCallback();

    const auto prefix = scene.name + "-";
    return save (directory.getChildFile (prefix + "scope.png"), 366, 200, { &spectroScope, &phaseScope, &waveScope })
        && save (directory.getChildFile (prefix + "meters.png"), 34, 200, { &left, &right, &peakLabel });
}

} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const my::ScopedEmbeddedArialLookAndFeel embeddedArial;

    auto directory = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                         .getParentDirectory()
                         .getParentDirectory()
                         .getChildFile ("snapshots");
    if (argc > 1)
        directory = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! directory.createDirectory())
    {
        std::cerr << "Cannot create " << directory.getFullPathName() << "\n";
        return 1;
    }

    const auto seconds = (int) sampleRate * 3 / 2;
    const Scene scenes[] = {
        { "pink-noise-stage32", pinkNoise (seconds), 32.0f },
        { "sine-1kHz-stage1", test::sine (1000.0, sampleRate, seconds, 0.5f), 1.0f },
        // Not at "freq": there two and three stages cancel.
        { "sine-440Hz-stage2.5-hot", test::sine (440.0, sampleRate, seconds, 1.06f), 2.5f },
    };

    for (const auto& scene : scenes)
    {
        if (! snapshot (scene, directory))
        {
            std::cerr << "Cannot write the snapshots of " << scene.name << "\n";
            return 1;
        }
    }

    std::cout << "Wrote " << directory.getFullPathName() << "/*.png\n";
    return 0;
}
