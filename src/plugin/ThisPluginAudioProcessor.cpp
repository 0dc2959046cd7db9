#include "plugin/ThisPluginAudioProcessor.h"

#include "editor/ThisPluginAudioProcessorEditor.h"
#include "plugin/OwnImage.h"
#include "plugin/SavedState.h"

#include <cmath>

ThisPluginAudioProcessor::ThisPluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState_ (*this, &undoManager_, "Parameters", parameters_.createParameterLayout())
{
    sectionControlProcessor_.valueTreeState_ = &valueTreeState_;
    diagnosticsTimer_.startTimer (1000);
}

ThisPluginAudioProcessor::~ThisPluginAudioProcessor()
{
    // First, so that no other instance starts listening to this one while it goes.
    th::InstanceRegistry::get().remove (instanceId_);
    diagnosticsTimer_.stopTimer();
}

void ThisPluginAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    th::InstanceRegistry::get().setTrackName (instanceId_, properties.name.value_or (juce::String()));
}

const juce::String ThisPluginAudioProcessor::getName() const { return "qrv Veerline"; }

void ThisPluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumExpectedSamplesPerBlock,
                                        (juce::uint32) getTotalNumOutputChannels() };
    sectionControlProcessor_.prepare (spec);
    preparedSampleRate_.store (sampleRate, std::memory_order_relaxed);

    // The analyser's block length does not depend on the sample rate.
    waveformCapture_.setSampleRate ((int) sampleRate);
    for (auto& meter : levelMeters_)
        meter.prepare (sampleRate);

    // What was heard at another rate is searched as it is; the rest goes on.
    headroomListener_.audioStopped (sampleRate);
    timelineCapture_->audioStopped (sampleRate);

    th::OwnImage::mapIn();
}

void ThisPluginAudioProcessor::releaseResources()
{
    headroomListener_.audioStopped();
    timelineCapture_->audioStopped();
}

void ThisPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void ThisPluginAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void ThisPluginAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, numSamples);

    headroomListener_.capture (buffer, preparedSampleRate_.load (std::memory_order_relaxed));
    if (timelineCapture_->wantsAudio())
    {
        juce::Optional<juce::AudioPlayHead::PositionInfo> position;
        if (auto* playHead = getPlayHead())
            position = playHead->getPosition();
        timelineCapture_->capture (buffer, preparedSampleRate_.load (std::memory_order_relaxed), position.hasValue() ? &*position : nullptr);
    }
    sectionControlProcessor_.process (buffer, hostBypassed);
    publishCoefficients();
    blocksProcessed_.fetch_add (1, std::memory_order_relaxed);

    if (editorOpen_.load (std::memory_order_relaxed))
        feedAnalysis (buffer);
}

// The producers see exactly what leaves the plug-in.
void ThisPluginAudioProcessor::feedAnalysis (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (const auto numChannels = buffer.getNumChannels(); numChannels > 0)
        spectrumAnalyser_.pushSamples (buffer.getReadPointer (0), buffer.getReadPointer (numChannels > 1 ? 1 : 0),
                                       buffer.getNumSamples());

    waveformCapture_.process (buffer);
    for (auto& meter : levelMeters_)
        meter.process (buffer);
}

void ThisPluginAudioProcessor::publishCoefficients() noexcept
{
    const auto& coeffs = sectionControlProcessor_.coeffs_;

    if (coeffs == nullptr)
    {
        if (! inNullCoefficientRun_)
        {
            inNullCoefficientRun_ = true;
            pendingNullCoefficientWarnings_.fetch_add (1, std::memory_order_relaxed);
        }
        return;
    }

    inNullCoefficientRun_ = false;

    // Every record stays referenced by the section's pool, so the reference dropped here is never
    // the last one. If the editor is copying the pointer right now, the next block publishes.
    const juce::SpinLock::ScopedTryLockType lock (scopeLock_);
    if (lock.isLocked() && scopeCoeffs_ != coeffs)
        scopeCoeffs_ = coeffs;
}

ThisPluginAudioProcessor::Coefficients::Ptr ThisPluginAudioProcessor::getScopeCoefficients() const
{
    const juce::SpinLock::ScopedLockType lock (scopeLock_);
    return scopeCoeffs_;
}

void ThisPluginAudioProcessor::flushDiagnostics()
{
    for (auto n = pendingNullCoefficientWarnings_.exchange (0, std::memory_order_relaxed); n > 0; --n)
        juce::Logger::writeToLog ("Warning: sectionControlProcessor_.coeffs_ is null in processBlock");
}

void ThisPluginAudioProcessor::applySetting (const th::HeadroomSearch::Setting& setting)
{
    undoManager_.beginNewTransaction ("Suggested headroom");
    const std::pair<const char*, float> values[] { { th::ParameterIds::stage, (float) setting.stage },
                                                   { th::ParameterIds::freq, setting.freq },
                                                   { th::ParameterIds::slope, setting.slope } };
    for (const auto& [id, value] : values)
        if (auto* p = valueTreeState_.getParameter (id))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->convertTo0to1 (value));
            p->endChangeGesture();
        }
}

double ThisPluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool ThisPluginAudioProcessor::acceptsMidi() const { return false; }
bool ThisPluginAudioProcessor::producesMidi() const { return false; }
bool ThisPluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* ThisPluginAudioProcessor::createEditor()
{
    return new ThisPluginAudioProcessorEditor (*this);
}

bool ThisPluginAudioProcessor::hasEditor() const { return true; }
int ThisPluginAudioProcessor::getNumPrograms() { return 1; }
int ThisPluginAudioProcessor::getCurrentProgram() { return 0; }
void ThisPluginAudioProcessor::setCurrentProgram (int) {}

// VST3 validators reject a program list whose only program has no name.
const juce::String ThisPluginAudioProcessor::getProgramName (int) { return "Default"; }

void ThisPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

void ThisPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState() first moves values the host has just set into the tree, so none is lost.
    juce::MemoryOutputStream stream (destData, true);
    valueTreeState_.copyState().writeToStream (stream);
}

void ThisPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto tree = th::readSavedState (data, (size_t) sizeInBytes);
    if (! tree.isValid())
        return;

    sanitiseState (tree);
    valueTreeState_.replaceState (parametersOnly (tree));
}

// Only the parameters are kept, in the shape this processor saves: whatever else a damaged state
// carries (other types, names, children) would otherwise come back out of the next save, and not
// always byte for byte. A parameter the state lacks takes its default, as it always has.
juce::ValueTree ThisPluginAudioProcessor::parametersOnly (const juce::ValueTree& tree) const
{
    static const juce::Identifier idKey ("id"), valueKey ("value"), paramType ("PARAM");

    // In the order the tree already holds them (the parameter tree's own), so saving is stable.
    juce::ValueTree result (valueTreeState_.state.getType());
    for (const auto current : valueTreeState_.state)
    {
        const auto id = current.getProperty (idKey);
        if (valueTreeState_.getParameter (id.toString()) == nullptr)
            continue;

        auto kept = juce::ValueTree (paramType).setProperty (idKey, id, nullptr);
        const auto stored = storedParameter (tree, id.toString());
        if (stored.hasProperty (valueKey))
            kept.setProperty (valueKey, stored.getProperty (valueKey), nullptr);
        result.appendChild (kept, nullptr);
    }
    return result;
}

// The stored parameter with this id. Only a text id names one: JUCE compares a number with a text as
// numbers, so a tiny number equals every name (each reads as 0) and would hand its value to them all.
juce::ValueTree ThisPluginAudioProcessor::storedParameter (const juce::ValueTree& tree, const juce::String& id)
{
    static const juce::Identifier idKey ("id");

    for (const auto child : tree)
        if (const auto& stored = child.getProperty (idKey); stored.isString() && stored.toString() == id)
            return child;
    return {};
}

// Values from a project file are outside input: a NaN or out-of-range value would reach the
// parameters (and the audio) unchecked, so each is replaced by the default or clamped.
void ThisPluginAudioProcessor::sanitiseState (juce::ValueTree& tree) const
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    for (auto child : tree)
    {
        // Only text names a parameter (turning a NaN into text is undefined in JUCE).
        const auto& id = child.getProperty (idKey);
        auto* parameter = id.isString() ? dynamic_cast<juce::RangedAudioParameter*> (valueTreeState_.getParameter (id.toString()))
                                        : nullptr;

        if (parameter == nullptr || ! child.hasProperty (valueKey))
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto& stored = child.getProperty (valueKey);
        const auto value = stored.isString() ? stored.toString().getDoubleValue() : (double) stored;
        const auto fallback = range.convertFrom0to1 (parameter->getDefaultValue());
        const auto safe = std::isfinite (value) ? juce::jlimit (range.start, range.end, (float) value) : fallback;

        if (! (std::isfinite (value) && juce::exactlyEqual ((double) safe, value)))
            child.setProperty (valueKey, safe, nullptr);
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ThisPluginAudioProcessor();
}
