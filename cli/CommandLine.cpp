#include "CommandLine.h"

#include "AlignedPair.h"
#include "AudioFileReader.h"
#include "FileRenderer.h"
#include "LevelReport.h"
#include "ParameterText.h"
#include "PhasePlot.h"
#include "Platform.h"
#include "ProgressBar.h"
#include "SafeFileWriter.h"
#include "analysis/AlignSearch.h"
#include "plugin/SearchedPlugin.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

namespace cli
{

std::atomic<bool> CommandLine::stopRequested { false };

namespace
{
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

// Wrong usage (exit 2): an unknown command or option, a missing or empty value, the wrong number of files.
struct UsageError
{
    juce::String message;
};

// A value the option does not take (exit 1), as for the parameters' values.
struct ValueError
{
    juce::String message;
};

// Options of one command: flags, options taking one value, and positional arguments.
struct Parsed
{
    std::map<juce::String, juce::StringArray> values;
    std::set<juce::String> flags;
    juce::StringArray positional;

    juce::String get (const juce::String& name) const
    {
        const auto it = values.find (name);
        return it == values.end() ? juce::String() : it->second[0];
    }
    bool has (const juce::String& name) const { return flags.count (name) > 0 || values.count (name) > 0; }
};

Parsed parse (const juce::StringArray& args, int first, const std::map<juce::String, int>& valueCounts,
              const std::set<juce::String>& flagNames)
{
    Parsed parsed;
    for (int i = first; i < args.size(); ++i)
    {
        auto arg = args[i];
        if (! arg.startsWith ("--") || arg == "--")
        {
            parsed.positional.add (arg);
            continue;
        }

        juce::String inlineValue;
        bool hasInline = false;
        if (arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInline = true;
        }

        if (flagNames.count (arg) > 0)
        {
            if (hasInline)
                throw UsageError { arg + " takes no value" };
            parsed.flags.insert (arg);
            continue;
        }

        const auto it = valueCounts.find (arg);
        if (it == valueCounts.end())
            throw UsageError { "unknown option '" + arg + "'" };
        if (parsed.values.count (arg) > 0)
            throw UsageError { arg + " is given twice" };

        juce::StringArray values;
        if (hasInline)
            values.add (inlineValue);
        while (values.size() < it->second)
        {
            if (++i >= args.size())
                throw UsageError { arg + " needs " + (it->second == 1 ? juce::String ("a value") : juce::String (it->second) + " values") };
            values.add (args[i]);
        }
        if (values.size() != it->second)
            throw UsageError { arg + " needs " + juce::String (it->second) + " values" };
        // An empty value would otherwise read as "not given" and quietly run with the default.
        for (const auto& value : values)
            if (value.trim().isEmpty())
                throw UsageError { arg + " needs a value (got an empty one)" };
        parsed.values[arg] = values;
    }
    return parsed;
}

// The parameters' options (from the parameter table) and --state; `flags` gains --bypass.
std::map<juce::String, int> parameterOptions (std::set<juce::String>& flags)
{
    std::map<juce::String, int> options { { "--state", 1 } };
    const th::Parameters specs; // the options point into it
    for (const auto& option : ParameterText::options (specs))
    {
        if (! option.isFlag())
            options[option.name] = 1;
        else
            flags.insert (option.name);
    }
    return options;
}

ParameterTexts parameterTexts (const Parsed& p)
{
    ParameterTexts texts;
    const th::Parameters specs; // the options point into it
    for (const auto& option : ParameterText::options (specs))
    {
        if (option.isFlag())
            texts.bypass = p.has (option.name);
        else if (p.values.count (option.name) > 0)
            texts.values[option.name] = p.get (option.name);
    }
    if (p.has ("--state"))
        texts.state = juce::File::getCurrentWorkingDirectory().getChildFile (p.get ("--state"));
    return texts;
}

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

int bitsOption (const Parsed& p)
{
    if (! p.has ("--bits"))
        return 32;
    const auto text = p.get ("--bits").trim();
    if (text != "16" && text != "24" && text != "32")
        throw ValueError { "--bits must be 16, 24 or 32 (got '" + text + "')" };
    return text.getIntValue();
}

// Refuses to write over the input unless forced; even then the input was read whole before and the
// new file replaces it only once complete.
juce::Result checkNotInput (const juce::File& in, const juce::File& out, bool force)
{
    std::error_code error;
    const auto same = out.existsAsFile() && std::filesystem::equivalent (platform::toPath (in), platform::toPath (out), error);
    if ((same || in == out) && ! force)
        return juce::Result::fail ("the output '" + out.getFullPathName() + "' is the input file; use --force to replace it");
    return juce::Result::ok();
}

juce::String describeInput (const juce::File& file, const AudioFileContents& contents)
{
    return file.getFileName() + " (" + contents.formatName + ", " + juce::String (contents.samples.getNumChannels() == 1 ? "mono" : "stereo")
        + ", " + juce::String (contents.sampleRate, 0) + " Hz, " + juce::String (contents.samples.getNumSamples() / contents.sampleRate, 2) + " s)";
}

double secondsSince (double start) { return juce::Time::getMillisecondCounterHiRes() * 0.001 - start; }
double now() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

struct Output
{
    std::ostream& out;
    std::ostream& err;
    bool quiet = false;
    bool json = false;
    bool terminal = false;

    bool showProgress() const { return terminal && ! quiet && ! json; }
};

int fail (Output& o, const juce::String& message)
{
    o.err << "veerline: " << message.toStdString() << "\n";
    return exitFailed;
}

ProgressCallback progressTo (ProgressBar& bar, juce::int64 offset = 0, juce::int64 total = 0)
{
    return [&bar, offset, total] (juce::int64 done, juce::int64 length) {
        bar.update (offset + done, total > 0 ? total : length);
        return ! CommandLine::stopRequested.load();
    };
}

// A fractional stage cross-fades two stage counts, whose sum cancels where the last stage turns the
// phase by 180 degrees: a notch at the frequency, deepest half-way. Users should hear of it from us.
juce::String fractionalStageNote (const FileRenderer& renderer)
{
    const auto stage = renderer.getValue (th::ParameterIds::stage);
    const auto below = std::floor (stage);
    const auto fraction = stage - below;
    if (fraction < 0.001f || fraction > 0.999f || renderer.getValue (th::ParameterIds::active) < 0.5f)
        return {};
    return "stage " + juce::String (stage, 2) + " cross-fades " + juce::String ((int) below) + " and " + juce::String ((int) below + 1)
        + " stages, which cuts the level around " + my::formatValueText (renderer.getValue (th::ParameterIds::freq))
        + " Hz (most at .50); whole stage counts keep it flat";
}

int runRender (const juce::StringArray& args, Output& o)
{
    std::set<juce::String> flags { "--force", "--quiet", "--json" };
    auto options = parameterOptions (flags);
    options["--bits"] = 1;
    const auto p = parse (args, 1, options, flags);
    if (p.positional.size() != 2)
        throw UsageError { "render needs an input and an output file" };

    o.quiet = p.has ("--quiet");
    o.json = p.has ("--json");
    const auto in = fileArgument (p.positional[0]);
    const auto out = fileArgument (p.positional[1]);
    const auto bits = bitsOption (p);

    FileRenderer renderer;
    if (auto r = renderer.configure (parameterTexts (p)); r.failed())
        return fail (o, r.getErrorMessage());
    if (auto r = checkNotInput (in, out, p.has ("--force")); r.failed())
        return fail (o, r.getErrorMessage());
    if (auto r = SafeFileWriter::checkWritable (out); r.failed())
        return fail (o, r.getErrorMessage());

    AudioFileContents contents;
    if (auto r = AudioFileReader::read (in, contents); r.failed())
        return fail (o, r.getErrorMessage());

    const auto n = (juce::int64) contents.samples.getNumSamples();
    const auto seconds = (double) n / contents.sampleRate;
    const auto inputLevels = LevelReport::measure (contents.samples);

    ProgressBar bar (o.err, "render", seconds, o.showProgress());
    const auto start = now();
    if (! renderer.render (contents.samples, contents.sampleRate, progressTo (bar, 0, 2 * n)))
        return fail (o, "stopped; '" + out.getFullPathName() + "' was not written");
    const auto renderSeconds = secondsSince (start);

    if (auto r = SafeFileWriter::writeWav (out, contents.samples, contents.sampleRate, bits, progressTo (bar, n, 2 * n)); r.failed())
    {
        bar.finish();
        return fail (o, r.getErrorMessage());
    }
    bar.finish();
    const auto totalSeconds = secondsSince (start);
    const auto outputLevels = LevelReport::measure (contents.samples);
    const auto note = fractionalStageNote (renderer);

    if (o.json)
    {
        nlohmann::json report {
            { "command", "render" },
            { "input", in.getFullPathName().toStdString() },
            { "output", out.getFullPathName().toStdString() },
            { "sampleRate", contents.sampleRate },
            { "channels", contents.samples.getNumChannels() },
            { "seconds", seconds },
            { "bits", bits },
            { "setting", renderer.describe().toStdString() },
            { "renderSeconds", renderSeconds },
            { "realTimeFactor", renderSeconds > 0.0 ? seconds / renderSeconds : 0.0 },
            { "inputLevels", LevelReport::toJson (inputLevels) },
            { "outputLevels", LevelReport::toJson (outputLevels) }
        };
        if (note.isNotEmpty())
            report["note"] = note.toStdString();
        o.out << report.dump (2) << "\n";
    }
    else if (! o.quiet)
    {
        o.out << "input:   " << describeInput (in, contents) << "\n"
              << "output:  " << out.getFileName() << " (WAV, " << (bits == 32 ? juce::String ("32-bit float") : juce::String (bits) + "-bit, TPDF dither") << ")\n"
              << "setting: " << renderer.describe() << "\n"
              << (note.isEmpty() ? juce::String() : "note:    " + note + "\n")
              << "time:    " << juce::String (totalSeconds, 2) << " s (processing " << juce::String (juce::roundToInt (seconds / juce::jmax (1.0e-6, renderSeconds)))
              << "x real time)\n\n"
              << LevelReport::formatTable (inputLevels, outputLevels);
    }
    return 0;
}

juce::String settingText (const th::HeadroomSearch::Setting& s)
{
    return "--stage " + juce::String (s.stage) + " --freq " + my::formatValueText (s.freq) + " --slope " + my::formatValueText (s.slope);
}

juce::String settingWords (const th::HeadroomSearch::Setting& s)
{
    return "stage " + juce::String (s.stage) + ", freq " + my::formatValueText (s.freq) + " Hz, slope " + my::formatValueText (s.slope);
}

juce::String groupDelayWords (double ms, double hz)
{
    return juce::String (ms, 1) + " ms at " + my::formatValueText ((float) hz) + " Hz";
}

juce::String boundWords (const th::HeadroomSearch::Options& options)
{
    return options.delayBound <= 0.0 ? juce::String ("group delay unbounded (--max-delay off)")
                                     : "group delay kept inaudible" + (options.delayBound > 1.0 ? " x " + juce::String (options.delayBound) : juce::String())
            + " from 40 Hz to 16 kHz";
}

// The options of the searches, suggest and align.
const std::map<juce::String, int> searchValueOptions { { "--render", 1 }, { "--max-stage", 1 }, { "--freq-range", 2 }, { "--max-delay", 1 }, { "--bits", 1 }, { "--threads", 1 } };
const std::set<juce::String> searchFlags { "--force", "--quiet", "--json" };

// --render's file, refused before the search (which can take many seconds) rather than after it.
juce::Result checkRenderOutput (const juce::File& out, std::initializer_list<juce::File> inputs, bool force)
{
    for (const auto& in : inputs)
        if (auto r = checkNotInput (in, out, force); r.failed())
            return r;
    return SafeFileWriter::checkWritable (out);
}

// Renders `audio` in place with a searched setting, its polarity inverted after if asked, and writes it.
juce::Result renderAndWrite (Output& o, const juce::File& out, juce::AudioBuffer<float>& audio, double rate, int bits,
                             const th::HeadroomSearch::Setting& setting, bool invert = false)
{
    const auto n = (juce::int64) audio.getNumSamples();
    FileRenderer renderer;
    renderer.setValues ((float) setting.stage, setting.freq, setting.slope, 0.0f);
    ProgressBar bar (o.err, "render", (double) n / rate, o.showProgress());
    if (! renderer.render (audio, rate, progressTo (bar, 0, 2 * n)))
        return juce::Result::fail ("stopped; '" + out.getFullPathName() + "' was not written");
    if (invert)
        audio.applyGain (-1.0f);
    if (auto r = SafeFileWriter::writeWav (out, audio, rate, bits, progressTo (bar, n, 2 * n)); r.failed())
        return r;
    bar.finish();
    return juce::Result::ok();
}

// The search's limits, as suggest and align take them.
th::HeadroomSearch::Options searchOptions (const Parsed& p, juce::String& maxDelay)
{
    const th::Parameters specs;

    th::HeadroomSearch::Options options;
    if (p.has ("--max-stage"))
    {
        float value = 0.0f;
        if (auto r = ParameterText::parse (specs.stage, "--max-stage", p.get ("--max-stage"), value); r.failed())
            throw ValueError { r.getErrorMessage() };
        options.maxStage = (int) std::floor (value);
    }
    if (p.has ("--freq-range"))
    {
        const auto range = p.values.at ("--freq-range");
        if (auto r = ParameterText::parse (specs.freq, "--freq-range", range[0], options.lowFreq); r.failed())
            throw ValueError { r.getErrorMessage() };
        if (auto r = ParameterText::parse (specs.freq, "--freq-range", range[1], options.highFreq); r.failed())
            throw ValueError { r.getErrorMessage() };
        if (! (options.lowFreq < options.highFreq))
            throw ValueError { "--freq-range: the low frequency must be below the high one" };
    }
    maxDelay = p.has ("--max-delay") ? p.get ("--max-delay").trim() : juce::String ("inaudible");
    if (maxDelay == "off")
        options.delayBound = 0.0;
    else if (maxDelay != "inaudible")
    {
        const auto factor = maxDelay.dropLastCharacters (1);
        options.delayBound = factor.getDoubleValue();
        if (! maxDelay.endsWithChar ('x') || factor.isEmpty() || ! factor.containsOnly ("0123456789.") || ! (options.delayBound >= 1.0 && options.delayBound <= 100.0))
            throw ValueError { "--max-delay must be 'inaudible', a widening from 1x to 100x, or 'off' (got '" + maxDelay + "')" };
    }
    if (p.has ("--threads"))
    {
        const auto text = p.get ("--threads").trim();
        options.threads = text.getIntValue();
        if (! text.containsOnly ("0123456789") || options.threads < 1 || options.threads > 64)
            throw ValueError { "--threads must be from 1 to 64 (got '" + text + "')" };
    }
    else
    {
        options.threads = juce::jmax (1, juce::SystemStats::getNumCpus());
    }

    return options;
}

int runSuggest (const juce::StringArray& args, Output& o)
{
    const auto p = parse (args, 1, searchValueOptions, searchFlags);
    if (p.positional.size() != 1)
        throw UsageError { "suggest needs one input file" };

    o.quiet = p.has ("--quiet");
    o.json = p.has ("--json");
    const auto in = fileArgument (p.positional[0]);
    const auto bits = bitsOption (p);
    juce::String maxDelay;
    const auto options = searchOptions (p, maxDelay);

    juce::File out;
    if (p.has ("--render"))
    {
        out = fileArgument (p.get ("--render"));
        if (auto r = checkRenderOutput (out, { in }, p.has ("--force")); r.failed())
            return fail (o, r.getErrorMessage());
    }

    AudioFileContents contents;
    if (auto r = AudioFileReader::read (in, contents); r.failed())
        return fail (o, r.getErrorMessage());
    const auto n = (juce::int64) contents.samples.getNumSamples();
    const auto seconds = (double) n / contents.sampleRate;

    ProgressBar bar (o.err, "search", seconds, o.showProgress());
    const auto start = now();
    th::SearchedPlugin plugin;
    const auto result = th::HeadroomSearch::run (contents.samples, contents.sampleRate, options, plugin, progressTo (bar));
    bar.finish();
    const auto searchSeconds = secondsSince (start);
    if (result.stopped || result.ranked.empty())
        return fail (o, "stopped");

    const auto& best = result.ranked.front();
    const auto delayWords = [] (const th::HeadroomSearch::Outcome& x) { return groupDelayWords (x.peakDelayMs, x.peakDelayHz); };

    std::vector<ChannelLevels> renderedLevels;
    if (out != juce::File())
    {
        if (auto r = renderAndWrite (o, out, contents.samples, contents.sampleRate, bits, best.setting); r.failed())
            return fail (o, r.getErrorMessage());
        renderedLevels = LevelReport::measure (contents.samples);
    }

    if (o.json)
    {
        const auto outcome = [&] (const th::HeadroomSearch::Outcome& x) {
            return nlohmann::json { { "stage", x.setting.stage }, { "freq", x.setting.freq }, { "slope", x.setting.slope }, { "truePeakDbtp", x.truePeakDb }, { "rmsDbfs", x.rmsDb }, { "gainDb", result.gainDb (x) }, { "groupDelayMs", x.peakDelayMs }, { "groupDelayHz", x.peakDelayHz }, { "options", settingText (x.setting).toStdString() } };
        };
        auto runnersUp = nlohmann::json::array();
        for (size_t i = 1; i < result.ranked.size(); ++i)
            runnersUp.push_back (outcome (result.ranked[i]));

        nlohmann::json report { { "command", "suggest" },
                                { "input", in.getFullPathName().toStdString() },
                                { "sampleRate", contents.sampleRate },
                                { "channels", contents.samples.getNumChannels() },
                                { "seconds", seconds },
                                { "inputTruePeakDbtp", result.inputTruePeakDb },
                                { "inputRmsDbfs", result.inputRmsDb },
                                { "best", outcome (best) },
                                { "gainDb", result.gainDb() },
                                { "runnersUp", runnersUp },
                                { "maxDelay", maxDelay.toStdString() },
                                { "settingsTried", result.settingsTried },
                                { "searchSeconds", searchSeconds } };
        if (out != juce::File())
            report["rendered"] = { { "output", out.getFullPathName().toStdString() },
                                   { "truePeakDbtp", LevelReport::maxTruePeakDb (renderedLevels) },
                                   { "rmsDbfs", LevelReport::overallRmsDb (renderedLevels) },
                                   { "levels", LevelReport::toJson (renderedLevels) } };
        o.out << report.dump (2) << "\n";
    }
    else if (! o.quiet)
    {
        o.out << "input:  " << describeInput (in, contents) << "\n        true peak " << juce::String (result.inputTruePeakDb, 2)
              << " dBTP, RMS " << juce::String (result.inputRmsDb, 2) << " dBFS\n";
        if (best.setting.stage == 0)
            o.out << "best:   no setting lowers the true peak; the file is as symmetric as the chain can make it"
                  << (options.delayBound > 0.0 ? " without audible group delay (--max-delay widens the search)" : "") << "\n";
        else
            o.out << "best:   " << settingWords (best.setting) << "  ->  true peak " << juce::String (best.truePeakDb, 2) << " dBTP, RMS "
                  << juce::String (best.rmsDb, 2) << " dBFS: " << juce::String (result.gainDb(), 2) << " dB headroom gained\n"
                  << "        group delay at most " << delayWords (best) << "\n";
        o.out << "runner-up settings:\n";
        for (size_t i = 1; i < result.ranked.size(); ++i)
        {
            const auto& r = result.ranked[i];
            o.out << "        " << (r.setting.stage == 0 ? juce::String ("stage 0 (input unchanged)") : settingWords (r.setting)).paddedRight (' ', 40)
                  << juce::String (r.truePeakDb, 2).paddedLeft (' ', 7) << " dBTP  " << juce::String (result.gainDb (r), 2).paddedLeft (' ', 5) << " dB"
                  << (r.setting.stage == 0 ? juce::String() : "   delay " + delayWords (r)) << "\n";
        }
        o.out << "searched " << result.settingsTried << " settings in " << juce::String (searchSeconds, 1) << " s, " << boundWords (options) << "\n";
        if (best.setting.stage > 0)
            o.out << "render: veerline render " << p.positional[0] << " OUT.wav " << settingText (best.setting) << "\n";
        if (out != juce::File())
            o.out << "wrote:  " << out.getFileName() << ", true peak " << juce::String (LevelReport::maxTruePeakDb (renderedLevels), 2)
                  << " dBTP, RMS " << juce::String (LevelReport::overallRmsDb (renderedLevels), 2) << " dBFS\n";
    }
    return 0;
}

int runAlign (const juce::StringArray& args, Output& o)
{
    const auto p = parse (args, 1, searchValueOptions, searchFlags);
    if (p.positional.size() != 2)
        throw UsageError { "align needs a reference and a target file" };

    o.quiet = p.has ("--quiet");
    o.json = p.has ("--json");
    const auto referenceFile = fileArgument (p.positional[0]);
    const auto targetFile = fileArgument (p.positional[1]);
    const auto bits = bitsOption (p);
    juce::String maxDelay;
    const auto options = searchOptions (p, maxDelay);

    juce::File out;
    if (p.has ("--render"))
    {
        out = fileArgument (p.get ("--render"));
        if (auto r = checkRenderOutput (out, { referenceFile, targetFile }, p.has ("--force")); r.failed())
            return fail (o, r.getErrorMessage());
    }

    AudioFileContents reference, target;
    if (auto r = AudioFileReader::read (referenceFile, reference); r.failed())
        return fail (o, r.getErrorMessage());
    if (auto r = AudioFileReader::read (targetFile, target); r.failed())
        return fail (o, r.getErrorMessage());
    AlignedPair pair;
    if (auto r = AlignedPair::make (referenceFile.getFileName(), reference, targetFile.getFileName(), target, pair); r.failed())
        return fail (o, r.getErrorMessage());

    const auto rate = target.sampleRate;
    const auto seconds = (double) pair.target.getNumSamples() / rate;
    ProgressBar bar (o.err, "search", seconds, o.showProgress());
    const auto start = now();
    th::SearchedPlugin plugin;
    const auto result = th::AlignSearch::run (pair.reference, pair.target, rate, options, plugin, progressTo (bar));
    bar.finish();
    const auto searchSeconds = secondsSince (start);
    if (result.stopped)
        return fail (o, "stopped");

    const auto* inverted = result.bestInverted();
    const auto& best = result.best();
    const auto& chosen = inverted != nullptr ? *inverted : best;

    if (out != juce::File())
    {
        if (auto r = renderAndWrite (o, out, target.samples, rate, bits, chosen.setting, chosen.inverted); r.failed())
            return fail (o, r.getErrorMessage());
    }

    const auto delayedSide = result.delay.samples >= 0 ? juce::String ("target") : juce::String ("reference");
    const auto delayMs = std::abs (result.delay.ms);

    if (o.json)
    {
        const auto outcome = [&] (const th::AlignSearch::Outcome& x) {
            return nlohmann::json { { "stage", x.setting.stage }, { "freq", x.setting.freq }, { "slope", x.setting.slope }, { "inverted", x.inverted }, { "sumGainDb", x.sumGainDb }, { "correlation", x.correlation }, { "groupDelayMs", x.peakDelayMs }, { "groupDelayHz", x.peakDelayHz }, { "options", settingText (x.setting).toStdString() } };
        };
        auto runnersUp = nlohmann::json::array();
        for (size_t i = 1; i < result.ranked.size(); ++i)
            runnersUp.push_back (outcome (result.ranked[i]));
        auto choices = nlohmann::json::array();
        for (const auto& c : pair.choices)
            choices.push_back (c.toStdString());

        nlohmann::json report {
            { "command", "align" },
            { "reference", referenceFile.getFullPathName().toStdString() },
            { "target", targetFile.getFullPathName().toStdString() },
            { "sampleRate", rate },
            { "channels", pair.target.getNumChannels() },
            { "seconds", seconds },
            { "choices", choices },
            { "correlationBefore", result.correlationBefore },
            { "best", outcome (best) },
            { "bestInverted", inverted != nullptr ? outcome (*inverted) : nlohmann::json() },
            { "runnersUp", runnersUp },
            { "fixes",
              { { "polarity", { { "sumGainDb", result.inverted.sumGainDb }, { "correlation", result.inverted.correlation } } },
                { "rotation", { { "degrees", result.rotation.degrees }, { "sumGainDb", result.rotation.sumGainDb }, { "correlation", result.rotation.correlation } } },
                { "delay", { { "ms", delayMs }, { "samples", std::abs (result.delay.samples) }, { "delayed", delayedSide.toStdString() }, { "inverted", result.delay.inverted }, { "sumGainDb", result.delay.sumGainDb }, { "correlation", result.delay.correlation } } } } },
            { "maxDelay", maxDelay.toStdString() },
            { "settingsTried", result.settingsTried },
            { "searchSeconds", searchSeconds }
        };
        if (out != juce::File())
            report["rendered"] = { { "output", out.getFullPathName().toStdString() }, { "inverted", chosen.inverted }, { "options", settingText (chosen.setting).toStdString() } };
        o.out << report.dump (2) << "\n";
        return 0;
    }
    if (o.quiet)
        return 0;

    const auto gain = [] (double db) { return (db >= 0.0 ? "+" : "") + juce::String (db, 2) + " dB"; };
    const auto corr = [] (double c) { return juce::String (c, 2); };
    const auto line = [&] (const juce::String& what, double sumGainDb, double correlation, const juce::String& after) {
        o.out << "        " << what.paddedRight (' ', 44) << ("sum " + gain (sumGainDb)).paddedRight (' ', 15) << "correlation " << corr (correlation) << after << "\n";
    };

    o.out << "reference: " << describeInput (referenceFile, reference) << "\n"
          << "target:    " << describeInput (targetFile, target) << "\n";
    for (const auto& c : pair.choices)
        o.out << "note:      " << c << "\n";
    o.out << "before:    correlation " << corr (result.correlationBefore) << "\n";
    if (best.setting.stage == 0)
        o.out << "best:      no setting sums better than the target as it is"
              << (options.delayBound > 0.0 ? " without audible group delay (--max-delay widens the search)" : "") << "\n";
    else
        o.out << "best:      " << settingWords (best.setting) << "  ->  sum " << gain (best.sumGainDb) << ", correlation " << corr (result.correlationBefore)
              << " -> " << corr (best.correlation) << "\n"
              << "           group delay at most " << groupDelayWords (best.peakDelayMs, best.peakDelayHz) << "\n";
    if (inverted != nullptr)
        o.out << "inverted:  more with the target's polarity inverted (the host's polarity switch on its track), then "
              << (inverted->setting.stage == 0 ? juce::String ("stage 0") : settingWords (inverted->setting)) << "  ->  sum " << gain (inverted->sumGainDb)
              << ", correlation " << corr (inverted->correlation) << "\n";
    o.out << "runner-up settings:\n";
    for (size_t i = 1; i < result.ranked.size(); ++i)
    {
        const auto& r = result.ranked[i];
        line (r.setting.stage == 0 ? juce::String ("stage 0 (target unchanged)") : settingWords (r.setting), r.sumGainDb, r.correlation,
              r.setting.stage == 0 ? juce::String() : "   delay " + groupDelayWords (r.peakDelayMs, r.peakDelayHz));
    }
    o.out << "the usual fixes on the same pair:\n";
    line ("polarity inverted", result.inverted.sumGainDb, result.inverted.correlation, {});
    line ("constant rotation by " + juce::String (juce::roundToInt (result.rotation.degrees)) + " degrees", result.rotation.sumGainDb, result.rotation.correlation,
          "   (every frequency alike; not a setting of this plug-in)");
    line (result.delay.samples == 0 ? juce::String ("no delay") + (result.delay.inverted ? ", polarity inverted" : "")
                                    : "delay the " + delayedSide + " by " + juce::String (delayMs, 2) + " ms" + (result.delay.inverted ? ", polarity inverted" : ""),
          result.delay.sumGainDb, result.delay.correlation, result.delay.samples == 0 ? juce::String() : "   (adds latency; this plug-in adds none)");
    o.out << "searched " << result.settingsTried << " settings in " << juce::String (searchSeconds, 1) << " s, " << boundWords (options) << "\n";
    if (chosen.setting.stage > 0)
        o.out << "render:    veerline render " << p.positional[1] << " OUT.wav " << settingText (chosen.setting)
              << (chosen.inverted ? "   (then invert the polarity)" : "") << "\n";
    if (out != juce::File())
        o.out << "wrote:     " << out.getFileName() << " (" << (chosen.setting.stage == 0 ? juce::String ("stage 0") : settingWords (chosen.setting))
              << (chosen.inverted ? ", polarity inverted" : "") << ")\n";
    return 0;
}

int runPlot (const juce::StringArray& args, Output& o)
{
    std::set<juce::String> flags { "--quiet" };
    auto options = parameterOptions (flags);
    options["--rate"] = 1;
    options["--size"] = 1;
    const auto p = parse (args, 1, options, flags);
    if (p.positional.size() != 1)
        throw UsageError { "plot needs one output file (PNG)" };
    o.quiet = p.has ("--quiet");

    const auto out = fileArgument (p.positional[0]);
    if (! out.hasFileExtension ("png"))
        return fail (o, "the plot is written as PNG; name the output '.png'");

    double rate = 48000.0;
    if (p.has ("--rate"))
    {
        const auto text = p.get ("--rate");
        rate = (double) my::parseValueText (text);
        if (! text.trim().containsOnly ("0123456789.kKHhZz ") || ! (rate >= 8000.0 && rate <= 384000.0))
            return fail (o, "--rate '" + text + "' is out of range (8000 to 384k Hz)");
    }

    int width = 1200, height = 600;
    if (p.has ("--size"))
    {
        const auto text = p.get ("--size");
        width = text.upToFirstOccurrenceOf ("x", false, true).getIntValue();
        height = text.fromFirstOccurrenceOf ("x", false, true).getIntValue();
        if (width < 400 || height < 240 || width > 8000 || height > 8000)
            return fail (o, "--size '" + text + "' must be WIDTHxHEIGHT from 400x240 to 8000x8000");
    }

    FileRenderer renderer;
    if (auto r = renderer.configure (parameterTexts (p)); r.failed())
        return fail (o, r.getErrorMessage());

    const auto image = PhasePlot::draw (renderer, rate, width, height);
    if (auto r = SafeFileWriter::writePng (out, image); r.failed())
        return fail (o, r.getErrorMessage());

    if (! o.quiet)
        o.out << "wrote " << out.getFileName() << " (" << width << "x" << height << "): " << renderer.describe() << " at "
              << juce::String (rate, 0) << " Hz\n";
    return 0;
}
} // namespace

juce::String CommandLine::usage()
{
    const th::Parameters specs;
    const auto parameters = ParameterText::usage (specs);
    juce::String text ("usage:\n");
    text << "  veerline render IN OUT " << parameters << " [--state FILE]\n"
         << "                         [--bits 16|24|32] [--force] [--quiet] [--json]\n"
         << "  veerline suggest IN [--render OUT] [--max-stage S] [--freq-range LO HI] [--max-delay inaudible|Nx|off]\n"
         << "                      [--threads N] [--bits 16|24|32] [--force] [--quiet] [--json]\n"
         << "  veerline align REFERENCE TARGET [--render OUT] [--max-stage S] [--freq-range LO HI]\n"
         << "                      [--max-delay inaudible|Nx|off] [--threads N] [--bits 16|24|32] [--force] [--quiet] [--json]\n"
         << "  veerline plot " << parameters << " [--state FILE]\n"
         << "                [--rate R] [--size WxH] OUT.png\n"
         << "\n"
         << "Values are read as the plug-in reads typed text: --freq 1.2k, --freq \"700 Hz\", --output -3dB.\n"
         << "Reads WAV, AIFF, FLAC and Ogg Vorbis (mono or stereo); writes WAV, 32-bit float unless --bits says otherwise.\n";
    return text;
}

int CommandLine::run (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    Output o { out, err };
    o.terminal = errIsTerminal;

    const auto command = arguments[0];
    try
    {
        if (command == "render") return runRender (arguments, o);
        if (command == "suggest") return runSuggest (arguments, o);
        if (command == "align") return runAlign (arguments, o);
        if (command == "plot") return runPlot (arguments, o);
        if (command == "help" || command == "--help" || command == "-h")
        {
            out << usage();
            return 0;
        }
        if (command == "--version")
        {
            out << "veerline " << JucePlugin_VersionString << "\n";
            return 0;
        }
        throw UsageError { command.isEmpty() ? juce::String ("no command given") : "unknown command '" + command + "'" };
    }
    catch (const UsageError& e)
    {
        err << "veerline: " << e.message.toStdString() << " (veerline --help shows the usage)\n";
        return exitUsage;
    }
    catch (const ValueError& e)
    {
        return fail (o, e.message);
    }
}

} // namespace cli
