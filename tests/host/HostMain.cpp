#include "HostReport.h"

#include <gtest/gtest.h>

#include <cstring>

// `VeerlineHost --report <bundle>` prints what a host sees; without it the host tests run.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc >= 2 && std::strcmp (argv[1], "--report") == 0)
        return host::printReport (argc >= 3 ? juce::String (argv[2]) : juce::String (VEERLINE_VST3_BUNDLE));

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
