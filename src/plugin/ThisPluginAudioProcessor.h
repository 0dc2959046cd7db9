#pragma once

#include "analysis/LevelMeterProcessor.h"
#include "analysis/SpectrumAnalyser.h"
#include "analysis/WaveformCapture.h"
#include "plugin/AlignListener.h"
#include "plugin/HeadroomListener.h"
#include "plugin/InstanceRegistry.h"
#include "plugin/SectionControlProcessor.h"
#include "plugin/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The coefficients' way from the dials to the phase scope's curve:
//
//   audio thread   processBlock
//                    -> sectionControlProcessor_.process: reads the tree; its AllPassChain takes a
//                       record from its CoefficientPool (every 16 samples while freq or slope ramp)
//                       and the section keeps the last one in coeffs_
//                    -> publishCoefficients: coeffs_ into scopeCoeffs_ under a try-lock (never waits)
//   message thread SectionScope::timerCallback (10 Hz)
//                    -> getScopeCoefficients: a copy of scopeCoeffs_ under the same lock
//                    -> PhaseScope::setCoefficients (record, stage); paint draws the curve from it
//
// While no blocks arrive (an idle host), SectionScope makes its own record from the parameters with
// SectionControlProcessor::designRecord, as the audio path would. The pool holds every record it
// made, so the audio thread never drops a last reference.
class ThisPluginAudioProcessor final : public juce::AudioProcessor
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    ThisPluginAudioProcessor();
    ~ThisPluginAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // The host's bypass (the VST3 "Bypass" the framework adds, LV2's lv2:enabled): the same change-over
    // as the power button, with the chain running on, instead of the framework's hard switch.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    // Offline rendering: after prepareToPlay, the next block runs on the current parameter values
    // from its first sample instead of ramping to them. Not while a block runs.
    void settleParameters() noexcept { sectionControlProcessor_.settle(); }
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;

    // Editor side (message thread).
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState_; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager_; }
    const th::Parameters& getParameterSpecs() const noexcept { return parameters_; }
    const th::SectionControlProcessor& getSectionControlProcessor() const noexcept { return sectionControlProcessor_; }

    // The coefficient record the audio path used last, or null before the first active block.
    Coefficients::Ptr getScopeCoefficients() const;

    // How many blocks have been processed so far; the displays tell from it whether audio runs.
    uint64_t getNumBlocksProcessed() const noexcept { return blocksProcessed_.load (std::memory_order_relaxed); }

    // The sample rate of the last prepareToPlay (44.1 kHz before the first); the displays map
    // frequencies with it.
    double getPreparedSampleRate() const noexcept { return preparedSampleRate_.load (std::memory_order_relaxed); }

    // Analysis of the output for the displays; fed only while an editor is open.
    my::SpectrumAnalyser& getSpectrumAnalyser() noexcept { return spectrumAnalyser_; }
    my::WaveformCapture& getWaveformCapture() noexcept { return waveformCapture_; }
    my::LevelMeterProcessor& getLevelMeter (int channel) noexcept { return levelMeters_[(size_t) juce::jlimit (0, 1, channel)]; }
    void setEditorOpen (bool isOpen) noexcept { editorOpen_.store (isOpen, std::memory_order_relaxed); }
    bool isEditorOpen() const noexcept { return editorOpen_.load (std::memory_order_relaxed); }

    // Listens to the input and suggests the setting with the most headroom (message thread).
    th::HeadroomListener& getHeadroomListener() noexcept { return headroomListener_; }

    // Aligns this track to another instance's in the same host (message thread); the others are
    // found in the InstanceRegistry under this id.
    th::AlignListener& getAlignListener() noexcept { return alignListener_; }
    int getInstanceId() const noexcept { return instanceId_; }

    // Stage, frequency and slope together, as one step of the undo history and one gesture per
    // parameter for the host.
    void applySetting (const th::HeadroomSearch::Setting& setting);

    // Writes diagnostics that the audio thread has queued; runs from a timer on the message thread.
    void flushDiagnostics();

private:
    void process (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept;
    void publishCoefficients() noexcept;
    void feedAnalysis (const juce::AudioBuffer<float>& buffer) noexcept;
    void sanitiseState (juce::ValueTree& tree) const;
    juce::ValueTree parametersOnly (const juce::ValueTree& tree) const;
    static juce::ValueTree storedParameter (const juce::ValueTree& tree, const juce::String& id);

    th::Parameters parameters_;
    juce::UndoManager undoManager_;
    juce::AudioProcessorValueTreeState valueTreeState_;

    // Swapped by the audio thread only when the message thread is not copying it; the reader holds
    // the lock just for the pointer copy and the audio thread never waits for it.
    Coefficients::Ptr scopeCoeffs_;
    mutable juce::SpinLock scopeLock_;

    my::SpectrumAnalyser spectrumAnalyser_;
    my::WaveformCapture waveformCapture_;
    std::array<my::LevelMeterProcessor, 2> levelMeters_ { my::LevelMeterProcessor { 0 }, my::LevelMeterProcessor { 1 } };

    th::SectionControlProcessor sectionControlProcessor_;

    // The audio thread never logs: it counts runs of blocks without coefficients for the timer.
    bool inNullCoefficientRun_ = false;
    std::atomic<int> pendingNullCoefficientWarnings_ { 0 };
    juce::TimedCallback diagnosticsTimer_ { [this] { flushDiagnostics(); } };

    std::atomic<double> preparedSampleRate_ { 44100.0 };
    std::atomic<uint64_t> blocksProcessed_ { 0 };
    std::atomic<bool> editorOpen_ { false };

    // What this instance hears, for its own alignment and for others aligning to it.
    std::shared_ptr<th::TimelineCapture> timelineCapture_ = std::make_shared<th::TimelineCapture>();
    int instanceId_ = th::InstanceRegistry::get().add (timelineCapture_);

    // Last, so that they and their search threads are gone before anything they set.
    th::HeadroomListener headroomListener_ { [this] (const th::HeadroomSearch::Setting& s) { applySetting (s); } };
    th::AlignListener alignListener_ { timelineCapture_, [this] (const th::AlignSearch::Setting& s) { applySetting (s); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThisPluginAudioProcessor)
};
