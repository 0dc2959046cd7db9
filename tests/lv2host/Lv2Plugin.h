#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lv2host
{

// URIs mapped to numbers the way a host does it: every URI gets the next free number, and the same
// number on every later call, from any thread (a plug-in and its UI map from theirs).
class UridMap
{
public:
    UridMap();
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeature;
    LV2_URID_Unmap unmapFeature;

private:
    mutable std::mutex mutex_;
    std::deque<std::string> uris_; // unmapped names stay where they are
};

// One LV2 world that has loaded every bundle on LV2_PATH (or one given bundle).
class World
{
public:
    explicit World (const std::string& bundleDirectory = {});
    ~World();

    const LilvPlugin* find (const char* uri) const;
    LilvWorld* get() const noexcept { return world_; }
    UridMap& urids() noexcept { return urids_; }

private:
    LilvWorld* world_ = nullptr;
    UridMap urids_;
};

// A stereo LV2 effect run the way hosts run it: audio ports connected to our buffers, parameters set
// by patch:Set messages in the control port's atom sequence, state through lilv's state API.
class Plugin
{
public:
    Plugin (World& world, const LilvPlugin* plugin, double sampleRate, int maxBlockLength);
    ~Plugin();

    bool isValid() const noexcept { return instance_ != nullptr; }

    // Queued and sent with the next run, as the host sends a dial move.
    void setParameter (const char* parameterUri, float value);

    // The host's bypass: the lv2:enabled port, read by the plug-in at the next run. False when the
    // plug-in has no such port.
    bool setEnabled (bool enabled);

    // In place is allowed: `in` and `out` may be the same buffers.
    void run (const float* const* in, float* const* out, int numFrames);

    // The plug-in's state as lilv writes it into a preset or session (Turtle text).
    std::string saveState();
    bool restoreState (const std::string& turtle);

    // The parameter values the plug-in last reported on its notification port.
    float reportedValue (const char* parameterUri) const;

    LilvInstance* instance() const noexcept { return instance_; }

private:
    void connectPorts();
    void readNotifications();

    World& world_;
    const LilvPlugin* plugin_;
    LilvInstance* instance_ = nullptr;
    int32_t maxBlockLength_, minBlockLength_ = 0;

    LV2_Options_Option options_[3] {};
    LV2_Feature mapFeature_, unmapFeature_, optionsFeature_, boundedFeature_;
    const LV2_Feature* features_[5] {};

    struct Port
    {
        uint32_t index;
        bool isAudio, isAtom, isInput;
    };
    std::vector<Port> ports_;
    std::vector<float> controls_;

    // Atom buffers, 64-bit aligned as the atom extension requires.
    static constexpr size_t atomCapacity = 16384;
    std::vector<uint64_t> control_, notify_;
    LV2_Atom_Forge forge_ {};

    struct Pending
    {
        LV2_URID property;
        float value;
    };
    std::vector<Pending> pending_;
    std::vector<std::pair<LV2_URID, float>> reported_;

    std::vector<float> silence_, discard_;
};

} // namespace lv2host
