#include "ClapReport.h"

#include "support/ScratchConfigFolder.h"

#include <gtest/gtest.h>

#include <cstring>

// `VeerlineClapHost --report <file.clap>` prints what a CLAP host sees; without it the tests run.
int main (int argc, char** argv)
{
    if (argc >= 2 && std::strcmp (argv[1], "--report") == 0)
        return claphost::printReport (argc >= 3 ? argv[2] : VEERLINE_CLAP_FILE, VEERLINE_CLAP_ID);

    const ScratchConfigFolder config;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
