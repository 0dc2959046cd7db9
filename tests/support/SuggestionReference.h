#pragma once

#include <optional>
#include <string>
#include <vector>

/*  What a host plays while the plug-in listens for headroom, and what the `veerline` tool suggests for
    the same audio: the plug-in, given exactly this audio, must arrive at the same setting.
*/
namespace suggestion
{

constexpr double sampleRate = 44100.0;

// Ten seconds (what the plug-in keeps) of a stereo drum-and-bass loop: kicks, a snare, a sawtooth bass.
std::vector<std::vector<float>> loop();

struct Setting
{
    double stage = 0.0, freq = 0.0, slope = 0.0;
    double gainDb = 0.0; // the headroom the tool found
};

// Writes `audio` to a 32-bit float WAV file and asks the tool (VEERLINE_CLI, else the built one) for
// its suggestion. On failure `error` says why.
std::optional<Setting> suggestedByTool (const std::vector<std::vector<float>>& audio, std::string& error);

} // namespace suggestion
