#pragma once

#include "Lv2Plugin.h"

#include <string>
#include <vector>

namespace lv2host
{

// What an LV2 host reads about a plug-in from its bundle.
struct Description
{
    struct Parameter
    {
        std::string uri, label;
        float min = 0.0f, max = 0.0f, def = 0.0f;
    };

    bool found = false;
    std::string name, vendor, version, homepage, email;
    int audioInputs = 0, audioOutputs = 0;
    std::vector<Parameter> parameters; // in the order the plug-in's data file lists them
};

Description describe (World& world, const char* pluginUri);

// Prints the description and the level of one second of a tone run through the plug-in; returns a
// process exit code.
int printReport (const std::string& bundleDirectory, const char* pluginUri);

} // namespace lv2host
