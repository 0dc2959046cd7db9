#include "Lv2Plugin.h"

#include <lilv/lilv.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstring>

namespace lv2host
{

UridMap::UridMap()
{
    mapFeature.handle = this;
    mapFeature.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); };
    unmapFeature.handle = this;
    unmapFeature.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<UridMap*> (h)->unmap (urid); };
}

LV2_URID UridMap::map (const char* uri)
{
    const std::scoped_lock lock (mutex_);
    for (size_t i = 0; i < uris_.size(); ++i)
        if (uris_[i] == uri)
            return (LV2_URID) (i + 1);

    uris_.emplace_back (uri);
    return (LV2_URID) uris_.size();
}

const char* UridMap::unmap (LV2_URID urid) const
{
    const std::scoped_lock lock (mutex_);
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
}

World::World (const std::string& bundleDirectory)
    : world_ (lilv_world_new())
{
    if (bundleDirectory.empty())
    {
        lilv_world_load_all (world_);
        return;
    }

    // lilv wants a bundle as a directory URI ending in a slash.
    auto path = bundleDirectory;
    if (path.back() != '/')
        path += '/';
    auto* uri = lilv_new_file_uri (world_, nullptr, path.c_str());
    lilv_world_load_bundle (world_, uri);
    lilv_node_free (uri);
}

World::~World()
{
    lilv_world_free (world_);
}

const LilvPlugin* World::find (const char* uri) const
{
    auto* node = lilv_new_uri (world_, uri);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world_), node);
    lilv_node_free (node);
    return plugin;
}

Plugin::Plugin (World& world, const LilvPlugin* plugin, double sampleRate, int maxBlockLength)
    : world_ (world),
      plugin_ (plugin),
      maxBlockLength_ (maxBlockLength),
      control_ (atomCapacity / sizeof (uint64_t)),
      notify_ (atomCapacity / sizeof (uint64_t))
{
    if (plugin_ == nullptr)
        return;

    auto& urids = world_.urids();
    options_[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                    urids.map (LV2_ATOM__Int), &maxBlockLength_ };
    options_[1] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t),
                    urids.map (LV2_ATOM__Int), &minBlockLength_ };
    options_[2] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

    mapFeature_ = { LV2_URID__map, &urids.mapFeature };
    unmapFeature_ = { LV2_URID__unmap, &urids.unmapFeature };
    optionsFeature_ = { LV2_OPTIONS__options, options_ };
    boundedFeature_ = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    features_[0] = &mapFeature_;
    features_[1] = &unmapFeature_;
    features_[2] = &optionsFeature_;
    features_[3] = &boundedFeature_;
    features_[4] = nullptr;

    lv2_atom_forge_init (&forge_, &urids.mapFeature);

    instance_ = lilv_plugin_instantiate (plugin_, sampleRate, features_);
    if (instance_ == nullptr)
        return;

    connectPorts();
    lilv_instance_activate (instance_);
}

Plugin::~Plugin()
{
    if (instance_ != nullptr)
    {
        lilv_instance_deactivate (instance_);
        lilv_instance_free (instance_);
    }
}

void Plugin::connectPorts()
{
    auto* world = world_.get();
    auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

    const auto numPorts = lilv_plugin_get_num_ports (plugin_);
    controls_.assign (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin_, nullptr, nullptr, controls_.data());

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin_, i);
        const Port p { i, lilv_port_is_a (plugin_, port, audioClass), lilv_port_is_a (plugin_, port, atomClass),
                       lilv_port_is_a (plugin_, port, inputClass) };
        ports_.push_back (p);

        if (p.isAtom)
            lilv_instance_connect_port (instance_, i, p.isInput ? control_.data() : notify_.data());
        else if (! p.isAudio)
            lilv_instance_connect_port (instance_, i, &controls_[i]); // enabled, free-wheeling, latency
    }

    lilv_node_free (audioClass);
    lilv_node_free (atomClass);
    lilv_node_free (inputClass);
}

bool Plugin::setEnabled (bool enabled)
{
    auto* world = world_.get();
    auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    auto* designation = lilv_new_uri (world, LV2_CORE_PREFIX "enabled");
    const auto* port = lilv_plugin_get_port_by_designation (plugin_, inputClass, designation);
    lilv_node_free (designation);
    lilv_node_free (inputClass);
    if (port == nullptr)
        return false;

    controls_[lilv_port_get_index (plugin_, port)] = enabled ? 1.0f : 0.0f;
    return true;
}

void Plugin::setParameter (const char* parameterUri, float value)
{
    pending_.push_back ({ world_.urids().map (parameterUri), value });
}

void Plugin::run (const float* const* in, float* const* out, int numFrames)
{
    auto& urids = world_.urids();

    lv2_atom_forge_set_buffer (&forge_, reinterpret_cast<uint8_t*> (control_.data()), atomCapacity);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge_, &sequence, 0);
    for (const auto& change : pending_)
    {
        lv2_atom_forge_frame_time (&forge_, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge_, &object, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge_, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge_, change.property);
        lv2_atom_forge_key (&forge_, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge_, change.value);
        lv2_atom_forge_pop (&forge_, &object);
    }
    lv2_atom_forge_pop (&forge_, &sequence);
    pending_.clear();

    // The output sequence starts as an empty chunk of the buffer's capacity.
    auto* notify = reinterpret_cast<LV2_Atom*> (notify_.data());
    notify->size = (uint32_t) (atomCapacity - sizeof (LV2_Atom));
    notify->type = urids.map (LV2_ATOM__Chunk);

    int audioIn = 0, audioOut = 0;
    for (const auto& p : ports_)
        if (p.isAudio)
            lilv_instance_connect_port (instance_, p.index,
                                        p.isInput ? const_cast<float*> (in[audioIn++]) : out[audioOut++]);

    lilv_instance_run (instance_, (uint32_t) numFrames);
    readNotifications();
}

void Plugin::readNotifications()
{
    auto& urids = world_.urids();
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (notify_.data());
    if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
        return;

    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != urids.map (LV2_ATOM__Object))
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != urids.map (LV2_PATCH__Set))
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, urids.map (LV2_PATCH__value), &value, 0);
        if (property == nullptr || value == nullptr || value->type != urids.map (LV2_ATOM__Float))
            continue;

        const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
        const auto v = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        auto it = std::find_if (reported_.begin(), reported_.end(), [urid] (const auto& r) { return r.first == urid; });
        if (it != reported_.end())
            it->second = v;
        else
            reported_.emplace_back (urid, v);
    }
}

float Plugin::reportedValue (const char* parameterUri) const
{
    const auto urid = world_.urids().map (parameterUri);
    for (const auto& r : reported_)
        if (r.first == urid)
            return r.second;
    return -1.0f;
}

std::string Plugin::saveState()
{
    auto& urids = world_.urids();
    auto* state = lilv_state_new_from_instance (plugin_, instance_, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_);
    if (state == nullptr)
        return {};

    auto* text = lilv_state_to_string (world_.get(), &urids.mapFeature, &urids.unmapFeature, state,
                                       "urn:veerline-test:state", nullptr);
    std::string result (text != nullptr ? text : "");
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

bool Plugin::restoreState (const std::string& turtle)
{
    auto* state = lilv_state_new_from_string (world_.get(), &world_.urids().mapFeature, turtle.c_str());
    if (state == nullptr)
        return false;

    lilv_state_restore (state, instance_, nullptr, nullptr, 0, features_);
    lilv_state_free (state);
    return true;
}

} // namespace lv2host
