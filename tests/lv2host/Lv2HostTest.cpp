#include "Lv2Plugin.h"
#include "Lv2Report.h"

#include "support/ArtefactPath.h"
#include "support/ClickMeter.h"
#include "support/PacedAudioThread.h"
#include "support/RealtimeSafe.h"
#include "support/RenderScenario.h"
#include "support/ScenarioStereo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <regex>
#include <thread>

#if defined(__linux__)
 #include "Lv2Editor.h"

 #include "support/SuggestionReference.h"
 #include "support/UserInput.h"

 #include <X11/Xlib.h>
#endif

namespace
{

using lv2host::Plugin;
using lv2host::World;

const std::string pluginUri = VEERLINE_LV2_URI;

std::string parameterUri (int index)
{
    return pluginUri + ":" + scenario::parameterIds[index];
}

World& world()
{
    static World w (artefactPath ("VEERLINE_LV2_BUNDLE", VEERLINE_LV2_BUNDLE));
    return w;
}

std::unique_ptr<Plugin> load (double rate = scenario::sampleRate, int maxBlock = scenario::blockSize)
{
    auto plugin = std::make_unique<Plugin> (world(), world().find (pluginUri.c_str()), rate, maxBlock);
    return plugin->isValid() ? std::move (plugin) : nullptr;
}

// Stereo audio in planar buffers.
using scenario::clean;
using scenario::scenarioInput;
using scenario::Stereo;

// The whole scenario through the LV2, in place, as hosts that reuse one buffer do.
std::vector<float> renderScenario (Plugin& plugin)
{
    std::vector<float> rendered ((size_t) (scenario::numChannels * scenario::numFrames));
    for (int b = 0; b < scenario::numBlocks; ++b)
    {
        for (const auto& change : scenario::changes)
            if (change.block == b)
                plugin.setParameter (parameterUri (change.parameter).c_str(), change.plain);

        auto block = scenarioInput (b * scenario::blockSize, scenario::blockSize);
        plugin.run (block.channels, block.channels, scenario::blockSize);
        std::copy (block.left.begin(), block.left.end(), rendered.begin() + b * scenario::blockSize);
        std::copy (block.right.begin(), block.right.end(), rendered.begin() + scenario::numFrames + b * scenario::blockSize);
    }
    return rendered;
}

std::string stateString (const std::string& turtle)
{
    std::smatch m;
    return std::regex_search (turtle, m, std::regex (":StateString> \"([^\"]*)\"")) ? m[1].str() : std::string();
}

TEST (Lv2Host, DescribesItselfAsTheVst3Does)
{
    const auto report = lv2host::describe (world(), pluginUri.c_str());
    ASSERT_TRUE (report.found);
    EXPECT_EQ (report.name, "qrv Veerline");
    EXPECT_EQ (report.vendor, "Quorvel");
    EXPECT_EQ (report.version, VEERLINE_VERSION);
    EXPECT_EQ (report.homepage.rfind ("http", 0), 0u) << report.homepage;
    EXPECT_EQ (report.email.rfind ("mailto:", 0), 0u) << report.email;
    EXPECT_EQ (report.audioInputs, 2);
    EXPECT_EQ (report.audioOutputs, 2);

    struct Expected
    {
        const char* label;
        float min, max, def;
    };
    const Expected expected[] { { "Active", 0.0f, 1.0f, 1.0f }, { "Stage", 0.0f, 64.0f, 32.0f }, { "Freq", 20.0f, 20000.0f, 1000.0f }, { "Slope", 0.0f, 1.0f, 0.0f }, { "Output", -12.0f, 12.0f, 0.0f } };
    ASSERT_EQ (report.parameters.size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        const auto& p = report.parameters[(size_t) i];
        EXPECT_EQ (p.uri, parameterUri (i));
        EXPECT_EQ (p.label, expected[i].label);
        EXPECT_EQ (p.min, expected[i].min) << p.label;
        EXPECT_EQ (p.max, expected[i].max) << p.label;
        EXPECT_EQ (p.def, expected[i].def) << p.label;
    }
}

// Same processor, same values, same input: the LV2 must render exactly what the VST3 rendered.
TEST (Lv2Host, RendersBitForBitWhatTheVst3Renders)
{
    const auto referencePath = artefactPath ("VEERLINE_VST3_REFERENCE", VEERLINE_VST3_REFERENCE);
    std::ifstream file (referencePath, std::ios::binary);
    ASSERT_TRUE (file.good()) << "no reference at " << referencePath;
    std::vector<float> reference ((size_t) (scenario::numChannels * scenario::numFrames));
    file.read (reinterpret_cast<char*> (reference.data()), (std::streamsize) (reference.size() * sizeof (float)));
    ASSERT_EQ ((size_t) file.gcount(), reference.size() * sizeof (float));

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto rendered = renderScenario (*plugin);

    size_t differing = 0, first = rendered.size();
    for (size_t i = 0; i < rendered.size(); ++i)
        if (std::memcmp (&rendered[i], &reference[i], sizeof (float)) != 0)
        {
            ++differing;
            first = std::min (first, i);
        }
    EXPECT_EQ (differing, 0u) << "first at " << first << ": " << rendered[std::min (first, rendered.size() - 1)]
                              << " vs " << reference[std::min (first, rendered.size() - 1)];

    // The scenario ends bypassed, so the last block is the input itself; the middle is not.
    EXPECT_EQ (rendered[(size_t) scenario::numFrames - 1], scenario::input (0, scenario::numFrames - 1));
    EXPECT_NE (rendered[(size_t) scenario::numFrames / 2], scenario::input (0, scenario::numFrames / 2));
}

// lv2:enabled, which hosts such as Ardour drive with their bypass button, must switch without a click;
// once off, the output is the input.
TEST (Lv2Host, EnabledPortSwitchesWithoutAClick)
{
    constexpr int blockSize = 64;
    auto plugin = load (48000.0, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->setParameter (parameterUri (1).c_str(), 64.0f);
    plugin->setParameter (parameterUri (2).c_str(), 200.0f);
    plugin->setParameter (parameterUri (3).c_str(), 0.5f);

    bool hasPort = true;
    const auto m = test::measureSwitching (
        48000.0, blockSize,
        [&] (float* left, float* right, int n) {
            float* channels[2] { left, right };
            plugin->run (channels, channels, n);
        },
        [&] (bool on) { hasPort = plugin->setEnabled (on) && hasPort; });

    ASSERT_TRUE (hasPort);
    EXPECT_LT (m.offDb, -60.0);
    EXPECT_LT (m.onDb, -60.0);
    EXPECT_TRUE (m.offIsInput);
    std::cout << "lv2:enabled off " << m.offDb << " dB, on " << m.onDb << " dB\n";
}

TEST (Lv2Host, StateRoundTripThroughLilv)
{
    auto a = load();
    ASSERT_NE (a, nullptr);
    a->setParameter (parameterUri (1).c_str(), 12.5f);
    a->setParameter (parameterUri (2).c_str(), 3000.0f);
    a->setParameter (parameterUri (4).c_str(), -3.0f);
    auto warmUp = scenarioInput (0, 64);
    a->run (warmUp.channels, warmUp.channels, 64);

    const auto saved = a->saveState();
    const auto savedBlob = stateString (saved);
    ASSERT_FALSE (savedBlob.empty()) << saved;

    auto b = load();
    ASSERT_NE (b, nullptr);
    ASSERT_TRUE (b->restoreState (saved));
    EXPECT_EQ (stateString (b->saveState()), savedBlob);

    // The restored instance reports the values to the host and sounds like a fresh one given the
    // same values by messages.
    auto c = load();
    ASSERT_NE (c, nullptr);
    c->setParameter (parameterUri (1).c_str(), 12.5f);
    c->setParameter (parameterUri (2).c_str(), 3000.0f);
    c->setParameter (parameterUri (4).c_str(), -3.0f);
    auto inB = scenarioInput (1000, 256), inC = scenarioInput (1000, 256);
    b->run (inB.channels, inB.channels, 256);
    c->run (inC.channels, inC.channels, 256);
    EXPECT_NEAR (b->reportedValue (parameterUri (2).c_str()), 3000.0f, 0.01f);
    EXPECT_NEAR (b->reportedValue (parameterUri (1).c_str()), 12.5f, 1e-4f);
    EXPECT_NEAR (b->reportedValue (parameterUri (4).c_str()), -3.0f, 1e-4f);
    EXPECT_EQ (inB.left, inC.left);
    EXPECT_EQ (inB.right, inC.right);
}

// A host that runs more frames than the maxBlockLength it announced: the plug-in must neither
// allocate on the audio thread nor sound different from the same audio in announced blocks.
TEST (Lv2Host, OversizedRunsSoundTheSameWithoutAllocating)
{
    constexpr int maxBlock = 128, frames = maxBlock * 4 + 37;
    auto big = load (scenario::sampleRate, maxBlock), small = load (scenario::sampleRate, maxBlock);
    ASSERT_NE (big, nullptr);
    ASSERT_NE (small, nullptr);

    // One announced block first, so anything set up lazily on the first run is out of the way.
    for (auto* p : { big.get(), small.get() })
    {
        p->setParameter (parameterUri (1).c_str(), 48.0f);
        auto first = scenarioInput (0, maxBlock);
        p->run (first.channels, first.channels, maxBlock);
    }

    auto whole = scenarioInput (maxBlock, frames);
    const auto r = guard::whatItDoes (lilv_instance_get_descriptor (big->instance()),
                                      [&] { big->run (whole.channels, whole.channels, frames); });
    // JUCE's LV2 wrapper holds the processor's callback lock around each piece it processes.
    EXPECT_TRUE (guard::realtimeSafe (r, 1));

    auto pieces = scenarioInput (maxBlock, frames);
    for (int offset = 0; offset < frames; offset += maxBlock)
    {
        const auto n = std::min (maxBlock, frames - offset);
        float* channels[2] { pieces.left.data() + offset, pieces.right.data() + offset };
        small->run (channels, channels, n);
    }
    EXPECT_TRUE (clean (whole));
    EXPECT_EQ (whole.left, pieces.left);
    EXPECT_EQ (whole.right, pieces.right);
}

TEST (Lv2Host, SurvivesWhatHostsSend)
{
    // Zero-length runs, values far outside the ranges, and non-finite values.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    Stereo empty (1);
    plugin->run (empty.channels, empty.channels, 0);

    const float values[] { 1.0e9f, -1.0e9f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    for (const auto v : values)
    {
        for (int p = 0; p < scenario::numParameters; ++p)
            plugin->setParameter (parameterUri (p).c_str(), v);
        auto block = scenarioInput (0, scenario::blockSize);
        plugin->run (block.channels, block.channels, scenario::blockSize);
        EXPECT_TRUE (clean (block)) << "value " << v;
    }

    // Other rates (in LV2 a new rate is a new instance).
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        auto other = load (rate, 512);
        ASSERT_NE (other, nullptr) << rate;
        for (int b = 0; b < 20; ++b)
        {
            auto block = scenarioInput (b * 512, 512);
            other->run (block.channels, block.channels, 512);
            ASSERT_TRUE (clean (block)) << rate;
        }
    }
}

TEST (Lv2Host, GarbageOrTruncatedStateLeavesAWorkingPlugin)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    source->setParameter (parameterUri (2).c_str(), 4000.0f);
    auto warmUp = scenarioInput (0, 64);
    source->run (warmUp.channels, warmUp.channels, 64);
    const auto saved = source->saveState();
    const auto blob = stateString (saved);
    ASSERT_GT (blob.size(), 16u);

    const std::string damaged[] { blob.substr (0, blob.size() / 2), blob.substr (0, 7), "!!not base64 at all!!", "",
                                  std::string (blob.size(), 'A') };
    for (const auto& replacement : damaged)
    {
        auto turtle = saved;
        turtle.replace (turtle.find (blob), blob.size(), replacement);

        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        plugin->restoreState (turtle);
        for (int b = 0; b < 8; ++b)
        {
            auto block = scenarioInput (b * scenario::blockSize, scenario::blockSize);
            plugin->run (block.channels, block.channels, scenario::blockSize);
            ASSERT_TRUE (clean (block)) << replacement;
        }

        // It still saves a state a host can load again.
        const auto again = plugin->saveState();
        auto reloaded = load();
        ASSERT_NE (reloaded, nullptr);
        EXPECT_TRUE (reloaded->restoreState (again)) << replacement;
        EXPECT_EQ (stateString (reloaded->saveState()), stateString (again)) << replacement;
    }
}

#if defined(__linux__)
// While the host plays 64-frame blocks in real time, a user opens the plug-in's UI in the host's window,
// chooses "Listen and Suggest Headroom" from its menu with the mouse and keyboard and plays a drum loop:
// the plug-in listens on the audio thread without allocating, locking, waiting or touching a page for
// the first time (also in the blocks right after the UI opens and at the first spectrum transform), and
// reports stage, freq and slope on its notification port as the tool suggests for the same audio; the
// UI's undo button brings the defaults back.
TEST (Lv2Host, SuggestsHeadroomChosenFromTheEditorsMenu)
{
    userinput::UserInput input;
    if (! input.isAvailable())
        GTEST_SKIP() << "no display with XTEST";
    const auto loop = suggestion::loop();
    std::string error;
    const auto expected = suggestion::suggestedByTool (loop, error);
    ASSERT_TRUE (expected.has_value()) << error;

    constexpr uint32_t frames = 64;
    auto plugin = load (suggestion::sampleRate, (int) frames);
    ASSERT_NE (plugin, nullptr);
    const std::string uris[] { parameterUri (1), parameterUri (2), parameterUri (3) };
    const float wanted[] { (float) expected->stage, (float) expected->freq, (float) expected->slope };
    const float defaults[] { 32.0f, 1000.0f, 0.0f };

    // Silence until the menu has been used (the plug-in keeps no digital silence), then the loop once,
    // then silence while the user goes on.
    const bool watched = guard::isAvailable() && guard::watchModule (lilv_instance_get_descriptor (plugin->instance()));
    guard::reset();
    suggestion::LoopFeed feed (loop);
    std::atomic<float> reported[3] { -1.0f, -1.0f, -1.0f };
    Stereo block (frames);
    guard::PacedAudioThread audio (
        suggestion::sampleRate, (int) frames,
        [&] {
            for (size_t i = 0; i < 3; ++i)
                reported[i] = plugin->reportedValue (uris[i].c_str());
            feed.fill (block.left.data(), block.right.data(), frames);
        },
        [&] { plugin->run (block.channels, block.channels, frames); });
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    // As hosts do: Xlib's default handler would end the process over harmless errors, such as
    // properties for window-manager atoms that Xvfb without a window manager lacks.
    audio.mark();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 40, 40, 400, 343, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);
    auto editor = std::make_unique<lv2host::Editor> (world(), world().find (pluginUri.c_str()), *plugin, parent);
    ASSERT_TRUE (editor->isValid()) << editor->error();
    editor->idleFor (1000);
    ASSERT_GT (editor->width(), 0);
    XResizeWindow (display, parent, (unsigned) editor->width(), (unsigned) editor->height());
    XSync (display, False);

    const auto topLeft = input.screenPositionOf (parent);
    ASSERT_TRUE (topLeft.has_value());
    const userinput::EditorOnScreen onScreen { *topLeft, editor->width(), editor->height() };
    const userinput::Pump pump = [&] (int ms) { editor->idleFor (ms); };

    EXPECT_TRUE (userinput::chooseSuggestFromMenu (input, onScreen, pump)) << "the header menu did not open";
    feed.play();
    for (int waited = 0; waited < 60000 && std::abs (reported[2].load() - wanted[2]) > 1.0e-4f; waited += 100)
        pump (100);
    pump (1000); // all three reported, and the undo history has the change
    const float suggested[] { reported[0], reported[1], reported[2] };
    input.click (onScreen.at (285, 16)); // the undo button
    pump (1000);
    const auto timing = audio.stop();
    auto r = guard::report();
    r.watched = watched;

    editor.reset();
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    std::cout << "  " << guard::PacedAudioThread::describe (timing, r.pageFaults) << std::endl;

    EXPECT_TRUE (feed.hasFinished());
    EXPECT_TRUE (guard::realtimeSafe (r, 1)); // JUCE's callback lock, uncontended
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (suggested[i], wanted[i], 1.0e-4f * std::max (1.0f, wanted[i])) << uris[i];
        EXPECT_NEAR (reported[i].load(), defaults[i], 1.0e-4f * std::max (1.0f, defaults[i])) << uris[i];
    }
}

// Two instances play a pair of microphones on one source in real time, in 64-frame blocks (no time
// position reaches them, so each lays its blocks end to end from the first it keeps); on the second
// one's UI a user chooses "Align To" and the first instance from the menu. Both listen on the audio
// thread without allocating, locking, waiting or touching a page for the first time, and the second
// reports stage, freq and slope as `veerline align` gives them for the same pair.
TEST (Lv2Host, AlignsToAnotherInstanceChosenFromTheEditorsMenu)
{
    userinput::UserInput input;
    if (! input.isAvailable())
        GTEST_SKIP() << "no display with XTEST";
    const auto pair = suggestion::pair();
    std::string error;
    const auto expected = suggestion::alignedByTool (pair, error);
    ASSERT_TRUE (expected.has_value()) << error;
    ASSERT_GT (expected->stage, 0.0);

    constexpr uint32_t frames = 64;
    auto amp = load (suggestion::sampleRate, (int) frames), di = load (suggestion::sampleRate, (int) frames);
    ASSERT_NE (amp, nullptr);
    ASSERT_NE (di, nullptr);
    const std::string uris[] { parameterUri (1), parameterUri (2), parameterUri (3) };
    const float wanted[] { (float) expected->stage, (float) expected->freq, (float) expected->slope };

    const bool watched = guard::isAvailable() && guard::watchModule (lilv_instance_get_descriptor (di->instance()));
    guard::reset();
    suggestion::PairFeed feed (pair);
    std::atomic<float> reported[3] { -1.0f, -1.0f, -1.0f };
    Stereo ampBlock (frames), diBlock (frames);
    guard::PacedAudioThread audio (
        suggestion::sampleRate, (int) frames,
        [&] {
            for (size_t i = 0; i < 3; ++i)
                reported[i] = di->reportedValue (uris[i].c_str());
            float* const ampChannels[] { ampBlock.left.data(), ampBlock.right.data() };
            float* const diChannels[] { diBlock.left.data(), diBlock.right.data() };
            feed.fill (ampChannels, diChannels, frames);
        },
        [&] {
            amp->run (ampBlock.channels, ampBlock.channels, frames);
            di->run (diBlock.channels, diBlock.channels, frames);
        });
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 40, 40, 400, 343, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);
    auto editor = std::make_unique<lv2host::Editor> (world(), world().find (pluginUri.c_str()), *di, parent);
    ASSERT_TRUE (editor->isValid()) << editor->error();
    editor->idleFor (1000);
    XResizeWindow (display, parent, (unsigned) editor->width(), (unsigned) editor->height());
    XSync (display, False);

    const auto topLeft = input.screenPositionOf (parent);
    ASSERT_TRUE (topLeft.has_value());
    const userinput::EditorOnScreen onScreen { *topLeft, editor->width(), editor->height() };
    const userinput::Pump pump = [&] (int ms) { editor->idleFor (ms); };
    EXPECT_TRUE (userinput::chooseAlignFromMenu (input, onScreen, pump)) << "the header menu did not open";
    feed.play();
    const auto arrived = [&] {
        for (size_t i = 0; i < 3; ++i)
            if (std::abs (reported[i].load() - wanted[i]) > 1.0e-4f * std::max (1.0f, wanted[i]))
                return false;
        return true;
    };
    for (int waited = 0; waited < 60000 && ! (feed.hasFinished() && arrived()); waited += 100)
        pump (100);
    pump (500);
    const auto timing = audio.stop();
    auto r = guard::report();
    r.watched = watched;

    editor.reset();
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    std::cout << "  " << guard::PacedAudioThread::describe (timing, r.pageFaults) << std::endl;

    EXPECT_TRUE (feed.hasFinished());
    EXPECT_TRUE (guard::realtimeSafe (r, 2)); // JUCE's callback lock, uncontended, once per instance
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR (reported[i].load(), wanted[i], 1.0e-4f * std::max (1.0f, wanted[i])) << uris[i];
    std::cout << "  aligned: " << expected->options << " (sum +" << expected->gainDb << " dB), set through the editor's menu" << std::endl;
}
#endif

} // namespace
