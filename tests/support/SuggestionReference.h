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
    std::string options; // as the tool's options: "--stage 1 --freq 133 --slope 0.44"
};

bool writeFloatWav (const std::string& file, const std::vector<std::vector<float>>& audio);

// The tool's standard output (VEERLINE_CLI, else the built one), run without a shell; nothing if it
// could not run or did not exit with 0.
std::optional<std::string> runTool (std::vector<std::string> arguments);

// Writes `audio` to a 32-bit float WAV file and asks the tool (VEERLINE_CLI, else the built one) for
// its suggestion. On failure `error` says why.
std::optional<Setting> suggestedByTool (const std::vector<std::vector<float>>& audio, std::string& error);

} // namespace suggestion
