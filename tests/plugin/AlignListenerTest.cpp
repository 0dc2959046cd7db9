#include "plugin/SearchedPlugin.h"
#include "plugin/ThisPluginAudioProcessor.h"
#include "support/RealtimeSafe.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{

using State = th::AlignListener::State;
constexpr double rate = 44100.0;

// Kicks and a bass note, as one microphone hears them; the other hears them through a few stages.
juce::AudioBuffer<float> drums (double seconds)
{
    juce::AudioBuffer<float> audio (2, (int) (seconds * rate));
    juce::Random random (7);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto t = (double) (i % (int) (rate / 2)) / rate;
        const auto x = 0.5 * std::exp (-t * 12.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t)
            + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / rate) + 0.02 * (random.nextDouble() - 0.5);
        audio.setSample (0, i, (float) x);
        audio.setSample (1, i, (float) (0.9 * x));
    }
    return audio;
}

juce::AudioBuffer<float> throughStages (const juce::AudioBuffer<float>& audio)
{
    auto out = audio;
    th::SearchedPlugin plugin;
    plugin.render (out, rate, { 2, 140.0f, 0.3f });
    return out;
}

// A host's clock: the position of each block's first sample, and whether the transport runs.
struct Clock final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! givesPosition)
            return {};
        PositionInfo info;
        info.setTimeInSamples (time);
        info.setIsPlaying (playing);
        return info;
    }
    bool givesPosition = true, playing = true;
    juce::int64 time = 0;
};

// One instance on a track of its own, fed by a thread of its own.
struct Track
{
    explicit Track (int block) : blockSize (block)
    {
        p.setPlayHead (&clock);
        p.prepareToPlay (rate, blockSize);
    }

    std::array<float, 3> values() { return { test::getParameter (p, "stage"), test::getParameter (p, "freq"), test::getParameter (p, "slope") }; }

    // Samples [from, to) of the audio, at those positions on the timeline unless told otherwise.
    std::thread play (const juce::AudioBuffer<float>& audio, int from, int to, juce::int64 at = -1)
    {
        return std::thread ([this, &audio, from, to, at] {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            for (int start = from; start < to; start += blockSize)
            {
                const auto n = juce::jmin (blockSize, to - start);
                block.setSize (2, n, false, false, true);
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, audio, c, start, n);
                clock.time = at < 0 ? start : at + (start - from);
                p.processBlock (block, midi);
            }
        });
    }

    int blockSize;
    Clock clock;
    ThisPluginAudioProcessor p;
};

struct Aligning : ::testing::Test
{
    Aligning()
    {
        target.p.getUndoManager().clearUndoHistory();
        before = target.values();
        aligner().searchOptions.maxStage = 8; // a shorter search, the same code
        peerName = th::InstanceRegistry::get().nameOf (reference->p.getInstanceId());
    }

    th::AlignListener& aligner() { return target.p.getAlignListener(); }

    void settle()
    {
        for (int i = 0; i < 12000 && aligner().getState() != State::idle; ++i)
        {
            aligner().poll();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        target.p.getValueTreeState().copyState();
    }

    // Plays a little more on both: each side hands its buffer back at its next block.
    void nudge()
    {
        const auto more = drums (0.1);
        auto a = target.play (more, 0, more.getNumSamples(), 1 << 30), b = reference->play (more, 0, more.getNumSamples(), 1 << 30);
        a.join();
        b.join();
    }

    Track target { 512 };
    std::unique_ptr<Track> reference = std::make_unique<Track> (300);
    std::array<float, 3> before {};
    juce::String peerName;
};

// The two tracks play on threads of their own with blocks of different lengths, and the alignment
// starts part-way through, so each instance keeps its first block at a different place: lined up on
// the timeline, the pair is the same stretch of both, and the setting is what the tool's search finds
// for it, set as one undoable step.
TEST_F (Aligning, LinesUpTheTracksOnTheTimelineAndSetsWhatTheToolsSearchFinds)
{
    const auto heardByTarget = drums (5.0);
    const auto heardByReference = throughStages (heardByTarget);

    const auto warmUp = (int) rate; // both play a second first: the target stops at 44032, the reference at 44100
    auto a = target.play (heardByTarget, 0, warmUp - warmUp % 512), b = reference->play (heardByReference, 0, warmUp);
    a.join();
    b.join();
    aligner().start (reference->p.getInstanceId(), rate);
    EXPECT_EQ (aligner().getStatus(), "Listening beside " + peerName + ": waiting for audio on both tracks");

    const auto n = heardByTarget.getNumSamples();
    a = target.play (heardByTarget, warmUp - warmUp % 512, n);
    b = reference->play (heardByReference, warmUp, n);
    a.join();
    b.join();
    aligner().poll();
    EXPECT_TRUE (aligner().getStatus().startsWith ("Listening beside " + peerName + ": 4.0 of 10 s")) << aligner().getStatus();
    aligner().searchNow();
    nudge();
    settle();

    const auto from = warmUp, length = n - warmUp;
    const juce::AudioBuffer<float> ref (const_cast<float* const*> (heardByReference.getArrayOfReadPointers()), 2, from, length);
    const juce::AudioBuffer<float> tgt (const_cast<float* const*> (heardByTarget.getArrayOfReadPointers()), 2, from, length);
    th::SearchedPlugin plugin;
    const auto expected = th::AlignSearch::run (ref, tgt, rate, aligner().searchOptions, plugin);
    const auto& best = expected.best();
    ASSERT_GT (best.setting.stage, 0);
    ASSERT_GT (best.correlation, 0.9);

    // As the parameters hold them, through their normalised ranges.
    const auto values = target.values();
    EXPECT_EQ (values[0], (float) best.setting.stage);
    EXPECT_NEAR (values[1], best.setting.freq, 1.0e-4f * best.setting.freq);
    EXPECT_NEAR (values[2], best.setting.slope, 1.0e-5f);
    EXPECT_EQ (aligner().getStatus(), "Aligned to " + peerName + ": sum +" + juce::String (best.sumGainDb, 1) + " dB, correlation " + juce::String (expected.correlationBefore, 2) + " -> " + juce::String (best.correlation, 2));
    target.p.getUndoManager().undo();
    EXPECT_EQ (target.values(), before);
}

// Every way it can end without an alignment leaves the parameters and the undo history alone, and
// the other instance free to align again.
TEST_F (Aligning, EndsWithoutAChangeWhenItCannotAlign)
{
    const auto audio = drums (3.0);
    juce::AudioBuffer<float> silence (2, audio.getNumSamples());
    silence.clear();

    struct Case
    {
        const char* name;
        std::function<void()> play;
        std::function<void()> then;
        juce::String status;
    };
    const Case cases[] = {
        { "cancelled", [&] { target.play (audio, 0, audio.getNumSamples()).join(); }, [&] { aligner().cancel(); }, "Cancelled; nothing changed." },
        { "the other track silent",
          [&] {
              auto a = target.play (audio, 0, audio.getNumSamples()), b = reference->play (silence, 0, silence.getNumSamples());
              a.join();
              b.join();
              aligner().poll();
          },
          [&] { aligner().searchNow(); }, "Too little audio on both tracks at once (0.0 s, 2 s needed); nothing changed." },
        { "the transport stopped",
          [&] {
              target.clock.playing = reference->clock.playing = false;
              auto a = target.play (audio, 0, audio.getNumSamples()), b = reference->play (audio, 0, audio.getNumSamples());
              a.join();
              b.join();
              target.clock.playing = reference->clock.playing = true;
          },
          [&] { aligner().searchNow(); }, "Too little audio on both tracks at once (0.0 s, 2 s needed); nothing changed." },
        { "no overlap on the timeline",
          [&] {
              auto a = target.play (audio, 0, audio.getNumSamples(), 0), b = reference->play (audio, 0, audio.getNumSamples(), 10 * (juce::int64) rate);
              a.join();
              b.join();
          },
          [&] { aligner().searchNow(); }, "Too little audio on both tracks at once (0.0 s, 2 s needed); nothing changed." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        aligner().start (reference->p.getInstanceId(), rate);
        ASSERT_EQ (aligner().getState(), State::listening) << aligner().getStatus();
        c.play();
        c.then();
        nudge();
        settle();
        EXPECT_EQ (aligner().getStatus(), c.status);
        EXPECT_EQ (target.values(), before);
        EXPECT_FALSE (target.p.getUndoManager().canUndo());
    }

    // The other instance removed while listening: the alignment ends, and nothing of it is touched.
    aligner().start (reference->p.getInstanceId(), rate);
    ASSERT_EQ (aligner().getState(), State::listening);
    target.play (audio, 0, audio.getNumSamples()).join();
    const auto removed = reference->p.getInstanceId();
    reference.reset();
    settle();
    EXPECT_EQ (aligner().getStatus(), peerName + " was removed while listening; nothing changed.");
    EXPECT_EQ (target.values(), before);
    for (const auto& other : th::InstanceRegistry::get().others (target.p.getInstanceId()))
        EXPECT_NE (other.id, removed);
}

// A host looping a three-second stretch: each pass writes over the last, and the listening ends
// once ten seconds have been heard, with the loop aligned.
TEST_F (Aligning, ALoopedStretchIsHeardAsOnePassage)
{
    const auto heardByTarget = drums (3.0);
    const auto heardByReference = throughStages (heardByTarget);
    aligner().start (reference->p.getInstanceId(), rate);
    for (int pass = 0; pass < 4 && aligner().getState() == State::listening; ++pass)
    {
        auto a = target.play (heardByTarget, 0, heardByTarget.getNumSamples()), b = reference->play (heardByReference, 0, heardByReference.getNumSamples());
        a.join();
        b.join();
        aligner().poll();
    }
    EXPECT_NE (aligner().getState(), State::listening);
    settle();
    EXPECT_TRUE (aligner().getStatus().startsWith ("Aligned to " + peerName + ": sum +")) << aligner().getStatus();
}

// Two seconds without sound after the tracks played (in samples, whatever the pace) end the listening
// on both, and what they played together is aligned.
TEST_F (Aligning, AlignsOnceTheSoundHasEnded)
{
    auto heardByTarget = drums (6.0);
    heardByTarget.clear ((int) (3.5 * rate), (int) (2.5 * rate));
    const auto heardByReference = throughStages (heardByTarget);
    aligner().start (reference->p.getInstanceId(), rate);
    auto a = target.play (heardByTarget, 0, heardByTarget.getNumSamples()), b = reference->play (heardByReference, 0, heardByReference.getNumSamples());
    a.join();
    b.join();
    aligner().poll();
    aligner().poll();
    EXPECT_NE (aligner().getState(), State::listening);
    settle();
    EXPECT_TRUE (aligner().getStatus().startsWith ("Aligned to " + peerName + ": sum +")) << aligner().getStatus();
}

// Listening on both sides: neither audio thread allocates, frees, locks, waits or touches a page for
// the first time.
TEST_F (Aligning, TheAudioThreadsNeitherAllocateNorLock)
{
    if (! guard::isAvailable())
        GTEST_SKIP() << "the sanitizers replace the functions the guard counts";
    const auto audio = drums (11.0);
    static const int inThisModule = 0;
    ASSERT_TRUE (guard::watchModule (&inThisModule));
    guard::prepareAudioThread();
    aligner().start (reference->p.getInstanceId(), rate);
    guard::reset();

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int start = 0; start + 512 <= audio.getNumSamples(); start += 512)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, audio, c, start, 512);
        target.clock.time = reference->clock.time = start;
        for (auto* p : { &target.p, &reference->p })
        {
            const guard::AudioThreadScope scope;
            p->processBlock (block, midi);
        }
        aligner().poll(); // the message thread's part, between blocks and outside the guard
    }
    auto report = guard::report();
    report.watched = true;
    EXPECT_TRUE (guard::realtimeSafe (report));
    settle();
    EXPECT_TRUE (aligner().getStatus().startsWith ("No setting sums better") || aligner().getStatus().startsWith ("Aligned to"))
        << aligner().getStatus();
}

} // namespace
