#include "LevelReport.h"

#include "analysis/TruePeakMeter.h"

#include <cmath>

namespace cli
{

namespace
{
// Silence reads as −inf in text and as null in JSON.
double toDb (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity(); }

juce::String formatDb (double db)
{
    return std::isfinite (db) ? juce::String (db, 2) : juce::String ("-inf");
}

nlohmann::json jsonDb (double db)
{
    return std::isfinite (db) ? nlohmann::json (std::round (db * 1000.0) / 1000.0) : nlohmann::json (nullptr);
}
} // namespace

double ChannelLevels::samplePeakDb() const { return toDb (samplePeak); }
double ChannelLevels::truePeakDb() const { return toDb (truePeak); }
double ChannelLevels::rmsDb() const { return toDb (rms); }
double ChannelLevels::crestDb() const { return rms > 0.0 ? toDb (samplePeak / rms) : 0.0; }

double ChannelLevels::asymmetryDb() const
{
    if (positivePeak > 0.0f && negativePeak > 0.0f)
        return toDb ((double) positivePeak / (double) negativePeak);
    return 0.0;
}

std::vector<ChannelLevels> LevelReport::measure (const juce::AudioBuffer<float>& audio)
{
    const th::TruePeakMeter meter;
    std::vector<ChannelLevels> levels ((size_t) audio.getNumChannels());

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        auto& l = levels[(size_t) c];
        const auto* x = audio.getReadPointer (c);
        const auto n = audio.getNumSamples();

        double sum = 0.0;
        float top = 0.0f, bottom = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            sum += (double) x[i] * (double) x[i];
            top = std::max (top, x[i]);
            bottom = std::min (bottom, x[i]);
        }

        l.positivePeak = top;
        l.negativePeak = -bottom;
        l.samplePeak = std::max (top, -bottom);
        l.rms = n > 0 ? std::sqrt (sum / n) : 0.0;
        l.truePeak = meter.measure (x, n);
    }
    return levels;
}

double LevelReport::maxTruePeakDb (const std::vector<ChannelLevels>& levels)
{
    float peak = 0.0f;
    for (const auto& l : levels)
        peak = std::max (peak, l.truePeak);
    return toDb (peak);
}

double LevelReport::overallRmsDb (const std::vector<ChannelLevels>& levels)
{
    double sum = 0.0;
    for (const auto& l : levels)
        sum += l.rms * l.rms;
    return levels.empty() ? toDb (0.0) : toDb (std::sqrt (sum / (double) levels.size()));
}

juce::String LevelReport::formatTable (const std::vector<ChannelLevels>& input, const std::vector<ChannelLevels>& output)
{
    juce::String text;
    text << "channel  measure                     input         output\n";
    for (size_t c = 0; c < input.size() && c < output.size(); ++c)
    {
        const auto& in = input[c];
        const auto& out = output[c];
        const auto sides = [] (const ChannelLevels& l) { return formatDb (toDb (l.positivePeak)) + " / " + formatDb (toDb (l.negativePeak)); };
        const std::array<std::tuple<const char*, juce::String, juce::String>, 6> rows { { { "sample peak (dBFS)", formatDb (in.samplePeakDb()), formatDb (out.samplePeakDb()) },
                                                                                          { "true peak (dBTP)", formatDb (in.truePeakDb()), formatDb (out.truePeakDb()) },
                                                                                          { "RMS (dBFS)", formatDb (in.rmsDb()), formatDb (out.rmsDb()) },
                                                                                          { "crest factor (dB)", formatDb (in.crestDb()), formatDb (out.crestDb()) },
                                                                                          { "peaks + / - (dBFS)", sides (in), sides (out) },
                                                                                          { "asymmetry + / - (dB)", formatDb (in.asymmetryDb()), formatDb (out.asymmetryDb()) } } };

        const auto name = input.size() == 1 ? juce::String ("mono") : (c == 0 ? juce::String ("left") : juce::String ("right"));
        for (size_t r = 0; r < rows.size(); ++r)
        {
            const auto& [label, a, b] = rows[r];
            text << (r == 0 ? name : juce::String()).paddedRight (' ', 9) << juce::String (label).paddedRight (' ', 21)
                 << a.paddedLeft (' ', 13) << b.paddedLeft (' ', 15) << "\n";
        }
    }
    return text;
}

nlohmann::json LevelReport::toJson (const std::vector<ChannelLevels>& levels)
{
    auto channels = nlohmann::json::array();
    for (const auto& l : levels)
        channels.push_back ({ { "samplePeakDbfs", jsonDb (l.samplePeakDb()) },
                              { "truePeakDbtp", jsonDb (l.truePeakDb()) },
                              { "rmsDbfs", jsonDb (l.rmsDb()) },
                              { "crestDb", jsonDb (l.crestDb()) },
                              { "positivePeakDbfs", jsonDb (toDb (l.positivePeak)) },
                              { "negativePeakDbfs", jsonDb (toDb (l.negativePeak)) },
                              { "asymmetryDb", jsonDb (l.asymmetryDb()) } });
    return channels;
}

} // namespace cli
