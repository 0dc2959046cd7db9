#include "ClapPlugin.h"

#include "support/ArtefactPath.h"
#include "support/ClickMeter.h"
#include "support/PacedAudioThread.h"
#include "support/RealtimeSafe.h"
#include "support/RenderScenario.h"
#include "support/ScenarioStereo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <thread>

#if defined(__linux__)
 #include "support/SuggestionReference.h"
 #include "support/UserInput.h"

 #include <X11/Xlib.h>
#endif

namespace
{

using claphost::EventList;
using claphost::Library;
using claphost::Plugin;

const Library& library()
{
    static Library lib (artefactPath ("VEERLINE_CLAP_FILE", VEERLINE_CLAP_FILE));
    return lib;
}

std::unique_ptr<Plugin> create()
{
    auto plugin = std::make_unique<Plugin> (library(), VEERLINE_CLAP_ID);
    return plugin->isValid() ? std::move (plugin) : nullptr;
}

using scenario::clean;
using scenario::scenarioInput;
using scenario::Stereo;

std::string valueToText (const Plugin& p, clap_id id, double value)
{
    char text[256] {};
    const auto* params = p.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    return params->value_to_text (p.get(), id, value, text, sizeof (text)) ? std::string (text) : "<refused>";
}

double textToValue (const Plugin& p, clap_id id, const char* text)
{
    double value = -1.0;
    const auto* params = p.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    return params->text_to_value (p.get(), id, text, &value) ? value : std::nan ("");
}

TEST (ClapHost, DescriptorAndPortsAsHostsSeeThem)
{
    ASSERT_TRUE (library().isValid()) << library().error();
    const auto* factory = library().factory();
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    const auto* d = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (d->clap_version));
    EXPECT_STREQ (d->id, VEERLINE_CLAP_ID);
    EXPECT_STREQ (d->name, "qrv Veerline");
    EXPECT_STREQ (d->vendor, "Quorvel");
    EXPECT_STREQ (d->version, VEERLINE_VERSION);
    EXPECT_EQ (std::string (d->url).rfind ("http", 0), 0u) << d->url;

    std::vector<std::string> features;
    for (auto* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);
    for (const char* wanted : { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_STEREO })
        EXPECT_NE (std::find (features.begin(), features.end(), wanted), features.end()) << wanted;
    EXPECT_EQ (std::find (features.begin(), features.end(), CLAP_PLUGIN_FEATURE_INSTRUMENT), features.end());

    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    const auto* ports = plugin->extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);
    for (const bool isInput : { true, false })
    {
        ASSERT_EQ (ports->count (plugin->get(), isInput), 1u) << isInput;
        clap_audio_port_info info {};
        ASSERT_TRUE (ports->get (plugin->get(), 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_TRUE (info.flags & CLAP_AUDIO_PORT_IS_MAIN);
    }
    const auto* latency = plugin->extension<clap_plugin_latency> (CLAP_EXT_LATENCY);
    if (latency != nullptr)
    {
        ASSERT_TRUE (plugin->activate (48000.0, 512));
        EXPECT_EQ (latency->get (plugin->get()), 0u);
    }
}

TEST (ClapHost, FiveParametersWithRangesDefaultsAndTexts)
{
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    const auto params = plugin->parameters();
    ASSERT_EQ (params.size(), 5u);

    struct Expected
    {
        const char* name;
        const char* defaultText;
        bool stepped;
    };
    const Expected expected[] { { "Active", "On", true }, { "Stage", "32.0", false }, { "Freq", "1.00k Hz", false }, { "Slope", "0.00", false }, { "Output", "0.00 dB", false } };
    for (size_t i = 0; i < 5; ++i)
    {
        const auto& p = params[i];
        EXPECT_STREQ (p.name, expected[i].name);
        EXPECT_EQ (p.min_value, 0.0) << p.name;
        EXPECT_EQ (p.max_value, 1.0) << p.name;
        EXPECT_EQ ((p.flags & CLAP_PARAM_IS_STEPPED) != 0, expected[i].stepped) << p.name;
        EXPECT_TRUE (p.flags & CLAP_PARAM_IS_AUTOMATABLE) << p.name;
        EXPECT_EQ (valueToText (*plugin, p.id, p.default_value), expected[i].defaultText) << p.name;

        // The current value before anything is set is the default.
        double value = -1.0;
        ASSERT_TRUE (plugin->extension<clap_plugin_params> (CLAP_EXT_PARAMS)->get_value (plugin->get(), p.id, &value));
        EXPECT_EQ (value, p.default_value) << p.name;

        // Text to value and back, as a host's text entry does.
        for (const double v : { 0.0, 0.3, 1.0 })
        {
            const auto text = valueToText (*plugin, p.id, v);
            EXPECT_EQ (valueToText (*plugin, p.id, textToValue (*plugin, p.id, text.c_str())), text) << p.name;
        }
    }
    EXPECT_EQ (valueToText (*plugin, params[2].id, 0.5), "632 Hz");
    EXPECT_EQ (valueToText (*plugin, params[0].id, 0.0), "Off");
    EXPECT_EQ (textToValue (*plugin, params[0].id, "Off"), 0.0);
    EXPECT_EQ (valueToText (*plugin, params[2].id, textToValue (*plugin, params[2].id, "2.00k")), "2.00k Hz");
}

// Same processor, same values, same input: the CLAP must render exactly what the VST3 rendered.
TEST (ClapHost, RendersBitForBitWhatTheVst3Renders)
{
    const auto referencePath = artefactPath ("VEERLINE_VST3_REFERENCE", VEERLINE_VST3_REFERENCE);
    std::ifstream file (referencePath, std::ios::binary);
    ASSERT_TRUE (file.good()) << "no reference at " << referencePath;
    std::vector<float> reference ((size_t) (scenario::numChannels * scenario::numFrames));
    file.read (reinterpret_cast<char*> (reference.data()), (std::streamsize) (reference.size() * sizeof (float)));
    ASSERT_EQ ((size_t) file.gcount(), reference.size() * sizeof (float));

    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->activate (scenario::sampleRate, scenario::blockSize));
    const auto params = plugin->parameters();
    ASSERT_EQ (params.size(), 5u);

    std::vector<float> rendered (reference.size());
    EventList events;
    for (int b = 0; b < scenario::numBlocks; ++b)
    {
        events.clear();
        for (const auto& change : scenario::changes)
            if (change.block == b)
            {
                const auto& p = params[(size_t) change.parameter];
                events.addParameter (p.id, textToValue (*plugin, p.id, change.text), 0, p.cookie);
            }

        auto block = scenarioInput (b * scenario::blockSize, scenario::blockSize);
        ASSERT_NE (plugin->process (block.channels, block.channels, scenario::blockSize, events), CLAP_PROCESS_ERROR);
        std::copy (block.left.begin(), block.left.end(), rendered.begin() + b * scenario::blockSize);
        std::copy (block.right.begin(), block.right.end(), rendered.begin() + scenario::numFrames + b * scenario::blockSize);
    }

    size_t differing = 0, first = rendered.size();
    for (size_t i = 0; i < rendered.size(); ++i)
        if (std::memcmp (&rendered[i], &reference[i], sizeof (float)) != 0)
        {
            ++differing;
            first = std::min (first, i);
        }
    EXPECT_EQ (differing, 0u) << "first at " << first;
    EXPECT_NE (rendered[(size_t) scenario::numFrames / 2], scenario::input (0, scenario::numFrames / 2));
}

// CLAP hosts bypass by themselves; the plug-in's own switch is Active, which must not click either way,
// and once off the output is the input.
TEST (ClapHost, ActiveSwitchesWithoutAClick)
{
    constexpr int blockSize = 64;
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->activate (48000.0, blockSize));
    const auto params = plugin->parameters();
    ASSERT_EQ (params.size(), 5u);

    EventList events;
    const std::pair<int, const char*> setting[] { { 1, "64" }, { 2, "200" }, { 3, "0.5" } };
    for (const auto& [index, text] : setting)
        events.addParameter (params[(size_t) index].id, textToValue (*plugin, params[(size_t) index].id, text), 0,
                             params[(size_t) index].cookie);

    const auto m = test::measureSwitching (
        48000.0, blockSize,
        [&] (float* left, float* right, int n) {
            float* channels[2] { left, right };
            plugin->process (channels, channels, (uint32_t) n, events);
            events.clear();
        },
        [&] (bool on) {
            const auto& active = params[0];
            events.addParameter (active.id, textToValue (*plugin, active.id, on ? "On" : "Off"), 0, active.cookie);
        });

    EXPECT_LT (m.offDb, -60.0);
    EXPECT_LT (m.onDb, -60.0);
    EXPECT_TRUE (m.offIsInput);
    std::cout << "Active off " << m.offDb << " dB, on " << m.onDb << " dB\n";
}

TEST (ClapHost, StateRoundTripIsByteIdentical)
{
    auto a = create(), b = create();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    ASSERT_TRUE (a->activate (48000.0, 256));
    ASSERT_TRUE (b->activate (48000.0, 256));
    const auto params = a->parameters();

    EventList events;
    events.addParameter (params[1].id, 0.2, 0, params[1].cookie);
    events.addParameter (params[2].id, 0.8, 0, params[2].cookie);
    events.addParameter (params[4].id, 0.1, 0, params[4].cookie);
    auto warmUp = scenarioInput (0, 64);
    a->process (warmUp.channels, warmUp.channels, 64, events);

    const auto saved = a->saveState();
    ASSERT_FALSE (saved.empty());
    ASSERT_TRUE (b->loadState (saved));
    EXPECT_EQ (b->saveState(), saved);

    double value = -1.0;
    ASSERT_TRUE (b->extension<clap_plugin_params> (CLAP_EXT_PARAMS)->get_value (b->get(), params[2].id, &value));
    EXPECT_NEAR (value, 0.8, 1e-6);

    // The restored instance sounds like a fresh one given the same values by events (cookies are
    // each instance's own).
    auto c = create();
    ASSERT_NE (c, nullptr);
    ASSERT_TRUE (c->activate (48000.0, 256));
    const auto paramsOfC = c->parameters();
    EventList eventsForC, none;
    for (const size_t i : { 1u, 2u, 4u })
        eventsForC.addParameter (paramsOfC[i].id, i == 1 ? 0.2 : i == 2 ? 0.8
                                                                        : 0.1,
                                 0, paramsOfC[i].cookie);
    auto inB = scenarioInput (500, 256), inC = scenarioInput (500, 256);
    b->process (inB.channels, inB.channels, 256, none);
    c->process (inC.channels, inC.channels, 256, eventsForC);
    EXPECT_EQ (inB.left, inC.left);
    EXPECT_EQ (inB.right, inC.right);
}

TEST (ClapHost, SurvivesWhatHostsSend)
{
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    const auto params = plugin->parameters();
    EventList none;

    // Each common rate on one instance re-activated, a zero-length block, then a block larger than
    // announced: no allocation, and the sound of a fresh instance given the same audio in announced pieces.
    const double rates[] { 44100.0, 48000.0, 96000.0 };
    for (const auto rate : rates)
    {
        constexpr int maxFrames = 128, frames = maxFrames * 3 + 5;
        auto pieces = create();
        ASSERT_TRUE (plugin->activate (rate, maxFrames)) << rate;
        ASSERT_TRUE (pieces->activate (rate, maxFrames)) << rate;

        Stereo empty (1);
        plugin->process (empty.channels, empty.channels, 0, none);

        auto whole = scenarioInput (0, frames), split = scenarioInput (0, frames);
        const auto r = guard::whatItDoes (library().entry(), [&] { plugin->process (whole.channels, whole.channels, frames, none); });
        EXPECT_TRUE (guard::realtimeSafe (r)) << rate;
        for (int offset = 0; offset < frames; offset += maxFrames)
        {
            float* channels[2] { split.left.data() + offset, split.right.data() + offset };
            pieces->process (channels, channels, (uint32_t) std::min (maxFrames, frames - offset), none);
        }
        EXPECT_TRUE (clean (whole)) << rate;

        // The first instance has run before; only a fresh one is compared sample for sample.
        if (&rate == &rates[0])
        {
            EXPECT_EQ (whole.left, split.left);
            EXPECT_EQ (whole.right, split.right);
        }
    }

    // Values outside 0..1 and non-finite values, with a sample offset inside the block.
    const double values[] { 5.0, -3.0, 1.0e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
    for (const auto v : values)
    {
        EventList events;
        for (const auto& p : params)
            events.addParameter (p.id, v, 17, p.cookie);
        auto block = scenarioInput (0, 128);
        const auto r = guard::whatItDoes (library().entry(), [&] { plugin->process (block.channels, block.channels, 128, events); });
        // Each parameter tells its listeners under JUCE's two listener locks (the parameter's and the tree's).
        EXPECT_TRUE (guard::realtimeSafe (r, 2 * params.size())) << v;
        EXPECT_TRUE (clean (block)) << v;
    }
}

TEST (ClapHost, GarbageOrTruncatedStateLeavesAWorkingPlugin)
{
    auto source = create();
    ASSERT_NE (source, nullptr);
    const auto saved = source->saveState();
    ASSERT_GT (saved.size(), 16u);

    const std::vector<std::vector<uint8_t>> damaged {
        std::vector<uint8_t> (saved.begin(), saved.begin() + (long) saved.size() / 2),
        std::vector<uint8_t> (saved.begin(), saved.begin() + 3),
        {},
        std::vector<uint8_t> (saved.size(), 0xff),
        std::vector<uint8_t> { 'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e' },
    };
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        auto plugin = create();
        ASSERT_NE (plugin, nullptr);
        plugin->loadState (damaged[i]);
        ASSERT_TRUE (plugin->activate (48000.0, 256));
        EventList none;
        for (int b = 0; b < 8; ++b)
        {
            auto block = scenarioInput (b * 256, 256);
            plugin->process (block.channels, block.channels, 256, none);
            ASSERT_TRUE (clean (block)) << "case " << i;
        }

        // What it saves now loads back to the same bytes.
        const auto again = plugin->saveState();
        auto reloaded = create();
        ASSERT_TRUE (reloaded->loadState (again)) << "case " << i;
        EXPECT_EQ (reloaded->saveState(), again) << "case " << i;
    }
}

#if defined(__linux__)
// While the host plays 64-frame blocks in real time, a user opens the editor in the host's window,
// chooses "Listen and Suggest Headroom" from its menu with the mouse and keyboard and plays a drum loop:
// the plug-in listens on the audio thread without allocating, locking, waiting or touching a page for
// the first time (also in the blocks right after the editor opens and at the first spectrum transform),
// and sends stage, freq and slope, each inside a gesture, as the tool suggests for the same audio; the
// editor's undo button sends the old values back.
TEST (ClapHost, SuggestsHeadroomChosenFromTheEditorsMenu)
{
    userinput::UserInput input;
    if (! input.isAvailable())
        GTEST_SKIP() << "no display with XTEST";
    const auto loop = suggestion::loop();
    std::string error;
    const auto expected = suggestion::suggestedByTool (loop, error);
    ASSERT_TRUE (expected.has_value()) << error;

    auto plugin = create();
    ASSERT_NE (plugin, nullptr);

    // Stage, freq and slope, and their values before.
    const auto* paramsExtension = plugin->extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    std::vector<clap_id> ids;
    std::vector<double> before;
    for (const char* name : { "Stage", "Freq", "Slope" })
        for (const auto& p : plugin->parameters())
            if (std::strcmp (p.name, name) == 0)
            {
                ids.push_back (p.id);
                before.push_back (0.0);
                paramsExtension->get_value (plugin->get(), p.id, &before.back());
            }
    ASSERT_EQ (ids.size(), 3u);

    // Silence until the menu has been used (the plug-in keeps no digital silence), then the loop once,
    // then silence while the user goes on.
    constexpr uint32_t frames = 64;
    ASSERT_TRUE (plugin->activate (suggestion::sampleRate, frames));
    const bool watched = guard::isAvailable() && guard::watchModule (library().entry());
    guard::reset();
    suggestion::LoopFeed feed (loop);
    std::atomic<bool> applied { false };
    EventList none;
    Stereo block (frames);
    guard::PacedAudioThread audio (
        suggestion::sampleRate, (int) frames,
        [&] {
            for (const auto& e : plugin->recordedOutput())
                if (e.type == CLAP_EVENT_PARAM_GESTURE_END && e.param == ids[2])
                    applied = true;
            feed.fill (block.left.data(), block.right.data(), frames);
        },
        [&] { plugin->process (block.channels, block.channels, frames, none); });
    plugin->runMainLoop (300);

    // As hosts do: Xlib's default handler would end the process over harmless errors, such as
    // properties for window-manager atoms that Xvfb without a window manager lacks.
    audio.mark();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    const auto* gui = plugin->extension<clap_plugin_gui> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (gui->is_api_supported (plugin->get(), CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->create (plugin->get(), CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (plugin->get(), &width, &height));

    // The host's window, which the editor goes into.
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 40, 40, width, height, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);
    clap_window window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE (gui->set_parent (plugin->get(), &window));
    ASSERT_TRUE (gui->show (plugin->get()));
    plugin->runMainLoop (1000);

    const auto topLeft = input.screenPositionOf (parent);
    ASSERT_TRUE (topLeft.has_value());
    const userinput::EditorOnScreen onScreen { *topLeft, (int) width, (int) height };
    const userinput::Pump pump = [&] (int ms) { plugin->runMainLoop (ms); };

    EXPECT_TRUE (userinput::chooseSuggestFromMenu (input, onScreen, pump)) << "the header menu did not open";
    feed.play();
    for (int waited = 0; waited < 60000 && ! applied.load(); waited += 100)
        pump (100);
    pump (1000);                         // the undo history takes the change a moment later
    input.click (onScreen.at (285, 16)); // the editor's undo button
    pump (1000);
    const auto timing = audio.stop();
    auto r = guard::report();
    r.watched = watched;
    plugin->deactivate();
    gui->destroy (plugin->get());
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    std::cout << "  " << guard::PacedAudioThread::describe (timing, r.pageFaults) << std::endl;

    EXPECT_TRUE (feed.hasFinished());
    EXPECT_TRUE (guard::realtimeSafe (r));

    // Per parameter: the suggestion as "begin value end", then the undo's value.
    const double plain[] { expected->stage, expected->freq, expected->slope };
    const auto kind = [] (uint16_t type) {
        if (type == CLAP_EVENT_PARAM_VALUE)
            return "value ";
        return type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin " : "end ";
    };
    for (size_t i = 0; i < 3; ++i)
    {
        std::string sequence;
        std::vector<double> values;
        for (const auto& e : plugin->recordedOutput())
            if (e.param == ids[i])
            {
                sequence += kind (e.type);
                if (e.type == CLAP_EVENT_PARAM_VALUE)
                    values.push_back (e.value);
            }
        ASSERT_EQ (sequence.substr (0, 16), "begin value end ") << i;
        // Values travel as 0..1; the plug-in's own text conversion gives the tool's setting in those terms.
        const auto wanted = textToValue (*plugin, ids[i], std::to_string (plain[i]).c_str());
        EXPECT_NEAR (values.front(), wanted, 1.0e-5) << i << ": should be " << plain[i];
        EXPECT_NEAR (values.back(), before[i], 1.0e-6) << i;
    }
}

// Two instances play a pair of microphones on one source in real time, in 64-frame blocks (this host
// gives no transport, so each lays its blocks end to end from the first it keeps); on the second one's
// editor a user chooses "Align To" and the first instance from the menu. Both listen on the audio
// thread without allocating, locking, waiting or touching a page for the first time, and the second
// sends stage, freq and slope, each inside a gesture, as `veerline align` gives them for the same pair.
TEST (ClapHost, AlignsToAnotherInstanceChosenFromTheEditorsMenu)
{
    userinput::UserInput input;
    if (! input.isAvailable())
        GTEST_SKIP() << "no display with XTEST";
    const auto pair = suggestion::pair();
    std::string error;
    const auto expected = suggestion::alignedByTool (pair, error);
    ASSERT_TRUE (expected.has_value()) << error;
    ASSERT_GT (expected->stage, 0.0);

    auto amp = create(), di = create();
    ASSERT_NE (amp, nullptr);
    ASSERT_NE (di, nullptr);
    std::vector<clap_id> ids;
    for (const char* name : { "Stage", "Freq", "Slope" })
        for (const auto& p : di->parameters())
            if (std::strcmp (p.name, name) == 0)
                ids.push_back (p.id);
    ASSERT_EQ (ids.size(), 3u);

    constexpr uint32_t frames = 64;
    ASSERT_TRUE (amp->activate (suggestion::sampleRate, frames));
    ASSERT_TRUE (di->activate (suggestion::sampleRate, frames));
    const bool watched = guard::isAvailable() && guard::watchModule (library().entry());
    guard::reset();
    suggestion::PairFeed feed (pair);
    std::atomic<bool> applied { false };
    EventList none;
    Stereo ampBlock (frames), diBlock (frames);
    guard::PacedAudioThread audio (
        suggestion::sampleRate, (int) frames,
        [&] {
            for (const auto& e : di->recordedOutput())
                if (e.type == CLAP_EVENT_PARAM_GESTURE_END && e.param == ids[2])
                    applied = true;
            float* const ampChannels[] { ampBlock.left.data(), ampBlock.right.data() };
            float* const diChannels[] { diBlock.left.data(), diBlock.right.data() };
            feed.fill (ampChannels, diChannels, frames);
        },
        [&] {
            amp->process (ampBlock.channels, ampBlock.channels, frames, none);
            di->process (diBlock.channels, diBlock.channels, frames, none);
        });
    di->runMainLoop (300);

    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    const auto* gui = di->extension<clap_plugin_gui> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (gui->create (di->get(), CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (di->get(), &width, &height));
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 40, 40, width, height, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);
    clap_window window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE (gui->set_parent (di->get(), &window));
    ASSERT_TRUE (gui->show (di->get()));
    di->runMainLoop (1000);

    const auto topLeft = input.screenPositionOf (parent);
    ASSERT_TRUE (topLeft.has_value());
    const userinput::EditorOnScreen onScreen { *topLeft, (int) width, (int) height };
    const userinput::Pump pump = [&] (int ms) { di->runMainLoop (ms); };
    EXPECT_TRUE (userinput::chooseAlignFromMenu (input, onScreen, pump)) << "the header menu did not open";
    feed.play();
    for (int waited = 0; waited < 60000 && ! applied.load(); waited += 100)
        pump (100);
    const auto timing = audio.stop();
    auto r = guard::report();
    r.watched = watched;
    amp->deactivate();
    di->deactivate();
    gui->destroy (di->get());
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    std::cout << "  " << guard::PacedAudioThread::describe (timing, r.pageFaults) << std::endl;

    EXPECT_TRUE (feed.hasFinished());
    EXPECT_TRUE (guard::realtimeSafe (r));
    const double plain[] { expected->stage, expected->freq, expected->slope };
    for (size_t i = 0; i < 3; ++i)
    {
        double value = -1.0;
        for (const auto& e : di->recordedOutput())
            if (e.param == ids[i] && e.type == CLAP_EVENT_PARAM_VALUE)
                value = e.value;
        EXPECT_NEAR (value, textToValue (*di, ids[i], std::to_string (plain[i]).c_str()), 1.0e-5) << i << ": should be " << plain[i];
    }
    std::cout << "  aligned: " << expected->options << " (sum +" << expected->gainDb << " dB), set through the editor's menu" << std::endl;
}
#endif

} // namespace
