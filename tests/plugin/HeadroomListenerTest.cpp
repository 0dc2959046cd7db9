#include "plugin/SearchedPlugin.h"
#include "plugin/ThisPluginAudioProcessor.h"
#include "support/RealtimeSafe.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>

namespace
{

using State = th::HeadroomListener::State;
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

// Stereo kicks: a decaying 70 Hz tone with a click on top, four a second. Their peaks sit where the
// tone and the click meet, which an all-pass chain pulls apart.
juce::AudioBuffer<float> kicks (double seconds)
{
    juce::AudioBuffer<float> audio (2, (int) (seconds * rate));
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto t = (double) (i % (int) (rate / 4)) / rate;
        const auto x = (float) (0.5 * std::exp (-t * 18.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 70.0 * t)
                                + 0.4 * std::exp (-t * 2000.0));
        audio.setSample (0, i, x);
        audio.setSample (1, i, 0.8f * x);
    }
    return audio;
}

struct Listening : ::testing::Test
{
    Listening()
    {
        p.prepareToPlay (rate, blockSize);
        test::setParameter (p, "stage", 3.0f);
        test::setParameter (p, "freq", 2000.0f);
        test::setParameter (p, "slope", 0.5f);
        before = values();
        flushToTree();
        p.getUndoManager().clearUndoHistory();
        listener().start (rate);
    }

    th::HeadroomListener& listener() { return p.getHeadroomListener(); }

    std::array<float, 3> values() { return { test::getParameter (p, "stage"), test::getParameter (p, "freq"), test::getParameter (p, "slope") }; }

    // Plays on a thread of its own, as a host's audio thread, while this one runs the message loop.
    void play (const juce::AudioBuffer<float>& audio)
    {
        std::atomic<bool> done { false };
        std::thread audioThread ([&] {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            for (int start = 0; start < audio.getNumSamples(); start += blockSize)
            {
                const auto n = juce::jmin (blockSize, audio.getNumSamples() - start);
                block.setSize (2, n, false, false, true);
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, audio, c, start, n);
                p.processBlock (block, midi);
            }
            done = true;
        });
        while (! done)
            step();
        audioThread.join();
    }

    // What the message thread does meanwhile: the listener's timer.
    void step()
    {
        listener().poll();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // The parameter tree takes host values over on its own timer, and with them into the undo history;
    // copying the state does it at once.
    void flushToTree() { p.getValueTreeState().copyState(); }

    // Runs the message loop until the listener has nothing more to do (or two minutes have passed).
    void settle()
    {
        for (int i = 0; i < 12000 && listener().getState() != State::idle; ++i)
            step();
        flushToTree();
    }

    ThisPluginAudioProcessor p;
    std::array<float, 3> before {};
};

TEST_F (Listening, SuggestsWhatTheToolsSearchFindsAsOneUndoableStep)
{
    listener().searchOptions.maxStage = 8; // a shorter search, the same code
    auto audio = kicks (3.0);
    play (audio);
    listener().searchNow();
    play (kicks (0.1)); // not kept: the buffer goes back at this block
    settle();

    // What the tool's search gives for the three seconds that were kept.
    th::SearchedPlugin plugin;
    const auto expected = th::HeadroomSearch::run (audio, rate, listener().searchOptions, plugin);
    const auto& best = expected.ranked.front().setting;
    ASSERT_GT (best.stage, 0);
    ASSERT_GT (expected.gainDb(), 0.3);

    EXPECT_EQ (values(), (std::array<float, 3> { (float) best.stage, best.freq, best.slope }));
    EXPECT_EQ (listener().getStatus(), "Suggested +" + juce::String (expected.gainDb(), 2) + " dB headroom: stage " + juce::String (best.stage) + ", " + my::formatValueText (best.freq) + " Hz, slope " + my::formatValueText (best.slope));

    p.getUndoManager().undo();
    EXPECT_EQ (values(), before);
    EXPECT_FALSE (p.getUndoManager().canUndo());
}

// While listening, the process call takes the buffer on offer, fills it and hands it back without
// allocating, freeing, locking, waiting or touching a page for the first time; the search runs on its
// own thread.
TEST_F (Listening, TheAudioThreadNeitherAllocatesNorLocks)
{
    if (! guard::isAvailable())
        GTEST_SKIP() << "the sanitizers replace the functions the guard counts";
    listener().searchOptions.maxStage = 4;
    const auto audio = kicks (11.0);
    static const int inThisModule = 0;
    ASSERT_TRUE (guard::watchModule (&inThisModule));
    guard::prepareAudioThread();
    guard::reset();

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, audio, c, start, juce::jmin (blockSize, audio.getNumSamples() - start));
        {
            const guard::AudioThreadScope scope;
            p.processBlock (block, midi);
        }
        listener().poll(); // the message thread's part, between blocks and outside the guard
    }
    auto report = guard::report();
    report.watched = true;
    EXPECT_TRUE (guard::realtimeSafe (report));

    settle();
    EXPECT_TRUE (listener().getStatus().startsWith ("Suggested +")) << listener().getStatus();
}

// Every way it can end without a suggestion leaves the parameters and the undo history alone.
TEST_F (Listening, EndsWithoutAChangeOnTooLittleAudioSilenceOrCancel)
{
    listener().cancel();
    const struct
    {
        const char* name;
        double seconds;
        bool silent;
        void (*then) (th::HeadroomListener&);
        const char* statusBefore;
        const char* status;
    } cases[] = {
        { "too little", 1.0, false, [] (th::HeadroomListener& l) { l.searchNow(); }, "Listening for headroom: 1.0 of 10 s",
          "Too little audio (1.0 s, 2 s needed); nothing changed." },
        { "silence is not kept", 12.0, true, [] (th::HeadroomListener& l) { l.cancel(); }, "Listening for headroom: waiting for audio",
          "Cancelled; nothing changed." },
        { "cancelled while listening", 3.0, false, [] (th::HeadroomListener& l) { l.cancel(); }, "Listening for headroom: 3.0 of 10 s",
          "Cancelled; nothing changed." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        listener().start (rate);
        auto audio = kicks (c.seconds);
        if (c.silent)
            audio.clear();
        play (audio);
        step();
        EXPECT_EQ (listener().getState(), State::listening);
        EXPECT_EQ (listener().getStatus(), c.statusBefore);

        c.then (listener());
        play (kicks (0.1)); // the audio side gives its buffer back at its next block
        settle();
        EXPECT_EQ (listener().getStatus(), c.status);
        EXPECT_EQ (values(), before);
        EXPECT_FALSE (p.getUndoManager().canUndo());
    }
}

// A host that bounces or freezes a track calls the plug-in far faster than real time, and one that
// misses a few blocks leaves the buffer short of full: either way, two seconds of silence after the
// sound (counted in samples, not on a clock) end the listening, and what was heard is searched.
TEST_F (Listening, SearchesOnceTheSoundHasEndedAtAnyPace)
{
    listener().searchOptions.maxStage = 4;
    auto audio = kicks (6.0);
    audio.clear ((int) (3.9 * rate), (int) (2.1 * rate)); // 3.9 s of sound, then 2.1 s of silence
    play (audio);                                         // as fast as the thread runs, not paced
    for (int i = 0; i < 100 && listener().getState() == State::listening; ++i)
        step();
    EXPECT_NE (listener().getState(), State::listening);
    settle();
    EXPECT_TRUE (listener().getStatus().startsWith ("Suggested +")) << listener().getStatus();
}

TEST_F (Listening, SilentBlocksDoNotCountAndASearchCanBeCancelled)
{
    auto audio = kicks (8.0);
    audio.clear ((int) rate, (int) (5.0 * rate)); // 1 s, 5 s of silence, 2 s
    play (audio);
    step();
    EXPECT_EQ (listener().getStatus(), "Listening for headroom: 3.0 of 10 s");

    listener().searchNow();
    play (kicks (0.1));
    for (int i = 0; i < 100 && listener().getState() != State::searching; ++i)
        step();
    ASSERT_EQ (listener().getState(), State::searching);
    EXPECT_TRUE (listener().getStatus().startsWith ("Searching for headroom: "));

    listener().cancel();
    settle();
    EXPECT_EQ (listener().getStatus(), "Cancelled; nothing changed.");
    EXPECT_EQ (values(), before);
}

// A sample-rate change while listening: what was heard is searched at the rate it was heard at.
TEST_F (Listening, ARateChangeEndsTheListeningWithWhatWasHeard)
{
    listener().searchOptions.maxStage = 4;
    play (kicks (3.0));
    p.prepareToPlay (48000.0, blockSize);
    step();
    EXPECT_NE (listener().getState(), State::listening);
    settle();
    EXPECT_TRUE (listener().getStatus().startsWith ("Suggested +")) << listener().getStatus();
}

} // namespace
