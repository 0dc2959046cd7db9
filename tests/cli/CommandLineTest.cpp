#include "CliFixtures.h"
#include "CommandLine.h"
#include "plugin/ThisPluginAudioProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace
{
int lineCount (const std::string& text)
{
    return (int) std::count (text.begin(), text.end(), '\n');
}
} // namespace

// Every kind of bad input or usage ends with one line on stderr that says what is wrong, a
// non-zero status, and no file written (nor any temporary one left) in the output folder.
TEST (CommandLine, RefusalsGiveOneLineAndLeaveNothingBehind)
{
    const test::ScratchFolder scratch;
    const auto path = [&] (const char* name) { return scratch.file (name).getFullPathName(); };

    test::writeWav (scratch.file ("good.wav"), test::music (2, 4800, 48000.0), 48000.0);
    test::writeWav (scratch.file ("three.wav"), test::music (3, 4800, 48000.0), 48000.0);
    scratch.file ("empty.wav").create();
    {
        juce::MemoryBlock junk;
        for (int i = 0; i < 5000; ++i)
            junk.append (&i, 1);
        junk.append ("RIFF", 4);
        scratch.file ("corrupt.wav").replaceWithData (junk.getData(), junk.getSize());
    }
    {
        auto withNan = test::music (2, 4800, 48000.0);
        withNan.setSample (1, 1234, std::numeric_limits<float>::quiet_NaN());
        test::writeWav (scratch.file ("nan.wav"), withNan, 48000.0);
        auto withInf = test::music (1, 4800, 48000.0);
        withInf.setSample (0, 10, std::numeric_limits<float>::infinity());
        test::writeWav (scratch.file ("inf.wav"), withInf, 48000.0);
    }
    {
        // A WAV header that promises far more data than the file holds.
        const auto good = scratch.file ("good.wav");
        juce::MemoryBlock bytes;
        good.loadFileAsData (bytes);
        bytes.setSize (bytes.getSize() / 2);
        scratch.file ("truncated.wav").replaceWithData (bytes.getData(), bytes.getSize());
    }
    {
        test::writeWav (scratch.file ("good44k.wav"), test::music (2, 4410, 44100.0), 44100.0);
        juce::AudioBuffer<float> silent (2, 4800);
        silent.clear();
        test::writeWav (scratch.file ("silent.wav"), silent, 48000.0);
        // Sound in one half each: they never play at once.
        auto early = test::music (2, 4800, 48000.0), late = early;
        for (int c = 0; c < 2; ++c)
        {
            early.clear (c, 2400, 2400);
            late.clear (c, 0, 2400);
        }
        test::writeWav (scratch.file ("early.wav"), early, 48000.0);
        test::writeWav (scratch.file ("late.wav"), late, 48000.0);
    }
    const auto fixtures = scratch.names();

    struct Case
    {
        juce::StringArray args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        { { "render", path ("missing.wav"), path ("out.wav") }, 1, "does not exist" },
        { { "render", path ("empty.wav"), path ("out.wav") }, 1, "is empty" },
        { { "render", path ("corrupt.wav"), path ("out.wav") }, 1, "unknown format or damaged" },
        { { "render", path ("truncated.wav"), path ("out.wav") }, 1, "damaged" },
        { { "render", path ("three.wav"), path ("out.wav") }, 1, "has 3 channels; only mono and stereo" },
        { { "render", path ("nan.wav"), path ("out.wav") }, 1, "sample 1234 of channel 2 is not a finite number" },
        { { "render", path ("inf.wav"), path ("out.wav") }, 1, "sample 10 of channel 1 is not a finite number" },
        { { "render", scratch.folder.getFullPathName(), path ("out.wav") }, 1, "is a folder" },
        { { "render", path ("good.wav"), path ("no-such-folder/out.wav") }, 1, "does not exist" },
        { { "render", path ("good.wav"), path ("good.wav/out.wav") }, 1, "does not exist" },
        { { "render", path ("good.wav"), path ("good.wav") }, 1, "is the input file; use --force" },
        { { "render", path ("good.wav"), path ("out.wav"), "--freq", "30k" }, 1, "--freq '30k' is out of range (20.0 Hz to 20.0k Hz)" },
        { { "render", path ("good.wav"), path ("out.wav"), "--output", "loud" }, 1, "--output 'loud' is not a value" },
        { { "render", path ("good.wav"), path ("out.wav"), "--state", path ("corrupt.wav") }, 1, "is not a state saved by qrv Veerline" },
        { { "render", path ("good.wav"), path ("out.wav"), "--bits", "20" }, 1, "--bits must be 16, 24 or 32" },
        { { "suggest", path ("good.wav"), "--threads", "0" }, 1, "--threads must be from 1 to 64" },
        { { "suggest", path ("good.wav"), "--threads", "2x" }, 1, "--threads must be from 1 to 64" },
        { { "suggest", path ("good.wav"), "--max-delay", "0.5x" }, 1, "--max-delay must be 'inaudible', a widening from 1x to 100x, or 'off'" },
        { { "suggest", path ("good.wav"), "--max-delay", "2" }, 1, "--max-delay must be" },
        { { "suggest", path ("good.wav"), "--max-delay", "x" }, 1, "--max-delay must be" },
        { { "suggest", path ("good.wav"), "--max-delay", "wide" }, 1, "--max-delay must be" },
        // An empty value is not the default: it would have rendered.
        { { "render", path ("good.wav"), path ("out.wav"), "--stage", "" }, 2, "--stage needs a value (got an empty one)" },
        { { "render", path ("good.wav"), path ("out.wav"), "--stage=" }, 2, "--stage needs a value (got an empty one)" },
        { { "render", path ("good.wav"), path ("out.wav"), "--freq", " " }, 2, "--freq needs a value (got an empty one)" },
        { { "suggest", path ("good.wav"), "--render", "" }, 2, "--render needs a value (got an empty one)" },
        { { "render", path ("good.wav"), path ("out.wav"), "--loud" }, 2, "unknown option '--loud'" },
        { { "render", path ("good.wav"), path ("out.wav"), "--freq" }, 2, "--freq needs a value" },
        { { "render", path ("good.wav") }, 2, "render needs an input and an output file" },
        { { "suggest", path ("good.wav"), "--freq-range", "100" }, 2, "--freq-range needs 2 values" },
        { { "suggest", path ("good.wav"), "--freq-range", "2k", "100" }, 1, "low frequency must be below" },
        { { "suggest", path ("good.wav"), "--max-stage", "70" }, 1, "--max-stage '70' is out of range" },
        { { "suggest", path ("corrupt.wav") }, 1, "unknown format or damaged" },
        { { "align", path ("good.wav"), path ("good44k.wav") }, 1, "runs at 48000 Hz and 'good44k.wav' at 44100 Hz" },
        { { "align", path ("good.wav"), path ("silent.wav") }, 1, "'silent.wav' is silent" },
        { { "align", path ("silent.wav"), path ("good.wav") }, 1, "'silent.wav' is silent" },
        { { "align", path ("early.wav"), path ("late.wav") }, 1, "never sound at the same time" },
        { { "align", path ("good.wav"), path ("good.wav"), "--render", path ("good.wav") }, 1, "is the input file; use --force" },
        { { "align", path ("good.wav"), path ("missing.wav") }, 1, "does not exist" },
        { { "align", path ("good.wav") }, 2, "align needs a reference and a target file" },
        { { "align", path ("good.wav"), path ("good.wav"), "--max-delay", "wide" }, 1, "--max-delay must be" },
        { { "plot", path ("plot.jpg") }, 1, "name the output '.png'" },
        { { "plot", path ("plot.png"), "--rate", "1M" }, 1, "--rate '1M' is out of range" },
        { { "mix", path ("good.wav") }, 2, "unknown command 'mix'" },
        { {}, 2, "no command given" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = test::veerline (c.args);
        EXPECT_EQ (run.status, c.status);
        EXPECT_EQ (lineCount (run.err), 1) << run.err;
        EXPECT_EQ (run.err.rfind ("veerline: ", 0), 0u) << run.err;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
        EXPECT_TRUE (run.out.empty()) << run.out;
        EXPECT_EQ (scratch.names(), fixtures);
    }
}

// The report names the setting and shows per-channel peaks, true peak, RMS, crest factor and the
// asymmetry; --json gives the same as a document; --quiet prints nothing.
TEST (CommandLine, RenderReportsTextJsonAndQuiet)
{
    const test::ScratchFolder scratch;
    // Peaks twice as high upwards as downwards: 0.75 and 0.375.
    juce::AudioBuffer<float> lopsided (1, 4 * 48000);
    for (int i = 0; i < lopsided.getNumSamples(); ++i)
    {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * 100.0 * i / 48000.0;
        lopsided.setSample (0, i, (float) (0.5 * (std::cos (phase) + 0.5 * std::cos (2.0 * phase))));
    }
    test::writeWav (scratch.file ("in.wav"), lopsided, 48000.0);
    const auto in = scratch.file ("in.wav").getFullPathName();

    const auto text = test::veerline ({ "render", in, scratch.file ("a.wav").getFullPathName(), "--freq", "200", "--stage", "8" });
    ASSERT_EQ (text.status, 0) << text.err;
    EXPECT_TRUE (text.err.empty());
    for (const auto* expected : { "stage 8.00, freq 200 Hz, slope 0.00, output 0.00 dB", "mono", "sample peak (dBFS)", "true peak (dBTP)",
                                  "RMS (dBFS)", "crest factor (dB)", "peaks + / - (dBFS)", "asymmetry + / - (dB)", "x real time" })
        EXPECT_NE (text.out.find (expected), std::string::npos) << expected << "\n"
                                                                << text.out;
    // Input asymmetry: 20 log10 (0.75 / 0.375) = 6.02 dB.
    EXPECT_NE (text.out.find ("asymmetry + / - (dB)          6.02"), std::string::npos) << text.out;
    EXPECT_NE (text.out.find ("-2.50 / -8.52"), std::string::npos) << text.out;

    const auto json = test::veerline ({ "render", in, scratch.file ("b.wav").getFullPathName(), "--freq", "200", "--stage", "8", "--json" });
    ASSERT_EQ (json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse (json.out);
    EXPECT_EQ (doc["channels"], 1);
    EXPECT_NEAR (doc["inputLevels"][0]["asymmetryDb"].get<double>(), 6.02, 0.01);
    EXPECT_NEAR (doc["inputLevels"][0]["samplePeakDbfs"].get<double>(), 20.0 * std::log10 (0.75), 0.01);
    EXPECT_NEAR (doc["inputLevels"][0]["rmsDbfs"].get<double>(), 20.0 * std::log10 (0.5 * std::sqrt (0.5 + 0.125)), 0.01);
    // The chain is all-pass: the RMS stays; the output's levels are measured, not copied.
    EXPECT_NEAR (doc["outputLevels"][0]["rmsDbfs"].get<double>(), doc["inputLevels"][0]["rmsDbfs"].get<double>(), 0.05);
    EXPECT_NE (doc["outputLevels"][0]["asymmetryDb"].get<double>(), doc["inputLevels"][0]["asymmetryDb"].get<double>());

    const auto quiet = test::veerline ({ "render", in, scratch.file ("c.wav").getFullPathName(), "--quiet" });
    EXPECT_EQ (quiet.status, 0);
    EXPECT_TRUE (quiet.out.empty() && quiet.err.empty());
    EXPECT_TRUE (scratch.file ("c.wav").existsAsFile());
}

// An output folder that takes no new file is refused before the input is read, so that a long search
// never runs for nothing. /proc takes no new file, even from root.
TEST (CommandLine, UnwritableOutputFolderIsRefusedBeforeTheWork)
{
    if (! juce::File ("/proc").isDirectory())
        GTEST_SKIP() << "needs a folder that refuses new files to every user";
    const test::ScratchFolder scratch;
    const auto missing = scratch.file ("missing.wav").getFullPathName();
    for (const auto& args : { juce::StringArray { "suggest", missing, "--render", "/proc/veerline-out.wav" },
                              juce::StringArray { "render", missing, "/proc/veerline-out.wav" } })
    {
        const auto run = test::veerline (args);
        EXPECT_EQ (run.status, 1);
        EXPECT_NE (run.err.find ("cannot create a file in '/proc'"), std::string::npos) << run.err;
    }
}

// A fractional stage cross-fades two stage counts: the level drops around Freq (fully, half-way at
// a sine on Freq), and render says so in one line; whole counts and bypass say nothing.
TEST (CommandLine, RenderNotesAFractionalStage)
{
    const test::ScratchFolder scratch;
    juce::AudioBuffer<float> sine (1, 2 * 48000);
    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 300.0 * i / 48000.0));
    test::writeWav (scratch.file ("sine.wav"), sine, 48000.0);
    const auto in = scratch.file ("sine.wav").getFullPathName();

    const auto lateRms = [&] (const char* name) {
        const auto audio = test::readAudio (scratch.file (name));
        const auto half = audio.getNumSamples() / 2;
        return audio.getRMSLevel (0, half, half);
    };

    const auto whole = test::veerline ({ "render", in, scratch.file ("whole.wav").getFullPathName(), "--stage", "24", "--freq", "300" });
    ASSERT_EQ (whole.status, 0) << whole.err;
    EXPECT_EQ (whole.out.find ("note:"), std::string::npos) << whole.out;

    const auto half = test::veerline ({ "render", in, scratch.file ("half.wav").getFullPathName(), "--stage", "24.5", "--freq", "300" });
    ASSERT_EQ (half.status, 0) << half.err;
    EXPECT_NE (half.out.find ("note:    stage 24.50 cross-fades 24 and 25 stages, which cuts the level around 300 Hz"), std::string::npos) << half.out;
    EXPECT_LT (lateRms ("half.wav"), 0.01f * lateRms ("whole.wav"));

    const auto json = test::veerline ({ "render", in, scratch.file ("json.wav").getFullPathName(), "--stage", "24.5", "--json" });
    ASSERT_EQ (json.status, 0) << json.err;
    EXPECT_NE (nlohmann::json::parse (json.out).value ("note", std::string()).find ("cross-fades 24 and 25"), std::string::npos) << json.out;

    const auto bypassed = test::veerline ({ "render", in, scratch.file ("bypassed.wav").getFullPathName(), "--stage", "24.5", "--bypass" });
    ASSERT_EQ (bypassed.status, 0) << bypassed.err;
    EXPECT_EQ (bypassed.out.find ("note:"), std::string::npos) << bypassed.out;
}

// The program itself, started as a user starts it, with letters outside ASCII (accents, CJK) in every
// file it is given: the names must reach the files unchanged, whatever the system's own encoding.
TEST (CommandLine, FileNamesInAnyScriptReachTheFiles)
{
    const test::ScratchFolder scratch;
    const auto file = [&] (const char* utf8) { return scratch.file (juce::CharPointer_UTF8 (utf8)); };
    const auto in = file ("entrée-ü 音声.wav");
    const auto state = file ("état-設定.state");
    test::writeWav (in, test::music (2, 4800, 48000.0), 48000.0);
    test::writeWav (scratch.file ("ascii.wav"), test::music (2, 4800, 48000.0), 48000.0);
    {
        ThisPluginAudioProcessor saved;
        test::setParameter (saved, "stage", 9.0f);
        juce::MemoryBlock bytes;
        saved.getStateInformation (bytes);
        ASSERT_TRUE (state.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    const auto program = [] (const juce::StringArray& args) {
        juce::ChildProcess child;
        juce::StringArray command { VEERLINE_CLI_PROGRAM };
        command.addArray (args);
        test::Run run;
        if (! child.start (command))
            return run;
        run.out = child.readAllProcessOutput().toStdString();
        child.waitForProcessToFinish (60000);
        run.status = (int) child.getExitCode();
        return run;
    };

    const auto out = file ("sortie-ß 出力.wav");
    const auto rendered = program ({ "render", in.getFullPathName(), out.getFullPathName(), "--state", state.getFullPathName(), "--json" });
    ASSERT_EQ (rendered.status, 0) << rendered.out;
    EXPECT_EQ (nlohmann::json::parse (rendered.out)["input"].get<std::string>(), in.getFullPathName().toStdString());
    ASSERT_EQ (test::veerline ({ "render", scratch.file ("ascii.wav").getFullPathName(), scratch.file ("ascii-out.wav").getFullPathName(),
                                 "--state", state.getFullPathName(), "--quiet" })
                   .status,
               0);
    EXPECT_TRUE (test::bitIdentical (test::readAudio (out), test::readAudio (scratch.file ("ascii-out.wav"))));

    const auto suggested = file ("提案-ñ.wav");
    EXPECT_EQ (program ({ "suggest", in.getFullPathName(), "--render", suggested.getFullPathName(), "--max-stage", "4", "--quiet" }).status, 0);
    EXPECT_TRUE (suggested.existsAsFile());
    const auto plot = file ("Phasengang-ö 相位.png");
    EXPECT_EQ (program ({ "plot", "--state", state.getFullPathName(), plot.getFullPathName() }).status, 0);
    EXPECT_TRUE (plot.existsAsFile());

    // The output named as the input, by the same name and through a link of another name.
    juce::MemoryBlock before, after;
    ASSERT_TRUE (in.loadFileAsData (before));
    const auto link = file ("链接-å.wav");
    const auto linked = in.createSymbolicLink (link, false);
#if ! JUCE_WINDOWS
    ASSERT_TRUE (linked);
#endif
    for (const auto& target : { in, link })
    {
        if (target == link && ! linked)
            continue; // Windows gives symbolic links only to administrators and developer mode
        const auto refused = program ({ "render", in.getFullPathName(), target.getFullPathName() });
        EXPECT_EQ (refused.status, 1) << refused.out;
        EXPECT_NE (refused.out.find ("is the input file"), std::string::npos) << refused.out;
    }
    ASSERT_TRUE (in.loadFileAsData (after));
    EXPECT_EQ (after, before);
}
