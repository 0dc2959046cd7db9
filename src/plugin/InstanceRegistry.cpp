#include "plugin/InstanceRegistry.h"

#include <algorithm>

namespace th
{

InstanceRegistry& InstanceRegistry::get()
{
    static InstanceRegistry registry;
    return registry;
}

int InstanceRegistry::add (std::weak_ptr<TimelineCapture> capture)
{
    const std::lock_guard<std::mutex> hold (lock_);
    entries_.push_back ({ ++lastId_, std::move (capture), {} });
    return lastId_;
}

void InstanceRegistry::remove (int id)
{
    const std::lock_guard<std::mutex> hold (lock_);
    entries_.erase (std::remove_if (entries_.begin(), entries_.end(), [id] (const Entry& e) { return e.id == id; }), entries_.end());
}

void InstanceRegistry::setTrackName (int id, const juce::String& name)
{
    const std::lock_guard<std::mutex> hold (lock_);
    for (auto& e : entries_)
        if (e.id == id)
            e.trackName = name.trim();
}

juce::String InstanceRegistry::nameOf (const Entry& e) const
{
    return e.trackName.isNotEmpty() ? e.trackName : "Veerline " + juce::String (e.id);
}

std::vector<InstanceRegistry::Peer> InstanceRegistry::others (int id) const
{
    const std::lock_guard<std::mutex> hold (lock_);
    std::vector<Peer> peers;
    for (const auto& e : entries_)
        if (e.id != id)
            peers.push_back ({ e.id, nameOf (e) });
    return peers;
}

juce::String InstanceRegistry::nameOf (int id) const
{
    const std::lock_guard<std::mutex> hold (lock_);
    for (const auto& e : entries_)
        if (e.id == id)
            return nameOf (e);
    return {};
}

std::weak_ptr<TimelineCapture> InstanceRegistry::captureOf (int id) const
{
    const std::lock_guard<std::mutex> hold (lock_);
    for (const auto& e : entries_)
        if (e.id == id)
            return e.capture;
    return {};
}

} // namespace th
