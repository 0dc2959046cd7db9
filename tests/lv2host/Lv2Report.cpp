#include "Lv2Report.h"

#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>

namespace lv2host
{
namespace
{

std::string text (const LilvNode* node)
{
    return node != nullptr && lilv_node_as_string (node) != nullptr ? lilv_node_as_string (node) : "";
}

// A property of `subject`, or an empty node.
struct Lookup
{
    LilvWorld* world;

    LilvNode* get (const LilvNode* subject, const char* predicate) const
    {
        auto* p = lilv_new_uri (world, predicate);
        auto* result = lilv_world_get (world, subject, p, nullptr);
        lilv_node_free (p);
        return result;
    }

    std::string string (const LilvNode* subject, const char* predicate) const
    {
        auto* node = get (subject, predicate);
        auto result = text (node);
        lilv_node_free (node);
        return result;
    }

    float number (const LilvNode* subject, const char* predicate) const
    {
        auto* node = get (subject, predicate);
        const auto result = node != nullptr ? lilv_node_as_float (node) : std::nanf ("");
        lilv_node_free (node);
        return result;
    }
};

constexpr const char* doap = "http://usefulinc.com/ns/doap#";
constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";

} // namespace

Description describe (World& world, const char* pluginUri)
{
    Description d;
    const auto* plugin = world.find (pluginUri);
    if (plugin == nullptr)
        return d;

    d.found = true;
    const Lookup lookup { world.get() };
    const auto* subject = lilv_plugin_get_uri (plugin);

    auto* name = lilv_plugin_get_name (plugin);
    d.name = text (name);
    lilv_node_free (name);
    auto* author = lilv_plugin_get_author_name (plugin);
    d.vendor = text (author);
    lilv_node_free (author);
    auto* homepage = lilv_plugin_get_author_homepage (plugin);
    d.homepage = text (homepage);
    lilv_node_free (homepage);
    auto* email = lilv_plugin_get_author_email (plugin);
    d.email = text (email);
    lilv_node_free (email);

    if (auto* release = lookup.get (subject, (std::string (doap) + "release").c_str()))
    {
        d.version = lookup.string (release, (std::string (doap) + "revision").c_str());
        lilv_node_free (release);
    }

    auto* audioClass = lilv_new_uri (world.get(), LV2_CORE__AudioPort);
    auto* inputClass = lilv_new_uri (world.get(), LV2_CORE__InputPort);
    for (uint32_t i = 0, n = lilv_plugin_get_num_ports (plugin); i < n; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        if (lilv_port_is_a (plugin, port, audioClass))
            ++(lilv_port_is_a (plugin, port, inputClass) ? d.audioInputs : d.audioOutputs);
    }
    lilv_node_free (audioClass);
    lilv_node_free (inputClass);

    auto* writable = lilv_new_uri (world.get(), LV2_PATCH__writable);
    auto* parameters = lilv_world_find_nodes (world.get(), subject, writable, nullptr);
    LILV_FOREACH (nodes, it, parameters)
    {
        const auto* node = lilv_nodes_get (parameters, it);
        d.parameters.push_back ({ text (node), lookup.string (node, rdfsLabel), lookup.number (node, LV2_CORE__minimum),
                                  lookup.number (node, LV2_CORE__maximum), lookup.number (node, LV2_CORE__default) });
    }
    lilv_nodes_free (parameters);
    lilv_node_free (writable);

    // RDF keeps no order; the data files list the parameters in the plug-in's own order.
    std::string data;
    const auto* dataUris = lilv_plugin_get_data_uris (plugin);
    LILV_FOREACH (nodes, it, dataUris)
    {
        auto* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_nodes_get (dataUris, it)), nullptr);
        std::ifstream file (path);
        data.append (std::istreambuf_iterator<char> (file), {});
        lilv_free (path);
    }
    const auto position = [&data] (const Description::Parameter& p) {
        const auto local = p.uri.substr (p.uri.rfind (':') + 1);
        const auto at = data.find ("plug:" + local + "\n");
        return at == std::string::npos ? data.size() : at;
    };
    std::stable_sort (d.parameters.begin(), d.parameters.end(),
                      [&] (const auto& a, const auto& b) { return position (a) < position (b); });
    return d;
}

int printReport (const std::string& bundleDirectory, const char* pluginUri)
{
    World world (bundleDirectory);
    const auto d = describe (world, pluginUri);
    if (! d.found)
    {
        std::cerr << "No LV2 plug-in " << pluginUri << " in " << bundleDirectory << "\n";
        return 1;
    }

    std::cout << "Loaded " << d.name << " " << d.version << " by " << d.vendor << " (" << d.homepage << ", " << d.email
              << "), " << d.audioInputs << " audio in / " << d.audioOutputs << " audio out\n";
    for (const auto& p : d.parameters)
        std::cout << "  " << p.label << ": " << p.min << " to " << p.max << ", default " << p.def << "\n";

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    Plugin plugin (world, world.find (pluginUri), rate, block);
    if (! plugin.isValid())
    {
        std::cerr << "Could not instantiate " << pluginUri << "\n";
        return 1;
    }

    std::vector<float> left (block), right (block);
    float* channels[2] { left.data(), right.data() };
    double inEnergy = 0.0, outEnergy = 0.0;
    for (int b = 0; b < 94; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            left[(size_t) i] = right[(size_t) i] = 0.5f * (float) std::sin (6.283185307179586 * 1000.0 * (b * block + i) / rate);
            inEnergy += (double) left[(size_t) i] * left[(size_t) i];
        }
        plugin.run (channels, channels, block);
        for (const auto x : left)
            outEnergy += (double) x * x;
    }
    std::cout << "Processed 1 s of a 1 kHz tone: output/input level " << std::round (1000.0 * std::log10 (outEnergy / inEnergy)) / 100.0
              << " dB\n";
    return 0;
}

} // namespace lv2host
