#include "ParameterText.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

// Values typed the ways the plug-in's text boxes accept them, and what is refused instead of
// clamped: out of range (with the range in the message) and text that is not a value.
TEST (ParameterText, ReadsThePluginsTextFormsAndRefusesTheRest)
{
    const th::Parameters specs;
    struct Case
    {
        const my::FloatParameterSpec* spec;
        const char* text;
        float value;         // expected when accepted
        const char* refusal; // part of the message when refused, else null
    };
    const Case cases[] = {
        { &specs.freq, "1.2k", 1200.0f, nullptr },
        { &specs.freq, "700 Hz", 700.0f, nullptr },
        { &specs.freq, "1.5kHz", 1500.0f, nullptr },
        { &specs.freq, " 20000", 20000.0f, nullptr },
        { &specs.output, "-3dB", -3.0f, nullptr },
        { &specs.output, "+12 dB", 12.0f, nullptr },
        { &specs.stage, "23.5", 23.5f, nullptr },
        { &specs.slope, "1e-1", 0.1f, nullptr },
        { &specs.freq, "25k", 0.0f, "out of range (20.0 Hz to 20.0k Hz)" },
        { &specs.freq, "19.9", 0.0f, "out of range" },
        { &specs.output, "-12.5 dB", 0.0f, "out of range (-12.0 dB to 12.0 dB)" },
        { &specs.stage, "65", 0.0f, "out of range (0.00 to 64.0)" },
        { &specs.stage, "-1", 0.0f, "out of range" },
        { &specs.freq, "abc", 0.0f, "is not a value" },
        { &specs.freq, "1.2x", 0.0f, "is not a value" },
        { &specs.freq, "700 dB", 0.0f, "is not a value" },
        { &specs.stage, "", 0.0f, "is not a value" },
        { &specs.slope, "nan", 0.0f, "is not a value" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        float value = -99.0f;
        const auto result = cli::ParameterText::parse (*c.spec, "--x", c.text, value);
        if (c.refusal == nullptr)
        {
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_FLOAT_EQ (value, c.value);
        }
        else
        {
            ASSERT_TRUE (result.failed());
            EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << result.getErrorMessage();
            EXPECT_TRUE (result.getErrorMessage().startsWith ("--x '")) << result.getErrorMessage();
            EXPECT_EQ (value, -99.0f);
        }
    }
}
