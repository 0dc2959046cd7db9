#include "support/SuggestionReference.h"
#include "support/ArtefactPath.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace suggestion
{

namespace
{

template <typename T>
void put (std::ofstream& out, T value)
{
    out.write (reinterpret_cast<const char*> (&value), sizeof (value));
}

} // namespace

bool writeFloatWav (const std::string& file, const std::vector<std::vector<float>>& audio)
{
    const auto channels = (uint16_t) audio.size();
    const auto frames = (uint32_t) audio.front().size();
    const uint32_t dataBytes = frames * channels * 4u;
    std::ofstream out (file, std::ios::binary);
    out.write ("RIFF", 4);
    put<uint32_t> (out, 36u + dataBytes);
    out.write ("WAVEfmt ", 8);
    put<uint32_t> (out, 16u);
    put<uint16_t> (out, 3); // IEEE float
    put<uint16_t> (out, channels);
    put<uint32_t> (out, (uint32_t) sampleRate);
    put<uint32_t> (out, (uint32_t) sampleRate * channels * 4u);
    put<uint16_t> (out, (uint16_t) (channels * 4));
    put<uint16_t> (out, 32);
    out.write ("data", 4);
    put<uint32_t> (out, dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (const auto& channel : audio)
            put<float> (out, channel[i]);
    return out.good();
}

std::optional<std::string> runTool (std::vector<std::string> arguments)
{
    arguments.insert (arguments.begin(), artefactPath ("VEERLINE_CLI", VEERLINE_CLI));
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    pid_t pid = -1;
    const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (pipeEnds[1]);
    std::string output;
    char chunk[4096];
    for (ssize_t n; spawned == 0 && (n = read (pipeEnds[0], chunk, sizeof (chunk))) > 0;)
        output.append (chunk, (size_t) n);
    close (pipeEnds[0]);
    int status = 0;
    if (spawned != 0 || waitpid (pid, &status, 0) != pid || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;
    return output;
}

std::vector<std::vector<float>> loop()
{
    const auto frames = (size_t) (10.0 * sampleRate);
    std::vector<std::vector<float>> audio (2, std::vector<float> (frames));
    std::mt19937 rng (2024);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double twoPi = 6.283185307179586;
    double kickPhase = 0.0, bassPhase = 0.0;
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / sampleRate;
        const double beat = std::fmod (t, 0.5); // 120 bpm
        // The kick: a sine falling from 160 to 50 Hz, on every beat.
        kickPhase += twoPi * (50.0 + 110.0 * std::exp (-beat * 30.0)) / sampleRate;
        const double kick = std::sin (kickPhase) * std::exp (-beat * 9.0);
        // The snare on the off-beats: a noise burst.
        const double bar = std::fmod (t, 1.0);
        const double snare = bar >= 0.5 ? noise (rng) * 0.35 * std::exp (-(bar - 0.5) * 25.0) : 0.0;
        // A sawtooth bass at 55 Hz.
        bassPhase = std::fmod (bassPhase + 55.0 / sampleRate, 1.0);
        const double bass = 0.2 * (2.0 * bassPhase - 1.0);
        audio[0][i] = (float) (0.6 * kick + snare + bass);
        audio[1][i] = (float) (0.6 * kick + 0.8 * snare + bass);
    }
    return audio;
}

Pair pair()
{
    Pair p { {}, loop() };
    p.reference = p.target;
    const double pi = 3.141592653589793;
    for (auto& channel : p.reference)
    {
        for (const double hz : { 90.0, 400.0 })
        {
            // y[n] = c x[n] + x[n-1] - c y[n-1]
            const double t = std::tan (pi * hz / sampleRate), c = (t - 1.0) / (t + 1.0);
            double x1 = 0.0, y1 = 0.0;
            for (auto& v : channel)
            {
                const double y = c * v + x1 - c * y1;
                x1 = v;
                y1 = y;
                v = (float) y;
            }
        }
        double low = 0.0;
        const double a = std::exp (-2.0 * pi * 6000.0 / sampleRate);
        for (auto& v : channel)
            v = (float) (low = (1.0 - a) * v + a * low);
    }
    return p;
}

void LoopFeed::fill (float* left, float* right, size_t frames) noexcept
{
    const auto position = played_.load (std::memory_order_relaxed);
    const auto n = playing_.load() ? std::min (frames, audio_.front().size() - position) : 0;
    float* const out[] { left, right };
    for (size_t c = 0; c < 2; ++c)
    {
        std::copy_n (audio_[c].begin() + (long) position, n, out[c]);
        std::fill (out[c] + n, out[c] + frames, 0.0f);
    }
    played_ = position + n;
}

std::optional<Setting> suggestedByTool (const std::vector<std::vector<float>>& audio, std::string& error)
{
    const auto file = std::filesystem::temp_directory_path() / ("veerline-suggestion-" + std::to_string (getpid()) + ".wav");
    if (! writeFloatWav (file.string(), audio))
    {
        error = "cannot write " + file.string();
        return std::nullopt;
    }
    const auto output = runTool ({ "suggest", file.string(), "--json", "--quiet" });
    std::filesystem::remove (file);
    if (! output)
    {
        error = "veerline suggest failed";
        return std::nullopt;
    }
    const auto report = nlohmann::json::parse (*output, nullptr, false);
    if (report.is_discarded() || ! report.contains ("best"))
    {
        error = "veerline suggest printed no suggestion: " + *output;
        return std::nullopt;
    }
    const auto& best = report["best"];
    return Setting { best.value ("stage", 0.0), best.value ("freq", 0.0), best.value ("slope", 0.0), best.value ("gainDb", 0.0),
                     best.value ("options", std::string()) };
}

std::optional<Setting> alignedByTool (const Pair& pair, std::string& error)
{
    const auto folder = std::filesystem::temp_directory_path();
    const auto stem = "veerline-align-" + std::to_string (getpid());
    const auto reference = folder / (stem + "-reference.wav"), target = folder / (stem + "-target.wav");
    if (! writeFloatWav (reference.string(), pair.reference) || ! writeFloatWav (target.string(), pair.target))
    {
        error = "cannot write " + reference.string();
        return std::nullopt;
    }
    const auto output = runTool ({ "align", reference.string(), target.string(), "--json", "--quiet" });
    std::filesystem::remove (reference);
    std::filesystem::remove (target);
    const auto report = nlohmann::json::parse (output.value_or (""), nullptr, false);
    if (! output || report.is_discarded() || ! report.contains ("best"))
    {
        error = "veerline align failed: " + output.value_or ("");
        return std::nullopt;
    }
    const auto& best = report["best"];
    return Setting { best.value ("stage", 0.0), best.value ("freq", 0.0), best.value ("slope", 0.0), best.value ("sumGainDb", 0.0),
                     best.value ("options", std::string()) };
}

} // namespace suggestion
