#include "CliFixtures.h"
#include "analysis/GroupDelayBound.h"
#include "analysis/TruePeakMeter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace
{
double truePeakDb (const juce::AudioBuffer<float>& audio)
{
    const th::TruePeakMeter meter;
    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        peak = std::max (peak, meter.measure (audio.getReadPointer (c), audio.getNumSamples()));
    return 20.0 * std::log10 ((double) peak);
}

double rmsDb (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
    return 10.0 * std::log10 (sum / ((double) audio.getNumSamples() * audio.getNumChannels()));
}

struct Suggestion
{
    nlohmann::json report;
    juce::AudioBuffer<float> rendered;
};

// Whether the setting's peak group delay, as reported, is within the default bound where it peaks.
bool delayWithinBound (const nlohmann::json& outcome)
{
    const auto ms = outcome["groupDelayMs"].get<double>();
    return outcome["stage"].get<int>() == 0 ? ms <= 0.0 : ms <= 1000.0 * th::GroupDelayBound().at (outcome["groupDelayHz"].get<double>()) + 1.0e-9;
}

// `suggest IN --render OUT --json`; checks what every suggestion must satisfy: the file rendered
// with the best setting shows at least the gain reported (true peak over RMS, against the input's)
// and keeps the input's RMS, and typing the printed setting into `render` gives that same file. By
// default the best setting and every runner-up keep their group delay within the bound.
Suggestion suggestAndCheck (const test::ScratchFolder& scratch, const juce::File& input)
{
    const auto out = scratch.file ("suggested.wav");
    const auto run = test::veerline ({ "suggest", input.getFullPathName(), "--render", out.getFullPathName(), "--json" });
    EXPECT_EQ (run.status, 0) << run.err;
    Suggestion s { nlohmann::json::parse (run.out), test::readAudio (out) };

    const auto gain = s.report["gainDb"].get<double>();
    EXPECT_GE (gain, 0.0);
    const auto original = test::readAudio (input);
    EXPECT_NEAR (s.report["inputTruePeakDbtp"].get<double>(), truePeakDb (original), 1.0e-6);
    EXPECT_NEAR (s.report["rendered"]["truePeakDbtp"].get<double>(), truePeakDb (s.rendered), 1.0e-6);

    const auto shown = (truePeakDb (original) - rmsDb (original)) - (truePeakDb (s.rendered) - rmsDb (s.rendered));
    EXPECT_GE (shown, gain - 1.0e-4);
    EXPECT_GT (rmsDb (s.rendered), rmsDb (original) - 0.1);

    EXPECT_TRUE (delayWithinBound (s.report["best"])) << s.report["best"].dump();

    // Runner-ups are ranked behind the best, and none loses level either.
    for (const auto& r : s.report["runnersUp"])
    {
        EXPECT_TRUE (delayWithinBound (r)) << r.dump();
        EXPECT_LE (r["gainDb"].get<double>(), gain);
        EXPECT_GT (r["rmsDbfs"].get<double>(), s.report["inputRmsDbfs"].get<double>() - 0.1);
    }

    if (s.report["best"]["stage"].get<int>() > 0)
    {
        juce::StringArray args { "render", input.getFullPathName(), scratch.file ("typed.wav").getFullPathName(), "--quiet" };
        args.addTokens (juce::String (s.report["best"]["options"].get<std::string>()), " ", "");
        EXPECT_EQ (test::veerline (args).status, 0);
        EXPECT_TRUE (test::bitIdentical (test::readAudio (scratch.file ("typed.wav")), s.rendered));
    }
    return s;
}
} // namespace

// cos (ωt) + ½ cos (2ωt) peaks at 1.5 upwards but only 0.75 downwards. All-pass filtering can only
// move the second harmonic's phase against the first's; the lowest peak, 3√3/4, comes at a quarter
// turn (cos t + ½ sin 2t), so the most any setting can gain is 20 log10 (1.5 / (3√3/4)) = 1.249 dB.
// The search must get within 0.2 dB of that, and cannot honestly report more.
TEST (HeadroomSearch, FindsTheWorkedOutGainOnTwoHarmonics)
{
    const test::ScratchFolder scratch;
    constexpr double rate = 48000.0, f0 = 110.0;
    const int n = (int) (4.0 * rate);
    const int fade = (int) (0.3 * rate);
    juce::AudioBuffer<float> signal (1, n);
    for (int i = 0; i < n; ++i)
    {
        const auto w = 2.0 * juce::MathConstants<double>::pi * f0 * i / rate;
        const auto edge = std::min ({ 1.0, (double) i / fade, (double) (n - 1 - i) / fade });
        const auto envelope = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * edge);
        signal.setSample (0, i, (float) (0.6 * envelope * (std::cos (w) + 0.5 * std::cos (2.0 * w))));
    }
    test::writeWav (scratch.file ("harmonics.wav"), signal, rate);

    const auto expected = 20.0 * std::log10 (1.5 / (3.0 * std::sqrt (3.0) / 4.0));
    const auto s = suggestAndCheck (scratch, scratch.file ("harmonics.wav"));
    const auto gain = s.report["gainDb"].get<double>();
    EXPECT_NEAR (gain, expected, 0.2);
    EXPECT_LE (gain, expected + 0.02);
    EXPECT_GT (s.report["best"]["stage"].get<int>(), 0);
}

// Recorded speech no one tuned the search to: "Front Center" spoken, from Debian's alsa-utils
// (/usr/share/sounds/alsa, GPL-2; scripts/install-deps.sh installs it). Voice is asymmetric, so a
// setting that gains headroom exists; the suggestion must hold up on its own rendered file, and a
// restricted search stays inside its limits.
TEST (HeadroomSearch, RecordedSpeechFromAlsaUtils)
{
    const juce::File speech ("/usr/share/sounds/alsa/Front_Center.wav");
    ASSERT_TRUE (speech.existsAsFile()) << "install alsa-utils (bash scripts/install-deps.sh)";

    const test::ScratchFolder scratch;
    const auto s = suggestAndCheck (scratch, speech);
    EXPECT_GT (s.report["gainDb"].get<double>(), 0.5);

    // Without the bound the search goes where the delay is plainly audible (tens of stages at a few
    // hundred Hz), and finds more headroom there.
    const auto unbounded = test::veerline ({ "suggest", speech.getFullPathName(), "--max-delay", "off", "--json" });
    ASSERT_EQ (unbounded.status, 0) << unbounded.err;
    const auto free = nlohmann::json::parse (unbounded.out);
    EXPECT_FALSE (delayWithinBound (free["best"])) << free["best"].dump();
    EXPECT_GT (free["gainDb"].get<double>(), s.report["gainDb"].get<double>());

    const auto run = test::veerline ({ "suggest", speech.getFullPathName(), "--max-stage", "8", "--freq-range", "100", "1k", "--json" });
    ASSERT_EQ (run.status, 0) << run.err;
    const auto limited = nlohmann::json::parse (run.out);
    EXPECT_LE (limited["best"]["stage"].get<int>(), 8);
    if (limited["best"]["stage"].get<int>() > 0)
    {
        EXPECT_GE (limited["best"]["freq"].get<double>(), 100.0);
        EXPECT_LE (limited["best"]["freq"].get<double>(), 1000.0);
    }
}
