#include "plugin/ThisPluginAudioProcessor.h"
#include "support/SettledProcessor.h"
#include "support/SineFit.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using test::getParameter;
using test::setParameter;

TEST (Processor, Identity)
{
    ThisPluginAudioProcessor p;
    EXPECT_EQ (p.getName(), "qrv Veerline");
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    p.setCurrentProgram (3);
    p.changeProgramName (0, "x");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (getParameter (p, "active"), 1.0f);
}

TEST (Processor, SurplusOutputChannelsAreCleared)
{
    ThisPluginAudioProcessor p;
    p.setPlayConfigDetails (1, 2, 44100.0, 64);
    ASSERT_EQ (p.getTotalNumInputChannels(), 1);
    setParameter (p, "active", 0.0f);
    p.prepareToPlay (44100.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (c, i, 0.5f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    EXPECT_EQ (buffer.getSample (0, 10), 0.5f);
    EXPECT_EQ (buffer.findMinMax (1, 0, 64), juce::Range<float> (0.0f, 0.0f));
}

// Hosts of every format pass normalised values through unchecked: far outside 0..1, infinite, NaN.
TEST (Processor, HostValuesOutsideTheRangeOrNotANumberGiveCleanAudio)
{
    ThisPluginAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::Random random (7);
    juce::MidiBuffer midi;

    const float values[] { 2.0f, -1.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN() };
    for (const auto value : values)
    {
        for (auto* parameter : p.getParameters())
            parameter->setValueNotifyingHost (value);

        for (int block = 0; block < 8; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "value " << value << " block " << block;
        }
    }
}

// A phase rotator hands back the same sine, only turned: once the best-fitting sine is taken away,
// nothing may be left above -120 dB. Float filter state fails this by 45 to 95 dB where the poles
// crowd z = 1 (low Freq against the rate, high slope), so the grid reaches for those corners.
TEST (Processor, AddsNoNoiseToASineAtAnySetting)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const float freq : { 20.0f, 100.0f, 300.0f, 1000.0f, 20000.0f })
            for (const float slope : { 0.0f, 0.3f, 0.6f, 1.0f })
                for (const float stage : { 1.0f, 24.5f, 64.0f })
                {
                    const double tone = freq > 500.0f && freq < 5000.0f ? 97.0 : 997.0; // away from Freq
                    const int fade = (int) rate / 2, settle = (int) rate / 4, measured = (int) rate / 2;
                    test::SettledProcessor p (rate, { { "freq", freq }, { "slope", slope }, { "stage", stage } });
                    const auto out = p.run (test::fadedSine (tone, rate, fade + settle + measured, fade, 0.5f));
                    EXPECT_LE (test::residueAfterSineFit (out.data(), tone, rate, fade + settle, measured), -120.0)
                        << rate << " Hz, freq " << freq << ", slope " << slope << ", stage " << stage;
                }
}

TEST (Processor, PublishesTheRecordOnlyOnceTheChainHasOne)
{
    ThisPluginAudioProcessor p;
    setParameter (p, "active", 0.0f);
    p.prepareToPlay (48000.0, 256);
    test::runThrough (p, std::vector<float> (1024, 0.1f), 256);
    EXPECT_EQ (p.getScopeCoefficients(), nullptr);

    setParameter (p, "active", 1.0f);
    test::runThrough (p, std::vector<float> (256, 0.1f), 256);
    const auto record = p.getScopeCoefficients();
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record.get(), p.getSectionControlProcessor().coeffs_.get());
}

TEST (Processor, NullCoefficientWarningIsWrittenOncePerRun)
{
    struct Capture : juce::Logger
    {
        void logMessage (const juce::String& m) override { lines.add (m); }
        juce::StringArray lines;
    } capture;
    juce::Logger::setCurrentLogger (&capture);

    ThisPluginAudioProcessor p;
    setParameter (p, "active", 0.0f);
    p.prepareToPlay (44100.0, 64);
    test::runThrough (p, std::vector<float> (640, 0.0f), 64);
    p.flushDiagnostics();
    p.flushDiagnostics();
    juce::Logger::setCurrentLogger (nullptr);

    ASSERT_EQ (capture.lines.size(), 1);
    EXPECT_EQ (capture.lines[0], "Warning: sectionControlProcessor_.coeffs_ is null in processBlock");
}

struct StateTest : ::testing::Test
{
    void changeAll (ThisPluginAudioProcessor& p)
    {
        auto& um = p.getUndoManager();
        um.beginNewTransaction();
        setParameter (p, "active", 0.0f);
        setParameter (p, "stage", 12.5f);
        setParameter (p, "freq", 2500.0f);
        setParameter (p, "slope", 0.75f);
        setParameter (p, "output", -3.0f);
        um.beginNewTransaction();
    }

    void expectChanged (ThisPluginAudioProcessor& p)
    {
        EXPECT_EQ (getParameter (p, "active"), 0.0f);
        EXPECT_NEAR (getParameter (p, "stage"), 12.5f, 1e-4f);
        EXPECT_NEAR (getParameter (p, "freq"), 2500.0f, 0.01f);
        EXPECT_NEAR (getParameter (p, "slope"), 0.75f, 1e-5f);
        EXPECT_NEAR (getParameter (p, "output"), -3.0f, 1e-5f);
    }

    void expectAllFiniteAndInRange (ThisPluginAudioProcessor& p)
    {
        for (auto* param : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            const auto v = ranged->getValue();
            EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << ranged->getParameterID();
            const auto* raw = p.getValueTreeState().getRawParameterValue (ranged->getParameterID());
            EXPECT_TRUE (std::isfinite (raw->load())) << ranged->getParameterID();
        }
    }
};

TEST_F (StateTest, RoundTripRestoresEveryParameterAndClearsUndo)
{
    ThisPluginAudioProcessor source;
    changeAll (source);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    ThisPluginAudioProcessor target;
    // Parameter moves reach the undo history through the tree; a tree edit stands in for one here.
    target.getValueTreeState().state.setProperty ("edit", 1, &target.getUndoManager());
    ASSERT_TRUE (target.getUndoManager().canUndo());

    target.setStateInformation (state.getData(), (int) state.getSize());
    expectChanged (target);
    EXPECT_FALSE (target.getUndoManager().canUndo());

    juce::MemoryBlock again;
    target.getStateInformation (again);
    EXPECT_EQ (again, state);

    const auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
    EXPECT_EQ (tree.getType().toString(), "Parameters");
    EXPECT_EQ (tree.getNumChildren(), 5);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "PARAM");
}

TEST_F (StateTest, GetStateAppendsToExistingBytes)
{
    ThisPluginAudioProcessor p;
    juce::MemoryBlock block ("0123456789", 10);
    p.getStateInformation (block);
    ASSERT_GT (block.getSize(), 10u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 10), "0123456789");

    ThisPluginAudioProcessor q;
    changeAll (q);
    q.setStateInformation (static_cast<const char*> (block.getData()) + 10, (int) block.getSize() - 10);
    EXPECT_EQ (getParameter (q, "active"), 1.0f);
    EXPECT_NEAR (getParameter (q, "freq"), 1000.0f, 0.01f);
}

TEST_F (StateTest, UnreadableDataChangesNothing)
{
    ThisPluginAudioProcessor p;
    changeAll (p);
    p.getValueTreeState().state.setProperty ("edit", 1, &p.getUndoManager());
    // No type name at the start: nothing can be read.
    const char garbage[] = "\0\x05\x07 not a tree";
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (garbage, 0);
    p.setStateInformation (garbage, (int) sizeof (garbage));
    expectChanged (p);
    EXPECT_TRUE (p.getUndoManager().canUndo());
}

// A damaged project: the tree claims 2^31 - 1 properties in 16 bytes. The plain reader spins for a
// minute on it and then resets every parameter.
TEST_F (StateTest, ImpossibleCountChangesNothing)
{
    const unsigned char hugeCount[] = { 'P', 'a', 'r', 'a', 'm', 'e', 't', 'e', 'r', 's', 0, 0x04, 0xff, 0xff, 0xff, 0x7f };
    ThisPluginAudioProcessor p;
    changeAll (p);
    p.getValueTreeState().state.setProperty ("edit", 1, &p.getUndoManager());
    p.setStateInformation (hugeCount, (int) sizeof (hugeCount));
    expectChanged (p);
    EXPECT_TRUE (p.getUndoManager().canUndo());
}

// A truncated saved state changes nothing; any one damaged byte leaves every parameter finite and in
// range and the audio finite.
TEST_F (StateTest, TruncatedOrDamagedStateIsSafe)
{
    juce::MemoryBlock state;
    {
        ThisPluginAudioProcessor source;
        source.getStateInformation (state);
    }

    ThisPluginAudioProcessor p;
    changeAll (p);
    for (size_t n = 1; n < state.getSize(); ++n)
        p.setStateInformation (state.getData(), (int) n);
    expectChanged (p);

    for (size_t i = 0; i < state.getSize(); ++i)
        for (const auto value : { 0x00, 0x01, 0x7f, 0x80, 0xff })
        {
            auto damaged = state;
            damaged[i] = (char) value;
            p.setStateInformation (damaged.getData(), (int) damaged.getSize());
            for (auto* param : p.getParameters())
                ASSERT_TRUE (std::isfinite (param->getValue()) && param->getValue() >= 0.0f && param->getValue() <= 1.0f)
                    << "byte " << i << " = " << value;
        }

    p.prepareToPlay (44100.0, 512);
    for (const auto x : test::runThrough (p, test::sine (100.0, 44100.0, 4096), 512))
        ASSERT_TRUE (std::isfinite (x));
}

TEST_F (StateTest, MissingNonFiniteAndOutOfRangeValuesAreMadeSafe)
{
    ThisPluginAudioProcessor p;
    changeAll (p);

    juce::ValueTree tree ("Parameters");
    auto add = [&] (const juce::var& id, const juce::var& value) {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        if (! value.isVoid())
            child.setProperty ("value", value, nullptr);
        tree.appendChild (child, nullptr);
    };
    add ("active", std::numeric_limits<double>::quiet_NaN());
    add ("stage", 1.0e9);
    add ("freq", -std::numeric_limits<double>::infinity());
    add ("slope", "banana");
    add ("output", juce::var());
    add (std::numeric_limits<double>::quiet_NaN(), 0.5); // an id that is no text names no parameter

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    p.setStateInformation (out.getData(), (int) out.getDataSize());

    expectAllFiniteAndInRange (p);
    EXPECT_EQ (getParameter (p, "active"), 1.0f);           // NaN: default
    EXPECT_EQ (getParameter (p, "stage"), 64.0f);           // clamped
    EXPECT_NEAR (getParameter (p, "freq"), 1000.0f, 0.01f); // -inf: default
    EXPECT_EQ (getParameter (p, "slope"), 0.0f);            // not a number: 0
    EXPECT_EQ (getParameter (p, "output"), 0.0f);           // no value: default

    p.prepareToPlay (44100.0, 512);
    for (const auto x : test::runThrough (p, test::sine (100.0, 44100.0, 4096), 512))
        ASSERT_TRUE (std::isfinite (x));
}

// Found by fuzzing: JUCE compares a number with a text as numbers, so a child whose id was a tiny number
// (or 0) stood for every parameter; its value went to them all unchecked, and the next save changed again.
TEST_F (StateTest, AnIdThatIsANumberStandsForNoParameter)
{
    for (const juce::var& numberId : { juce::var (1.0e-306), juce::var (0.0), juce::var (0) })
    {
        SCOPED_TRACE (numberId.toString());
        ThisPluginAudioProcessor p, fresh;

        juce::ValueTree tree ("Parameters");
        for (const auto& [id, value] : { std::pair<juce::var, juce::var> { numberId, 5.0 }, { "freq", 500.0 } })
            tree.appendChild (juce::ValueTree ("PARAM").setProperty ("id", id, nullptr).setProperty ("value", value, nullptr), nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        p.setStateInformation (out.getData(), (int) out.getDataSize());

        for (const auto* id : { "active", "stage", "slope", "output" })
            EXPECT_EQ (getParameter (p, id), getParameter (fresh, id)) << id;
        EXPECT_NEAR (getParameter (p, "freq"), 500.0f, 0.01f);

        juce::MemoryBlock first, second;
        p.getStateInformation (first);
        p.setStateInformation (first.getData(), (int) first.getSize());
        p.getStateInformation (second);
        EXPECT_EQ (first, second);
    }
}

} // namespace
