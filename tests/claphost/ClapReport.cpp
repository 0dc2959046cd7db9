#include "ClapReport.h"

#include "ClapPlugin.h"

#include <cmath>
#include <iostream>

namespace claphost
{

int printReport (const std::string& path, const char* id)
{
    Library library (path);
    if (! library.isValid())
    {
        std::cerr << "Could not load " << path << ": " << library.error() << "\n";
        return 1;
    }

    const auto* d = library.factory()->get_plugin_descriptor (library.factory(), 0);
    Plugin plugin (library, id);
    if (d == nullptr || ! plugin.isValid())
    {
        std::cerr << "No plug-in " << id << " in " << path << "\n";
        return 1;
    }

    std::cout << "Loaded " << d->name << " " << d->version << " by " << d->vendor << " (" << d->id << ";";
    for (auto* f = d->features; f != nullptr && *f != nullptr; ++f)
        std::cout << " " << *f;
    std::cout << ")";

    if (const auto* ports = plugin.extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS))
        for (const bool isInput : { true, false })
            for (uint32_t i = 0; i < ports->count (plugin.get(), isInput); ++i)
            {
                clap_audio_port_info info {};
                if (ports->get (plugin.get(), i, isInput, &info))
                    std::cout << ", " << (isInput ? "in " : "out ") << info.name << " (" << info.channel_count << " ch)";
            }
    std::cout << "\n";

    const auto* params = plugin.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    for (const auto& p : plugin.parameters())
    {
        char text[64] {};
        params->value_to_text (plugin.get(), p.id, p.default_value, text, sizeof (text));
        std::cout << "  " << p.name << ": " << p.min_value << " to " << p.max_value << ", default " << text << "\n";
    }

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    if (! plugin.activate (rate, block))
    {
        std::cerr << "Could not activate " << id << "\n";
        return 1;
    }

    std::vector<float> left (block), right (block);
    float* channels[2] { left.data(), right.data() };
    EventList none;
    double inEnergy = 0.0, outEnergy = 0.0;
    for (int b = 0; b < 94; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            left[(size_t) i] = right[(size_t) i] = 0.5f * (float) std::sin (6.283185307179586 * 1000.0 * (b * block + i) / rate);
            inEnergy += (double) left[(size_t) i] * left[(size_t) i];
        }
        plugin.process (channels, channels, block, none);
        for (const auto x : left)
            outEnergy += (double) x * x;
    }
    std::cout << "Processed 1 s of a 1 kHz tone: output/input level " << std::round (1000.0 * std::log10 (outEnergy / inEnergy)) / 100.0
              << " dB\n";
    return 0;
}

} // namespace claphost
