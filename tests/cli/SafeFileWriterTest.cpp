#include "CliFixtures.h"
#include "CommandLine.h"
#include "SafeFileWriter.h"

#include <gtest/gtest.h>

namespace
{
// A file stream that accepts `budget` bytes and then fails, as a full disk does.
class FillingStream final : public juce::OutputStream
{
public:
    FillingStream (const juce::File& file, juce::int64 budget) : file_ (file), budget_ (budget) {}

    void flush() override { file_.flush(); }
    bool setPosition (juce::int64 position) override { return file_.setPosition (position); }
    juce::int64 getPosition() override { return file_.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        if (file_.getPosition() + (juce::int64) numBytes > budget_)
            return false;
        return file_.write (data, numBytes);
    }

private:
    juce::FileOutputStream file_;
    juce::int64 budget_;
};
} // namespace

// A write that fails part way (disk full) leaves the old target as it was and no temporary file.
TEST (SafeFileWriter, FailedWriteKeepsTheOldFileAndLeavesNoPart)
{
    const test::ScratchFolder scratch;
    const auto target = scratch.file ("out.wav");
    ASSERT_TRUE (target.replaceWithText ("the previous take"));

    const auto audio = test::music (2, 48000, 48000.0);
    for (const juce::int64 budget : { 20, 100000 })
    {
        SCOPED_TRACE (budget);
        const auto result = cli::SafeFileWriter::writeWav (target, audio, 48000.0, 24, {},
                                                           [budget] (const juce::File& f) { return std::make_unique<FillingStream> (f, budget); });

        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("disk full")) << result.getErrorMessage();
        EXPECT_EQ (target.loadFileAsString(), "the previous take");
        EXPECT_EQ (scratch.names(), juce::StringArray ("out.wav"));
    }

    const auto png = cli::SafeFileWriter::writePng (scratch.file ("plot.png"), juce::Image (juce::Image::RGB, 300, 200, true),
                                                    [] (const juce::File& f) { return std::make_unique<FillingStream> (f, 50); });
    EXPECT_TRUE (png.failed());
    EXPECT_EQ (scratch.names(), juce::StringArray ("out.wav"));
}

// A run stopped part way (Ctrl-C) writes nothing; replacing the input itself needs --force and then
// goes through a complete temporary file.
TEST (SafeFileWriter, StoppedRunAndForcedReplacement)
{
    const test::ScratchFolder scratch;
    const auto input = test::music (2, 30000, 48000.0);
    test::writeWav (scratch.file ("in.wav"), input, 48000.0);
    const auto in = scratch.file ("in.wav").getFullPathName();

    cli::CommandLine::stopRequested = true;
    const auto stopped = test::veerline ({ "render", in, scratch.file ("out.wav").getFullPathName() });
    cli::CommandLine::stopRequested = false;
    EXPECT_EQ (stopped.status, 1);
    EXPECT_NE (stopped.err.find ("stopped"), std::string::npos) << stopped.err;
    EXPECT_EQ (scratch.names(), juce::StringArray ("in.wav"));

    ASSERT_EQ (test::veerline ({ "render", in, scratch.file ("expected.wav").getFullPathName(), "--quiet" }).status, 0);
    const auto forced = test::veerline ({ "render", in, in, "--force", "--quiet" });
    ASSERT_EQ (forced.status, 0) << forced.err;
    EXPECT_TRUE (test::bitIdentical (test::readAudio (scratch.file ("in.wav")), test::readAudio (scratch.file ("expected.wav"))));
    const juce::StringArray expectedNames { "expected.wav", "in.wav" };
    EXPECT_EQ (scratch.names(), expectedNames);
}

// 16 and 24-bit output: within a step of the float signal after TPDF dither (so not plain rounding),
// and the same bytes on every run.
TEST (SafeFileWriter, IntegerOutputIsDitheredAndRepeatable)
{
    const test::ScratchFolder scratch;
    juce::AudioBuffer<float> audio (2, 20000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, 0.25f * (float) std::sin (0.001 * i + c));

    for (const int bits : { 16, 24 })
    {
        SCOPED_TRACE (bits);
        const auto a = scratch.file ("a" + juce::String (bits) + ".wav");
        const auto b = scratch.file ("b" + juce::String (bits) + ".wav");
        ASSERT_TRUE (cli::SafeFileWriter::writeWav (a, audio, 48000.0, bits).wasOk());
        ASSERT_TRUE (cli::SafeFileWriter::writeWav (b, audio, 48000.0, bits).wasOk());
        EXPECT_TRUE (a.hasIdenticalContentTo (b));

        const auto read = test::readAudio (a);
        const auto step = 1.0 / (double) (1 << (bits - 1));
        int notNearest = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const auto error = std::abs ((double) read.getSample (c, i) - (double) audio.getSample (c, i));
                ASSERT_LT (error, 1.5 * step);
                notNearest += error > 0.5 * step ? 1 : 0;
            }
        // With ±1 LSB triangular dither about a quarter of the samples land off the nearest step.
        EXPECT_GT (notNearest, audio.getNumSamples() / 10);
    }
}
