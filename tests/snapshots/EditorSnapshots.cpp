// Writes the whole editor with live data at scale 1.0 and 2.0 as PNGs, for people to look at, and
// each of its sections at scale 2.0 for the user manual (scripts/make-pictures.sh):
//   build/release/tests/VeerlineEditorSnapshots [output folder, default build/release/snapshots]
#include "editor/ThisPluginAudioProcessorEditor.h"
#include "support/TestHelpers.h"

#include <iostream>
#include <random>

namespace
{

// Pink noise (Paul Kellet's economy filter) plus a 1 kHz tone.
struct TestSignal
{
    float next()
    {
        const auto white = dist (rng);
        b0 = 0.99765f * b0 + white * 0.0990460f;
        b1 = 0.96300f * b1 + white * 0.2965164f;
        b2 = 0.57000f * b2 + white * 1.0526913f;
        const auto pink = (b0 + b1 + b2 + white * 0.1848f) * 0.05f;
        const auto tone = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) n++ / 48000.0);
        return pink + tone;
    }

    std::mt19937 rng { 1 };
    std::uniform_real_distribution<float> dist { -1.0f, 1.0f };
    float b0 = 0, b1 = 0, b2 = 0;
    int64_t n = 0;
};

void tick (ThisPluginAudioProcessorEditor& editor)
{
    auto& w = editor.wrapper;
    w.scope.timerCallback();
    w.control.timerCallback();
    w.levelMeter.timerCallback();
    for (auto& meter : w.levelMeter.meters)
        meter.timerCallback();
    w.levelMeter.peakLabel.timerCallback();
    editor.timerCallback();
    editor.createComponentSnapshot (editor.getLocalBounds()); // displays advance their smoothing as they paint
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto config = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("veerline-snapshots-config", "", false);
    config.createDirectory();
    test::setEnvironmentVariable ("XDG_CONFIG_HOME", config.getFullPathName());

    const auto outDir = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                       .getParentDirectory()
                                       .getParentDirectory()
                                       .getChildFile ("snapshots");
    outDir.createDirectory();

    ThisPluginAudioProcessor processor;
    test::setParameter (processor, "stage", 24.5f);
    test::setParameter (processor, "freq", 700.0f);
    test::setParameter (processor, "slope", 0.4f);
    processor.prepareToPlay (48000.0, 480);

    int result = 0;
    {
        ThisPluginAudioProcessorEditor editor (processor);
        TestSignal signal;
        juce::AudioBuffer<float> buffer (2, 480);
        juce::MidiBuffer midi;

        // A display tick every 100 ms of audio, as the editor's timers would see it.
        const auto play = [&] (int blocks) {
            for (int block = 0; block < blocks; ++block)
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto x = signal.next();
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, x);
                }
                processor.processBlock (buffer, midi);
                if (block % 10 == 9)
                    tick (editor);
            }
        };

        const auto save = [&] (const juce::Image& image, const juce::String& name) {
            const auto file = outDir.getChildFile (name + ".png");
            if (writePng (image, file))
                std::cout << "Wrote " << file.getFullPathName() << "\n";
            else
                result = 1;
        };

        // One section as the scaled editor shows it.
        const auto saveSection = [&] (juce::Component& section, const juce::String& name) {
            const auto area = editor.getLocalArea (&section, section.getLocalBounds()).getIntersection (editor.getLocalBounds());
            save (editor.createComponentSnapshot (area), name);
        };

        play (300); // 3 s of audio

        for (const float scale : { 1.0f, 2.0f })
        {
            editor.setSize ((int) (400.0f * scale), (int) (343.0f * scale));
            tick (editor);
            save (editor.createComponentSnapshot (editor.getLocalBounds()), "editor-scale-" + juce::String (scale, 1));
        }

        auto& w = editor.wrapper;
        saveSection (w.header, "editor-header");
        saveSection (w.scope, "editor-scope");
        saveSection (w.levelMeter, "editor-meters");
        saveSection (w.control, "editor-dials");

        // The hint line: the text of the control under the mouse, then the status of a headroom listen.
        w.hintModel.currentKey = processor.getParameterSpecs().freq.id;
        tick (editor);
        saveSection (w.footer, "editor-footer-hint");
        w.hintModel.currentKey = {};

        auto& listener = processor.getHeadroomListener();
        listener.start (48000.0);
        play (320);
        tick (editor);
        saveSection (w.footer, "editor-footer-listening");
        listener.cancel();

        // Switched off: the audio passes untouched and the editor dims.
        test::setParameter (processor, "active", 0.0f);
        editor.setSize (400, 343);
        play (10);
        save (editor.createComponentSnapshot (editor.getLocalBounds()), "editor-off");
    }

    config.deleteRecursively();
    return result;
}
