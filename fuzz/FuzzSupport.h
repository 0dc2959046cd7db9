#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace fuzz
{

// A broken promise: libFuzzer keeps the input that caused it.
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

// `scripts/fuzz.sh` asks each target for seeds made from real saved data: with VEERLINE_FUZZ_SEEDS set to
// a folder, the target writes its seeds there before fuzzing.
inline juce::File seedFolder()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("VEERLINE_FUZZ_SEEDS", {});
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

inline void writeSeed (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes)
{
    if (folder != juce::File() && folder.createDirectory().wasOk())
        folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
}

} // namespace fuzz
