#include "Lv2Report.h"

#include "support/ScratchConfigFolder.h"

#include <gtest/gtest.h>

#include <cstring>

// `VeerlineLv2Host --report <bundle>` prints what an LV2 host sees; without it the tests run.
int main (int argc, char** argv)
{
    if (argc >= 2 && std::strcmp (argv[1], "--report") == 0)
        return lv2host::printReport (argc >= 3 ? argv[2] : VEERLINE_LV2_BUNDLE, VEERLINE_LV2_URI);

    const ScratchConfigFolder config;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
