#include "CliFixtures.h"
#include "analysis/GroupDelayBound.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace
{
double energy (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, double bGain)
{
    double sum = 0.0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto x = (double) a.getSample (c, i) + bGain * b.getSample (c, i);
            sum += x * x;
        }
    return sum;
}

nlohmann::json align (const juce::StringArray& args)
{
    juce::StringArray all { "align" };
    all.addArray (args);
    all.add ("--json");
    const auto run = test::veerline (all);
    EXPECT_EQ (run.status, 0) << run.err;
    return run.status == 0 ? nlohmann::json::parse (run.out) : nlohmann::json();
}

constexpr double twoPi = juce::MathConstants<double>::twoPi;
} // namespace

// Recorded speech (alsa-utils, as for suggest) as the target, and the same speech through a few
// stages as the reference, as a second microphone's phase might have it: the search must find a
// setting that makes the two sum almost as one, and what it reports must be what its rendered file
// shows against the reference. Typing the printed setting into `render` gives that same file.
TEST (Align, FindsTheTurnBetweenTwoTakesAndReportsWhatTheRenderShows)
{
    const juce::File speech ("/usr/share/sounds/alsa/Front_Center.wav");
    ASSERT_TRUE (speech.existsAsFile()) << "install alsa-utils (bash scripts/install-deps.sh)";
    const test::ScratchFolder scratch;
    const auto reference = scratch.file ("reference.wav"), aligned = scratch.file ("aligned.wav");
    ASSERT_EQ (test::veerline ({ "render", speech.getFullPathName(), reference.getFullPathName(), "--stage", "2", "--freq", "180", "--slope", "0.3", "--quiet" }).status, 0);

    const auto report = align ({ reference.getFullPathName(), speech.getFullPathName(), "--render", aligned.getFullPathName() });
    ASSERT_FALSE (report.is_null());
    const auto& best = report["best"];
    EXPECT_GT (best["stage"].get<int>(), 0);
    EXPECT_GT (best["correlation"].get<double>(), 0.95);
    EXPECT_LT (report["correlationBefore"].get<double>(), 0.5);
    EXPECT_GT (best["sumGainDb"].get<double>(), report["fixes"]["polarity"]["sumGainDb"].get<double>());
    EXPECT_GT (best["sumGainDb"].get<double>(), report["fixes"]["rotation"]["sumGainDb"].get<double>());
    EXPECT_TRUE (report["bestInverted"].is_null());
    EXPECT_LE (best["groupDelayMs"].get<double>(), 1000.0 * th::GroupDelayBound().at (best["groupDelayHz"].get<double>()) + 1.0e-9);

    const auto r = test::readAudio (reference), t = test::readAudio (speech), a = test::readAudio (aligned);
    EXPECT_NEAR (10.0 * std::log10 (energy (r, a, 1.0) / energy (r, t, 1.0)), best["sumGainDb"].get<double>(), 1.0e-3);
    EXPECT_NEAR (energy (a, a, 0.0), energy (t, t, 0.0), 1.0e-3 * energy (t, t, 0.0)); // the chain keeps the energy

    juce::StringArray args { "render", speech.getFullPathName(), scratch.file ("typed.wav").getFullPathName(), "--quiet" };
    args.addTokens (juce::String (best["options"].get<std::string>()), " ", "");
    ASSERT_EQ (test::veerline (args).status, 0);
    EXPECT_TRUE (test::bitIdentical (test::readAudio (scratch.file ("typed.wav")), a));

    for (const auto& runnerUp : report["runnersUp"])
        EXPECT_LE (runnerUp["sumGainDb"].get<double>(), best["sumGainDb"].get<double>());
}

// The usual fixes on pairs whose answer is known: the target inverted, late or early by a few samples,
// and every tone of it turned by the same angle.
TEST (Align, UsualFixesFindTheKnownAnswer)
{
    constexpr double rate = 48000.0;
    constexpr int n = 96000;
    const auto noise = test::music (2, n + 100, rate);
    const auto shifted = [&] (int by, float gain) {
        juce::AudioBuffer<float> out (2, n);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, 0, noise.getReadPointer (c, 50 - by), n, gain);
        return out;
    };
    const auto tones = [&] (double turn) {
        juce::AudioBuffer<float> out (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                double x = 0.0;
                for (const auto& [hz, phase] : { std::pair { 90.0, 0.3 }, { 330.0, 1.1 }, { 1250.0, 2.0 }, { 4100.0, 0.7 } })
                    x += 0.2 * std::cos (twoPi * hz * i / rate + phase + c + turn);
                out.setSample (c, i, (float) x);
            }
        return out;
    };

    const test::ScratchFolder scratch;
    test::writeWav (scratch.file ("reference.wav"), shifted (0, 1.0f), rate);
    test::writeWav (scratch.file ("tones.wav"), tones (0.0), rate);
    const auto ref = scratch.file ("reference.wav").getFullPathName();

    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> target;
        int samples;
        const char* delayed;
        bool inverted;
    };
    const Case cases[] = {
        { "inverted", shifted (0, -1.0f), 0, "target", true },
        { "late", shifted (48, 1.0f), 48, "reference", false },
        { "late and inverted", shifted (24, -1.0f), 24, "reference", true },
        { "early", shifted (-30, 1.0f), 30, "target", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::writeWav (scratch.file ("target.wav"), c.target, rate);
        const auto report = align ({ ref, scratch.file ("target.wav").getFullPathName() });
        const auto& delay = report["fixes"]["delay"];
        EXPECT_EQ (delay["samples"].get<int>(), c.samples);
        EXPECT_NEAR (delay["ms"].get<double>(), 1000.0 * c.samples / rate, 1.0e-9);
        if (c.samples > 0)
            EXPECT_EQ (delay["delayed"].get<std::string>(), c.delayed);
        EXPECT_EQ (delay["inverted"].get<bool>(), c.inverted);
        EXPECT_GT (delay["correlation"].get<double>(), 0.999);
        if (c.samples == 0)
        {
            EXPECT_GT (report["fixes"]["polarity"]["correlation"].get<double>(), 0.999);
            // Inverting the whole target is the answer here, so the report must say so.
            ASSERT_FALSE (report["bestInverted"].is_null());
            EXPECT_GT (report["bestInverted"]["correlation"].get<double>(), 0.999);
        }
    }

    // Every tone 90 degrees ahead: a rotation undoes it, no delay does.
    test::writeWav (scratch.file ("turned.wav"), tones (90.0 / 360.0 * twoPi), rate);
    const auto report = align ({ scratch.file ("tones.wav").getFullPathName(), scratch.file ("turned.wav").getFullPathName() });
    const auto& rotation = report["fixes"]["rotation"];
    EXPECT_NEAR (rotation["degrees"].get<double>(), 90.0, 1.0);
    EXPECT_GT (rotation["correlation"].get<double>(), 0.995);
    EXPECT_LT (report["fixes"]["delay"]["correlation"].get<double>(), 0.9) << report["fixes"].dump();
}

// What the pair comes to when the files differ in length or channels is said, and sensible.
TEST (Align, StatesWhatItComparedWhenTheFilesDiffer)
{
    constexpr double rate = 48000.0;
    const test::ScratchFolder scratch;
    const auto stereo = test::music (2, 48000, rate);
    juce::AudioBuffer<float> mono (1, 36000);
    mono.copyFrom (0, 0, stereo, 0, 0, 36000);
    test::writeWav (scratch.file ("stereo.wav"), stereo, rate);
    test::writeWav (scratch.file ("mono.wav"), mono, rate);

    struct Case
    {
        const char *reference, *target;
        std::vector<std::string> choices;
        int channels;
    };
    const Case cases[] = {
        { "mono.wav", "stereo.wav", { "compared the first 0.75 s, where both run", "the mono reference is compared with each channel" }, 2 },
        { "stereo.wav", "mono.wav", { "compared the first 0.75 s", "the mono target is compared with the reference's two channels averaged" }, 1 },
        { "stereo.wav", "stereo.wav", {}, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.reference) + " " + c.target);
        const auto report = align ({ scratch.file (c.reference).getFullPathName(), scratch.file (c.target).getFullPathName() });
        ASSERT_EQ (report["choices"].size(), c.choices.size());
        for (size_t i = 0; i < c.choices.size(); ++i)
            EXPECT_NE (report["choices"][i].get<std::string>().find (c.choices[i]), std::string::npos) << report["choices"].dump();
        EXPECT_EQ (report["channels"].get<int>(), c.channels);
        EXPECT_NEAR (report["seconds"].get<double>(), c.choices.empty() ? 1.0 : 0.75, 1.0e-9);
    }

    // The same file twice already sums at its best.
    const auto same = align ({ scratch.file ("stereo.wav").getFullPathName(), scratch.file ("stereo.wav").getFullPathName() });
    EXPECT_EQ (same["best"]["stage"].get<int>(), 0);
    EXPECT_NEAR (same["correlationBefore"].get<double>(), 1.0, 1.0e-9);
}
