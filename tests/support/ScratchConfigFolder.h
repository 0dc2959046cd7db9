#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// The plug-in's editor writes its settings file under XDG_CONFIG_HOME; a test host points that at a
// folder of its own for the run, so the user's settings (or an install check's HOME) stay untouched.
class ScratchConfigFolder
{
public:
    ScratchConfigFolder()
    {
        const auto id = std::to_string (std::random_device {}());
        folder_ = std::filesystem::temp_directory_path() / ("veerline-host-config-" + id);
        std::error_code ignored;
        std::filesystem::create_directories (folder_, ignored);
#if defined(_WIN32)
        _putenv_s ("XDG_CONFIG_HOME", folder_.string().c_str());
#else
        setenv ("XDG_CONFIG_HOME", folder_.c_str(), 1);
#endif
    }

    ~ScratchConfigFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder_, ignored);
    }

    ScratchConfigFolder (const ScratchConfigFolder&) = delete;
    ScratchConfigFolder& operator= (const ScratchConfigFolder&) = delete;

private:
    std::filesystem::path folder_;
};
