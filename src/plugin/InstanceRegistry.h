#pragma once

#include "plugin/TimelineCapture.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

namespace th
{

// The instances of the plug-in loaded in this process, so that one can listen beside another. Each
// is known by the host's name for its track where the host gives one, else by a number it keeps for
// its life ("Veerline 2"). Entries hold their instance's capture weakly: nothing here keeps an
// instance's parts alive past it.
class InstanceRegistry
{
public:
    struct Peer
    {
        int id = 0;
        juce::String name;
    };

    static InstanceRegistry& get();

    int add (std::weak_ptr<TimelineCapture> capture);
    void remove (int id);
    void setTrackName (int id, const juce::String& name);

    // Every other instance, in the order they were loaded.
    std::vector<Peer> others (int id) const;
    juce::String nameOf (int id) const;
    std::weak_ptr<TimelineCapture> captureOf (int id) const;

private:
    struct Entry
    {
        int id = 0;
        std::weak_ptr<TimelineCapture> capture;
        juce::String trackName;
    };

    juce::String nameOf (const Entry& e) const;

    mutable std::mutex lock_; // hosts may load and remove instances on any thread
    std::vector<Entry> entries_;
    int lastId_ = 0;
};

} // namespace th
