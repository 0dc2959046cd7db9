// End-to-end timings of the console program on a 3-minute stereo 48 kHz file: `render` (as a
// multiple of real time), `suggest` and `align`, each through the same code path as the command line.

#include "CommandLine.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <nlohmann/json.hpp>

#include <iostream>
#include <sstream>

namespace
{
// Music-like material with a lopsided waveform: a bass line of harmonics in cosine phase, a kick
// every half second, and some noise.
juce::AudioBuffer<float> makeSong (double rate, double seconds)
{
    const auto n = (int) (rate * seconds);
    juce::AudioBuffer<float> audio (2, n);
    juce::Random random (42);
    const auto twoPi = juce::MathConstants<double>::twoPi;
    for (int i = 0; i < n; ++i)
    {
        const auto t = i / rate;
        const auto note = 55.0 * std::pow (2.0, (double) ((int) (t / 2.0) % 5) / 12.0);
        double bass = 0.0;
        for (int h = 1; h <= 6; ++h)
            bass += std::cos (twoPi * note * h * t) / h;
        const auto beat = std::fmod (t, 0.5);
        const auto kick = std::exp (-beat * 18.0) * std::cos (twoPi * (45.0 + 120.0 * std::exp (-beat * 30.0)) * beat);
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, (float) (0.22 * bass + 0.35 * kick + 0.03 * (random.nextFloat() - 0.5f) + 0.02 * c * std::sin (twoPi * 440.0 * t)));
    }
    return audio;
}

double timed (const juce::StringArray& args, std::string& out)
{
    std::ostringstream o, e;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto status = cli::CommandLine::run (args, o, e, false);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;
    if (status != 0)
        std::cerr << "failed: " << e.str();
    out = o.str();
    return seconds;
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("veerline-bench", "", false);
    folder.createDirectory();
    const auto in = folder.getChildFile ("song.wav");
    constexpr double rate = 48000.0, seconds = 180.0;

    {
        const auto song = makeSong (rate, seconds);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (in), rate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (song, 0, song.getNumSamples());
    }

    std::string out;
    const auto renderSeconds = timed ({ "render", in.getFullPathName(), folder.getChildFile ("out.wav").getFullPathName(), "--json" }, out);
    const auto report = nlohmann::json::parse (out);
    std::cout << "render, 3-minute stereo 48 kHz, whole command (read, process, write, report): " << juce::String (renderSeconds, 2)
              << " s = " << juce::String (seconds / renderSeconds, 1) << "x real time\n"
              << "render, processing alone: " << juce::String (report["renderSeconds"].get<double>(), 3) << " s = "
              << juce::String (juce::roundToInt (report["realTimeFactor"].get<double>())) << "x real time\n";

    // The default search, and beside it the one without the group-delay bound.
    for (const auto* maxDelay : { "inaudible", "off" })
    {
        const auto suggestSeconds = timed ({ "suggest", in.getFullPathName(), "--max-delay", maxDelay, "--json" }, out);
        const auto suggestion = nlohmann::json::parse (out);
        std::cout << "suggest --max-delay " << maxDelay << ", 3-minute stereo 48 kHz, " << juce::SystemStats::getNumCpus() << " threads: "
                  << juce::String (suggestSeconds, 1) << " s (" << suggestion["settingsTried"].get<int>() << " settings; best "
                  << suggestion["best"]["options"].get<std::string>() << ", " << juce::String (suggestion["gainDb"].get<double>(), 2)
                  << " dB headroom gained, group delay at most " << juce::String (suggestion["best"]["groupDelayMs"].get<double>(), 1) << " ms)\n";
    }

    // A pair: the song, and the song through a few stages as a second microphone's phase might have it.
    const auto reference = folder.getChildFile ("reference.wav");
    timed ({ "render", in.getFullPathName(), reference.getFullPathName(), "--stage", "3", "--freq", "90", "--slope", "0.4", "--quiet" }, out);
    const auto alignSeconds = timed ({ "align", reference.getFullPathName(), in.getFullPathName(), "--threads", "2", "--json" }, out);
    const auto alignment = nlohmann::json::parse (out);
    std::cout << "align, 3-minute stereo 48 kHz pair, 2 threads: " << juce::String (alignSeconds, 1) << " s ("
              << alignment["settingsTried"].get<int>() << " settings; best " << alignment["best"]["options"].get<std::string>() << ", sum "
              << juce::String (alignment["best"]["sumGainDb"].get<double>(), 2) << " dB, correlation "
              << juce::String (alignment["correlationBefore"].get<double>(), 3) << " -> " << juce::String (alignment["best"]["correlation"].get<double>(), 3)
              << ")\n";

    folder.deleteRecursively();
    return 0;
}
