#include "support/AudioThreadGuard.h"
#include "support/ClickMeter.h"
#include "support/PacedAudioThread.h"
#include "support/RealtimeSafe.h"
#include "support/SineFit.h"
#include "support/SuggestionReference.h"
#include "support/Vst3HostBlob.h"
#include "HostReport.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
 #include "support/UserInput.h"

 #include <X11/Xlib.h>
#endif

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VEERLINE_SANITIZED_HEAP 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VEERLINE_SANITIZED_HEAP 1
#endif
#if VEERLINE_SANITIZED_HEAP
// In every sanitizer's runtime, but GCC ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
 #include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

namespace
{

// The bundle this build made, or another copy (an installed one, an older build) named in the environment.
const juce::String bundle = juce::SystemStats::getEnvironmentVariable ("VEERLINE_VST3_BUNDLE", VEERLINE_VST3_BUNDLE);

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

    // Points the audio-thread guard at the plug-in's module, where the component's vtable lies.
    bool watchWithGuard()
    {
        struct : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            void* component = nullptr;
        } visitor;
        plugin->getExtensions (visitor);
        return visitor.component != nullptr && guard::watchModule (*static_cast<void* const*> (visitor.component));
    }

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
    EXPECT_EQ (d.version, VEERLINE_VERSION);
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
    const auto layout = [] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out) {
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
    EXPECT_NEAR (outEnergy / inEnergy, 1.0, 0.05); // all-pass: the level stays

    // "Active" off through the host: once the change-over has faded, bit-exact bypass.
    h.param (0)->setValueNotifyingHost (0.0f);
    for (int b = 0; b < 8; ++b)
    {
        fillNoise (input, rng);
        buffer.makeCopyOf (input);
        p.processBlock (buffer, midi);
    }
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i));
    p.releaseResources();
}

// The host's bypass (the wrapper's "Bypass", which a JUCE host sets by calling processBlockBypassed) must
// switch without a click either way; once bypassed, the output is the input.
TEST (Host, HostBypassSwitchesWithoutAClick)
{
    constexpr int blockSize = 64;
    Hosted h (48000.0, blockSize);
    ASSERT_NE (h.plugin, nullptr);
    auto& p = *h.plugin;
    ASSERT_NE (p.getBypassParameter(), nullptr);
    const std::pair<int, const char*> setting[] { { 1, "64" }, { 2, "200" }, { 3, "0.5" } };
    for (const auto& [index, text] : setting)
        h.param (index)->setValueNotifyingHost (h.param (index)->getValueForText (text));
    p.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    p.prepareToPlay (48000.0, blockSize);

    bool bypassed = false;
    juce::MidiBuffer midi;
    const auto m = test::measureSwitching (
        48000.0, blockSize,
        [&] (float* left, float* right, int n) {
            float* channels[2] { left, right };
            juce::AudioBuffer<float> buffer (channels, 2, n);
            if (bypassed)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
        },
        [&] (bool on) { bypassed = ! on; });
    p.releaseResources();

    EXPECT_LT (m.offDb, -60.0);
    EXPECT_LT (m.onDb, -60.0);
    EXPECT_TRUE (m.offIsInput);
    std::cout << "Bypass on " << m.offDb << " dB, off " << m.onDb << " dB\n";
}

// The chain's own noise through the bundle, at the corner where the poles crowd z = 1 most: 64 stages,
// slope 1, Freq 20 Hz at 192 kHz. What is left of a sine after fitting it stays below -120 dB.
TEST (Host, AddsNoNoiseToASineThroughTheBundle)
{
    constexpr double rate = 192000.0, tone = 997.0;
    constexpr int block = 512, fade = (int) rate / 2, settle = (int) rate / 4, measured = (int) rate / 2;
    Hosted h (rate, block);
    ASSERT_NE (h.plugin, nullptr);
    auto& p = *h.plugin;
    for (const auto& [index, text] : { std::pair { 1, "64" }, std::pair { 2, "20" }, std::pair { 3, "1" } })
        h.param (index)->setValueNotifyingHost (h.param (index)->getValueForText (text));
    p.setPlayConfigDetails (2, 2, rate, block);
    p.prepareToPlay (rate, block);

    auto signal = test::fadedSine (tone, rate, fade + settle + measured, fade, 0.5f);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b) // past the 10 ms ramps, on silence
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
    for (size_t start = 0; start < signal.size(); start += block)
    {
        const auto n = (int) std::min ((size_t) block, signal.size() - start);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal.data() + start, n);
        p.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (1), n, signal.begin() + (long) start);
    }
    p.releaseResources();
    EXPECT_LE (test::residueAfterSineFit (signal.data(), tone, rate, fade + settle, measured), -120.0);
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
        std::thread automation ([&h, &stop] {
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

        p.prepareToPlay (96000.0, 512); // a new rate without releaseResources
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

// Plays the plug-in the way a host does, with every allocation, free, lock, wait and page fault on the audio thread
// counted inside the plug-in's process call: blocks of 1 to 4096 frames at 48 and then 96 kHz, "active"
// toggled, the editor opened and closed and the project's state restored from the message thread, and,
// when `automate`, all five parameters automated (jumps and ramps) from the audio and message threads.
guard::Report playGuarded (Hosted& h, bool automate, int64_t& blocks)
{
    auto& p = *h.plugin;
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const bool withEditor = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
#if JUCE_LINUX
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
#endif

    std::atomic<int64_t> played { 0 };
    guard::reset();

    for (const double rate : { 48000.0, 96000.0 })
    {
        p.setPlayConfigDetails (2, 2, rate, 4096);
        p.prepareToPlay (rate, 4096);

        std::atomic<bool> stop { false };
        std::thread audio ([&] {
            guard::prepareAudioThread();
            juce::AudioBuffer<float> buffer (2, 4096);
            juce::MidiBuffer midi;
            std::mt19937 rng (7);
            const int sizes[] = { 1, 7, 64, 256, 511, 4096, 32 };
            for (int b = 0; ! stop.load(); ++b)
            {
                // Between blocks: a jump every 16 blocks, else a ramp; "active" (index 0) only jumps.
                const auto index = b % 5;
                const auto value = b % 16 == 0 ? (float) (rng() % 2) : 0.5f + 0.4f * std::sin ((float) b * 0.05f);
                if (automate && (index != 0 || b % 16 == 0))
                    h.param (index)->setValueNotifyingHost (value);

                buffer.setSize (2, sizes[(size_t) b % std::size (sizes)], false, false, true);
                fillNoise (buffer, rng);
                {
                    const guard::AudioThreadScope scope;
                    p.processBlock (buffer, midi);
                }
                ++played;
            }
        });

        std::mt19937 rng (13);
        for (int round = 0; round < 4; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (withEditor ? p.createEditorIfNeeded() : nullptr);
            for (int step = 0; step < 40; ++step)
            {
                if (automate)
                    h.param ((int) (rng() % 5))->setValueNotifyingHost ((float) (rng() % 1000) / 999.0f);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            }
            if (editor != nullptr)
            {
                p.editorBeingDeleted (editor.get());
                editor.reset();
            }
            p.setStateInformation (saved.getData(), (int) saved.getSize());
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }

        stop = true;
        audio.join();
        p.releaseResources();
    }

    blocks = played.load();
    const auto r = guard::report();
    std::cout << "  " << blocks << " blocks: " << r.allocations << " allocations (" << r.loaderAllocations
              << " for thread-locals), " << r.frees << " frees, " << r.waits << " condition-variable calls, "
              << r.mutexCalls << " mutex calls on " << r.mutexes.size() << " mutex(es), " << r.pageFaults << " page faults in "
              << r.scopesWithPageFaults << " blocks (first: block " << r.firstScopeWithPageFaults << ")" << std::endl;
    for (const auto& caller : r.callers)
        std::cout << "    " << caller << std::endl;
    return r;
}

TEST (Host, AudioThreadNeitherAllocatesNorLocks)
{
    if (! guard::isAvailable())
        GTEST_SKIP() << "the sanitizers replace the functions the guard counts";

    Hosted h (48000.0, 4096);
    ASSERT_NE (h.plugin, nullptr);
    ASSERT_TRUE (h.watchWithGuard());

    // The guard must see what the plug-in's own code allocates, also when the plug-in carries its own
    // C++ runtime (its operator new then calls our malloc): saving state allocates and frees.
    guard::reset();
    {
        const guard::AudioThreadScope scope;
        juce::MemoryBlock state;
        h.plugin->getStateInformation (state);
    }
    const auto control = guard::report();
    std::cout << "  saving state: " << control.allocations << " allocations, " << control.frees << " frees seen" << std::endl;
    ASSERT_GT (control.allocations, 0) << "the guard is blind to the plug-in's allocations";
    ASSERT_GT (control.frees, 0) << "the guard is blind to the plug-in's frees";

    // Without automation the only lock is JUCE's callback lock, held around every block (uncontended
    // while playing): one lock and one unlock of one mutex per block.
    int64_t blocks = 0;
    auto r = playGuarded (h, false, blocks);
    EXPECT_GT (blocks, 1000);
    EXPECT_EQ (r.allocations, r.loaderAllocations);
    EXPECT_EQ (r.frees, 0);
    EXPECT_EQ (r.waits, 0);
    EXPECT_LE (r.mutexes.size(), 1u);
    EXPECT_EQ (r.mutexCalls, 2 * blocks);
    EXPECT_EQ (r.pageFaults, 0);

    // Automation: JUCE tells each parameter's listeners (the wrapper, the tree, the editor's
    // attachments) under that parameter's listener locks, two per parameter; nothing may allocate,
    // free or wait. The dynamic loader gives JUCE's thread-local flag its memory once per new thread.
    r = playGuarded (h, true, blocks);
    EXPECT_GT (blocks, 1000);
    EXPECT_LE (r.loaderAllocations, 2);
    EXPECT_EQ (r.allocations, r.loaderAllocations);
    EXPECT_EQ (r.frees, 0);
    EXPECT_EQ (r.waits, 0);
    EXPECT_EQ (r.pageFaults, 0);
    EXPECT_LE (r.mutexes.size(), 1u + 2u * 5u);
}

// Damaged projects as hosts hand them over, from tests/host/fixtures (or a copy named by
// VEERLINE_HOST_FIXTURES, where the host runs without the source tree).
juce::MemoryBlock fixture (const char* name)
{
    juce::MemoryBlock bytes;
    const juce::File folder (juce::SystemStats::getEnvironmentVariable ("VEERLINE_HOST_FIXTURES", VEERLINE_HOST_FIXTURES));
    EXPECT_TRUE (folder.getChildFile (name).loadFileAsData (bytes)) << name;
    return bytes;
}

void loadTimed (Hosted& h, const juce::MemoryBlock& blob)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    h.plugin->setStateInformation (blob.getData(), (int) blob.getSize());
    std::cout << "  loaded " << blob.getSize() << " bytes in " << juce::Time::getMillisecondCounterHiRes() - start
              << " ms" << std::endl;
}

// One block of noise through the plug-in comes out finite and within bounds.
::testing::AssertionResult playsOneCleanBlock (Hosted& h, unsigned seed)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    std::mt19937 rng (seed);
    h.plugin->prepareToPlay (44100.0, 512);
    fillNoise (buffer, rng);
    h.plugin->processBlock (buffer, midi);
    return clean (buffer);
}

// A damaged size in the wrapper's trailer used to point the reader far outside the data (a crash). The
// trailer is now read as absent, so the tree in front of it (here the default state) still loads.
TEST (Host, DamagedTrailerInSavedStateIsReadAsNoPrivateData)
{
    Hosted h;
    ASSERT_NE (h.plugin, nullptr);
    h.param (2)->setValueNotifyingHost (0.9f);
    loadTimed (h, fixture ("damaged-trailer-host-state.bin"));
    EXPECT_EQ (h.param (2)->getCurrentValueAsText(), "1.00k Hz");

    EXPECT_TRUE (playsOneCleanBlock (h, 17));
}

// A raw component state whose tree claims 2^31 - 1 properties in 16 bytes, wrapped as a JUCE host stores
// it. It used to spin for a minute and then reset every parameter; now it changes nothing.
TEST (Host, ImpossibleCountInSavedStateChangesNothing)
{
    const auto blob = test::asHostStoresIt (fixture ("huge-count-component-state.bin"));

    Hosted h;
    ASSERT_NE (h.plugin, nullptr);
    for (int i = 1; i < 5; ++i)
        h.param (i)->setValueNotifyingHost (0.2f);
    std::vector<juce::String> before;
    for (int i = 0; i < 5; ++i)
        before.push_back (h.param (i)->getCurrentValueAsText());

    loadTimed (h, blob);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (h.param (i)->getCurrentValueAsText(), before[(size_t) i]) << i;
}

// Raw component states found by the fuzz smoke, each wrapper data setting one property twice. JUCE
// compares the old value with the new one, and both comparisons were undefined (the sanitizer build
// aborted): a NaN number turned into text through an int conversion, and two empty binary values went
// to memcmp without a pointer. Reading was undefined too for an array whose element count is the most
// negative int, written either way a count can be. They now load and the plug-in plays on clean.
TEST (Host, DamagedWrapperDataLoadsWithoutHarm)
{
    for (const auto* name : { "nan-array-component-state.bin", "empty-binary-twice-component-state.bin",
                              "negative-count-component-state.bin" })
    {
        SCOPED_TRACE (name);
        const auto blob = test::asHostStoresIt (fixture (name));

        Hosted h;
        ASSERT_NE (h.plugin, nullptr);
        loadTimed (h, blob);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE (std::isfinite (h.param (i)->getValue())) << i;

        EXPECT_TRUE (playsOneCleanBlock (h, 5));
    }
}

} // namespace

namespace
{

// Bytes currently allocated on the heap by this process (host and plug-in alike), or -1 where that
// cannot be read.
int64_t liveHeapBytes()
{
#if VEERLINE_SANITIZED_HEAP
    return (int64_t) __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
    return (int64_t) mallinfo2().uordblks;
#elif defined(__GLIBC__)
    return (int64_t) (unsigned int) mallinfo().uordblks; // before glibc 2.33 (the release's Debian 11 root)
#else
    return -1;
#endif
}

// Hosts open and close editors all session long and make and drop instances with every project: none
// of that may leave memory behind (the sanitizer build also reports any leak at exit).
TEST (Host, InstancesAndEditorsLeaveNoLiveAllocations)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";
#if JUCE_LINUX
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
#endif

    const auto cycle = [] {
        for (int i = 0; i < 10; ++i)
            Hosted discarded;

        Hosted h;
        ASSERT_NE (h.plugin, nullptr);
        for (int i = 0; i < 50; ++i)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (h.plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            h.plugin->editorBeingDeleted (editor.get());
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    };

    // Caches fill while the first editors open: the live heap grows by about 160 KB over the first
    // 2000 or so, at a pace that varies from run to run, and then stays flat (seen over 3000; after
    // 1500 it still grew by up to 19 KB in some runs). Fill them first; a leak keeps growing after that.
    for (int round = 0; round < 50; ++round)
        cycle();

    std::vector<int64_t> live { liveHeapBytes() };
    if (live.front() < 0)
        GTEST_SKIP() << "no heap statistics on this platform";

    for (int round = 0; round < 10; ++round) // 110 instances and 500 editors
    {
        cycle();
        live.push_back (liveHeapBytes());
    }

    std::cout << "  live heap before and after each round of 11 instances and 50 editors:";
    for (const auto bytes : live)
        std::cout << " " << bytes;
    std::cout << std::endl;

    // What one editor holds, to show the limit would catch a single leaked one.
    Hosted h;
    ASSERT_NE (h.plugin, nullptr);
    const auto withoutEditor = liveHeapBytes();
    std::unique_ptr<juce::AudioProcessorEditor> editor (h.plugin->createEditorIfNeeded());
    const auto editorBytes = liveHeapBytes() - withoutEditor;
    h.plugin->editorBeingDeleted (editor.get());
    editor.reset();

    const auto growth = live.back() - live.front();
    std::cout << "  grew " << growth << " bytes over 110 instances and 500 editors; one editor holds "
              << editorBytes << std::endl;
#if VEERLINE_SANITIZED_HEAP
    // With a sanitizer's runtime, glibc keeps the exit-handler blocks of every load of the module
    // (about 6.7 KB a load, all of the growth in AddressSanitizer's heap profile), so the figure grows
    // with each reload. A leak here fails the AddressSanitizer run at exit instead (LeakSanitizer).
    GTEST_SKIP() << "live-heap growth is compared in builds without the sanitizer";
#else
    EXPECT_LT (growth, 16 * 1024); // less than 32 bytes per editor
    EXPECT_LT (growth, editorBytes);
#endif
}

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

#if JUCE_LINUX
// What a host sees of the parameters the plug-in sets itself: each change, and the gestures around it.
struct ParameterLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { add (index, "value", value); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add (index, "begin"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add (index, "end"); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void add (int index, const char* what, float value = 0.0f)
    {
        const std::scoped_lock lock (mutex);
        events.push_back ({ index, what, value });
    }

    struct Event
    {
        int index;
        std::string what;
        float value;
    };

    // The parameter's changes as "begin value end", and its last value.
    std::pair<std::string, float> of (int index)
    {
        const std::scoped_lock lock (mutex);
        std::string sequence;
        float last = -1.0f;
        for (const auto& e : events)
            if (e.index == index)
            {
                sequence += (sequence.empty() ? "" : " ") + e.what;
                if (e.what == "value")
                    last = e.value;
            }
        return { sequence, last };
    }

    std::mutex mutex;
    std::vector<Event> events;
};

// While a host plays 64-frame blocks in real time, a user opens the editor, chooses "Listen and Suggest
// Headroom" from its menu with the mouse and keyboard and plays a drum loop: the plug-in listens on the
// audio thread without allocating, locking, waiting or touching a page for the first time (also in the
// blocks right after the editor opens and at the first spectrum transform), searches, and sets stage,
// freq and slope as the tool suggests for the same audio, each as one gesture the host records; the
// editor's undo button takes it back.
TEST (Host, SuggestsHeadroomChosenFromTheEditorsMenu)
{
    userinput::UserInput input;
    if (! input.isAvailable())
        GTEST_SKIP() << "no display with XTEST";

    const auto loop = suggestion::loop();
    std::string error;
    const auto expected = suggestion::suggestedByTool (loop, error);
    ASSERT_TRUE (expected.has_value()) << error;

    constexpr int block = 64;
    Hosted h (suggestion::sampleRate, block);
    ASSERT_NE (h.plugin, nullptr);
    const bool guarded = guard::isAvailable() && h.watchWithGuard();
    EXPECT_TRUE (guarded || ! guard::isAvailable());
    const std::array<float, 3> before { h.param (1)->getValue(), h.param (2)->getValue(), h.param (3)->getValue() };
    ParameterLog log;
    h.plugin->addListener (&log);

    // Silence until the menu has been used (the plug-in keeps no digital silence), then the loop once.
    suggestion::LoopFeed feed (loop);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    guard::reset();
    h.plugin->prepareToPlay (suggestion::sampleRate, block);
    guard::PacedAudioThread audio (
        suggestion::sampleRate, block, [&] { feed.fill (buffer.getWritePointer (0), buffer.getWritePointer (1), block); },
        [&] { h.plugin->processBlock (buffer, midi); });
    const userinput::Pump pump = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };
    pump (300);

    audio.mark();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    std::unique_ptr<juce::AudioProcessorEditor> editor (h.plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    juce::DocumentWindow window ("qrv Veerline", juce::Colours::black, 0);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
    pump (1000);

    const auto bounds = editor->getScreenBounds();
    const userinput::EditorOnScreen onScreen { { bounds.getX(), bounds.getY() }, bounds.getWidth(), bounds.getHeight() };
    EXPECT_TRUE (userinput::chooseSuggestFromMenu (input, onScreen, pump)) << "the header menu did not open";
    feed.play();

    // Found, set and told to the host: the last of the three gestures has ended.
    for (int waited = 0; waited < 60000 && log.of (3).first.find ("end") == std::string::npos; waited += 100)
        pump (100);
    const auto timing = audio.stop();
    auto r = guard::report();
    r.watched = guarded;
    h.plugin->releaseResources();
    std::cout << "  " << guard::PacedAudioThread::describe (timing, r.pageFaults) << std::endl;

    EXPECT_TRUE (feed.hasFinished());
    EXPECT_TRUE (guard::realtimeSafe (r, 1)); // JUCE's callback lock, uncontended
    const double plain[] { expected->stage, expected->freq, expected->slope };
    for (int i = 1; i <= 3; ++i)
    {
        const auto [sequence, value] = log.of (i);
        EXPECT_EQ (sequence, "begin value end") << h.param (i)->getName (64);
        const auto wanted = h.param (i)->getValueForText (juce::String (plain[i - 1], 6));
        EXPECT_NEAR (value, wanted, 1.0e-5) << h.param (i)->getName (64) << " should be " << plain[i - 1];
        EXPECT_NEAR (h.param (i)->getValue(), wanted, 1.0e-5);
    }
    std::cout << "  suggested stage " << expected->stage << ", " << expected->freq << " Hz, slope " << expected->slope
              << " (" << expected->gainDb << " dB of headroom) set through the editor's menu" << std::endl;

    // The editor's undo button (the left half of the pair beside the menu) takes the suggestion back.
    pump (1000);
    input.click (onScreen.at (285, 16));
    pump (500);
    for (int i = 1; i <= 3; ++i)
        EXPECT_FLOAT_EQ (h.param (i)->getValue(), before[(size_t) i - 1]) << h.param (i)->getName (64);

    h.plugin->removeListener (&log);
    window.clearContentComponent();
    h.plugin->editorBeingDeleted (editor.get());
    editor.reset();
    pump (200);
}

// A host's transport, running: each block's position on the timeline, the same for every track.
struct Transport final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (time.load());
        info.setIsPlaying (true);
        return info;
    }
    std::atomic<juce::int64> time { 0 };
};

// Two instances on two tracks, named by the host ("Bass Amp", "Bass DI"), play a pair of microphones on
// one source in real time, in 64-frame blocks; on the DI's editor a user chooses "Align To" and the
// amp's instance from the menu with the mouse and keyboard. Both listen on the audio thread without
// allocating, locking, waiting or touching a page for the first time, and the DI's instance ends on the
// setting `veerline align` gives for the same pair.
TEST (Host, AlignsToAnotherInstanceChosenFromTheEditorsMenu)
{
    userinput::UserInput input;
    if (! input.isAvailable())
        GTEST_SKIP() << "no display with XTEST";

    const auto pair = suggestion::pair();
    std::string error;
    const auto expected = suggestion::alignedByTool (pair, error);
    ASSERT_TRUE (expected.has_value()) << error;
    ASSERT_GT (expected->stage, 0.0);

    constexpr int block = 64;
    Hosted amp (suggestion::sampleRate, block), di (suggestion::sampleRate, block);
    ASSERT_NE (amp.plugin, nullptr);
    ASSERT_NE (di.plugin, nullptr);
    amp.plugin->updateTrackProperties ({ juce::String ("Bass Amp"), {} });
    di.plugin->updateTrackProperties ({ juce::String ("Bass DI"), {} });
    const bool guarded = guard::isAvailable() && di.watchWithGuard();
    ParameterLog log;
    di.plugin->addListener (&log);

    Transport transport;
    amp.plugin->setPlayHead (&transport);
    di.plugin->setPlayHead (&transport);
    suggestion::PairFeed feed (pair);
    juce::AudioBuffer<float> ampBlock (2, block), diBlock (2, block);
    juce::MidiBuffer midi;
    guard::reset();
    amp.plugin->prepareToPlay (suggestion::sampleRate, block);
    di.plugin->prepareToPlay (suggestion::sampleRate, block);
    guard::PacedAudioThread audio (
        suggestion::sampleRate, block, [&] { feed.fill (ampBlock.getArrayOfWritePointers(), diBlock.getArrayOfWritePointers(), block); },
        [&] {
            amp.plugin->processBlock (ampBlock, midi);
            di.plugin->processBlock (diBlock, midi);
            transport.time += block;
        });
    const userinput::Pump pump = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };
    pump (300);

    audio.mark();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    std::unique_ptr<juce::AudioProcessorEditor> editor (di.plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    juce::DocumentWindow window ("qrv Veerline", juce::Colours::black, 0);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
    pump (1000);

    const auto bounds = editor->getScreenBounds();
    const userinput::EditorOnScreen onScreen { { bounds.getX(), bounds.getY() }, bounds.getWidth(), bounds.getHeight() };
    EXPECT_TRUE (userinput::chooseAlignFromMenu (input, onScreen, pump)) << "the header menu did not open";
    feed.play();

    for (int waited = 0; waited < 60000 && log.of (3).first.find ("end") == std::string::npos; waited += 100)
        pump (100);
    const auto timing = audio.stop();
    auto r = guard::report();
    r.watched = guarded;
    amp.plugin->releaseResources();
    di.plugin->releaseResources();
    std::cout << "  " << guard::PacedAudioThread::describe (timing, r.pageFaults) << std::endl;

    EXPECT_TRUE (feed.hasFinished());
    EXPECT_TRUE (guard::realtimeSafe (r, 2)); // JUCE's callback lock, uncontended, once per instance
    const double plain[] { expected->stage, expected->freq, expected->slope };
    for (int i = 1; i <= 3; ++i)
    {
        const auto wanted = di.param (i)->getValueForText (juce::String (plain[i - 1], 6));
        EXPECT_NEAR (di.param (i)->getValue(), wanted, 1.0e-5) << di.param (i)->getName (64) << " should be " << plain[i - 1];
    }
    std::cout << "  aligned: " << expected->options << " (sum +" << expected->gainDb << " dB), set through the editor's menu" << std::endl;

    di.plugin->removeListener (&log);
    window.clearContentComponent();
    di.plugin->editorBeingDeleted (editor.get());
    editor.reset();
    pump (200);
}
#endif

} // namespace
