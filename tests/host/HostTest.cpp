#include "HostReport.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
 #include <X11/Xlib.h>
#endif

#include <cmath>
#include <random>
#include <thread>

namespace
{

constexpr const char* bundle = VEERLINE_VST3_BUNDLE;

struct Hosted
{
    explicit Hosted (double rate = 44100.0, int block = 512)
    {
        juce::String error;
        plugin = host::loadPlugin (bundle, rate, block, description, error);
        if (plugin == nullptr)
            ADD_FAILURE() << error;
    }

    juce::AudioProcessorParameter* param (int index) { return plugin->getParameters()[index]; }

    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

void fillNoise (juce::AudioBuffer<float>& b, std::mt19937& rng)
{
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, d (rng));
}

// Output must hold no NaN, Inf or subnormal number.
::testing::AssertionResult clean (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto x = b.getSample (c, i);
            if (! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL)
                return ::testing::AssertionFailure() << "sample " << x << " at " << c << "/" << i;
        }
    return ::testing::AssertionSuccess();
}

TEST (Host, IdentityAsAHostSeesIt)
{
    Hosted h;
    ASSERT_NE (h.plugin, nullptr);
    const auto& d = h.description;
    EXPECT_EQ (d.name, "qrv Veerline");
    EXPECT_EQ (d.manufacturerName, "Quorvel");
    EXPECT_EQ (d.version, "1.0.1");
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (h.plugin->getLatencySamples(), 0);
    EXPECT_FALSE (h.plugin->acceptsMidi());
    EXPECT_FALSE (h.plugin->producesMidi());
    EXPECT_TRUE (h.plugin->hasEditor());
}

TEST (Host, OffersStereoInAndOutOnly)
{
    Hosted h;
    ASSERT_NE (h.plugin, nullptr);
    const auto layout = [] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    const auto stereo = juce::AudioChannelSet::stereo(), mono = juce::AudioChannelSet::mono();
    EXPECT_TRUE (h.plugin->checkBusesLayoutSupported (layout (stereo, stereo)));
    EXPECT_FALSE (h.plugin->checkBusesLayoutSupported (layout (mono, mono)));
    EXPECT_FALSE (h.plugin->checkBusesLayoutSupported (layout (mono, stereo)));
    EXPECT_FALSE (h.plugin->checkBusesLayoutSupported (layout (juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1())));
    EXPECT_EQ (h.plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (h.plugin->getTotalNumOutputChannels(), 2);
}

TEST (Host, FiveParametersInOrderWithNamesAndTexts)
{
    Hosted h;
    ASSERT_NE (h.plugin, nullptr);
    const auto& params = h.plugin->getParameters();
    ASSERT_GE (params.size(), 5);
    const char* names[] = { "Active", "Stage", "Freq", "Slope", "Output" };
    const char* texts[] = { "On", "32.0", "1.00k Hz", "0.00", "0.00 dB" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (params[i]->getName (64), names[i]);
        EXPECT_EQ (params[i]->getCurrentValueAsText(), texts[i]);
    }
    EXPECT_EQ (params[2]->getText (0.5f, 64), "632 Hz");
    EXPECT_EQ (params[0]->getText (0.0f, 64), "Off");
    // Anything past the five is the wrapper's own (host bypass), never a sixth of ours.
    for (int i = 5; i < params.size(); ++i)
        EXPECT_TRUE (params[i]->getName (64).containsIgnoreCase ("bypass")) << params[i]->getName (64);
}

TEST (Host, ProcessesAudioThroughTheBundle)
{
    Hosted h (48000.0, 256);
    ASSERT_NE (h.plugin, nullptr);
    auto& p = *h.plugin;
    p.setPlayConfigDetails (2, 2, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256), input (2, 256);
    juce::MidiBuffer midi;
    std::mt19937 rng (3);
    double inEnergy = 0.0, outEnergy = 0.0;
    bool changed = false;
    for (int b = 0; b < 200; ++b)
    {
        fillNoise (input, rng);
        buffer.makeCopyOf (input);
        p.processBlock (buffer, midi);
        ASSERT_TRUE (clean (buffer));
        if (b >= 100)
            for (int i = 0; i < 256; ++i)
            {
                inEnergy += (double) input.getSample (0, i) * input.getSample (0, i);
                outEnergy += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
                changed = changed || ! juce::exactlyEqual (input.getSample (0, i), buffer.getSample (0, i));
            }
    }
    EXPECT_TRUE (changed);
    EXPECT_NEAR (outEnergy / inEnergy, 1.0, 0.05);   // all-pass: the level stays

    // "Active" off through the host: bit-exact bypass.
    h.param (0)->setValueNotifyingHost (0.0f);
    fillNoise (input, rng);
    buffer.makeCopyOf (input);
    p.processBlock (buffer, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i));
    p.releaseResources();
}

TEST (Host, StateRoundTripThroughTheHostInterface)
{
    Hosted a, b;
    ASSERT_NE (a.plugin, nullptr);
    ASSERT_NE (b.plugin, nullptr);
    a.param (1)->setValueNotifyingHost (0.25f);
    a.param (2)->setValueNotifyingHost (0.8f);
    a.param (4)->setValueNotifyingHost (0.1f);

    juce::MemoryBlock state;
    a.plugin->getStateInformation (state);
    b.plugin->setStateInformation (state.getData(), (int) state.getSize());
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (b.param (i)->getValue(), a.param (i)->getValue(), 1e-6f) << i;
    EXPECT_EQ (b.param (2)->getCurrentValueAsText(), a.param (2)->getCurrentValueAsText());

    juce::MemoryBlock again;
    b.plugin->getStateInformation (again);
    b.plugin->setStateInformation (again.getData(), (int) again.getSize());
    juce::MemoryBlock third;
    b.plugin->getStateInformation (third);
    EXPECT_EQ (again, third);
}

// What validators and real hosts do: odd block sizes, oversized blocks, re-prepare without release,
// automation from another thread, several instances at once.
TEST (Host, SurvivesWhatHostsDo)
{
    std::vector<std::unique_ptr<Hosted>> instances;
    for (int n = 0; n < 6; ++n)
    {
        instances.push_back (std::make_unique<Hosted> (44100.0, 128));
        ASSERT_NE (instances.back()->plugin, nullptr);
    }

    std::mt19937 rng (11);
    juce::MidiBuffer midi;

    for (auto& h : instances)
    {
        auto& p = *h->plugin;
        p.setPlayConfigDetails (2, 2, 44100.0, 128);
        p.prepareToPlay (44100.0, 128);

        std::atomic<bool> stop { false };
        std::thread automation ([&h, &stop]
        {
            std::mt19937 r (5);
            std::uniform_real_distribution<float> u (0.0f, 1.0f);
            while (! stop.load())
            {
                h->param ((int) (r() % 4) + 1)->setValueNotifyingHost (u (r));
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

        for (const int size : { 0, 1, 7, 128, 37, 256, 1, 255, 64 })
        {
            juce::AudioBuffer<float> buffer (2, size);
            fillNoise (buffer, rng);
            p.processBlock (buffer, midi);
            EXPECT_TRUE (clean (buffer)) << size;
        }

        p.prepareToPlay (96000.0, 512);   // a new rate without releaseResources
        for (int b = 0; b < 50; ++b)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            fillNoise (buffer, rng);
            p.processBlock (buffer, midi);
            EXPECT_TRUE (clean (buffer));
        }

        // A long silent tail must decay to zero, not into subnormals.
        for (int b = 0; b < 400; ++b)
        {
            juce::AudioBuffer<float> silence (2, 512);
            silence.clear();
            p.processBlock (silence, midi);
            ASSERT_TRUE (clean (silence));
        }

        stop = true;
        automation.join();
        p.releaseResources();
    }
}

} // namespace

namespace
{

// The editor as a user gets it: opened by the host and shown in a real window (needs a display;
// the test script provides a virtual one).
TEST (Host, ShowsTheFullEditorInARealWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    const auto settingsFile = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
                                  .getChildFile ("Quorvel/qrv Veerline/settings.txt");
    settingsFile.deleteFile();

    Hosted h;
    ASSERT_NE (h.plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (h.plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    // Two JUCE copies share one X connection here (ours and the plug-in's), and either may put back
    // Xlib's default error handler, which exits on harmless errors such as property requests
    // for window-manager atoms that Xvfb without a window manager lacks.
   #if JUCE_LINUX
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
   #endif

    juce::DocumentWindow window ("qrv Veerline", juce::Colours::black, 0);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

    EXPECT_TRUE (editor->isShowing());
    EXPECT_EQ (editor->getWidth(), 400);
    EXPECT_EQ (editor->getHeight(), 343);
    EXPECT_TRUE (settingsFile.existsAsFile());
    EXPECT_TRUE (settingsFile.loadFileAsString().contains ("\"uiScale\":1.0"));

    window.clearContentComponent();
    h.plugin->editorBeingDeleted (editor.get());
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_TRUE (settingsFile.loadFileAsString().contains ("\"uiScale\""));
}

} // namespace
