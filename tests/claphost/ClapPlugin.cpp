#include "ClapPlugin.h"

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace claphost
{
namespace
{

// The one platform difference: how a shared library and its symbol are opened.
void* openSymbol (const std::string& path, const char* symbol, void*& handle, std::string& error)
{
#if defined(_WIN32)
    handle = LoadLibraryA (path.c_str());
    if (handle == nullptr)
    {
        error = "cannot load " + path;
        return nullptr;
    }
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), symbol));
#else
    auto binary = path;
 #if defined(__APPLE__)
    // On macOS the plug-in is a bundle; its code is the binary inside, named like the bundle.
    const auto name = path.substr (path.find_last_of ('/') + 1);
    binary += "/Contents/MacOS/" + name.substr (0, name.rfind ('.'));
 #endif
    handle = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = dlerror();
        return nullptr;
    }
    return dlsym (handle, symbol);
#endif
}

void closeLibrary (void* handle)
{
#if defined(_WIN32)
    FreeLibrary (static_cast<HMODULE> (handle));
#else
    dlclose (handle);
#endif
}

} // namespace

Library::Library (const std::string& path)
{
    entry_ = static_cast<const clap_plugin_entry*> (openSymbol (path, "clap_entry", handle_, error_));
    if (entry_ == nullptr)
    {
        if (error_.empty())
            error_ = "no clap_entry in " + path;
        return;
    }

    if (! clap_version_is_compatible (entry_->clap_version) || ! entry_->init (path.c_str()))
    {
        error_ = "clap_entry of " + path + " refused to initialise";
        entry_ = nullptr;
        return;
    }

    factory_ = static_cast<const clap_plugin_factory*> (entry_->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (factory_ == nullptr)
        error_ = "no plug-in factory in " + path;
}

Library::~Library()
{
    if (entry_ != nullptr)
        entry_->deinit();
    if (handle_ != nullptr)
        closeLibrary (handle_);
}

void EventList::addParameter (clap_id id, double value, uint32_t time, void* cookie)
{
    clap_event_param_value e {};
    e.header.size = sizeof (e);
    e.header.time = time;
    e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    e.header.type = CLAP_EVENT_PARAM_VALUE;
    e.param_id = id;
    e.cookie = cookie;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    events_.push_back (e);
    std::stable_sort (events_.begin(), events_.end(),
                      [] (const auto& a, const auto& b) { return a.header.time < b.header.time; });
}

uint32_t EventList::size (const clap_input_events* list)
{
    return (uint32_t) static_cast<const EventList*> (list->ctx)->events_.size();
}

const clap_event_header* EventList::get (const clap_input_events* list, uint32_t index)
{
    const auto& events = static_cast<const EventList*> (list->ctx)->events_;
    return index < events.size() ? &events[index].header : nullptr;
}

Plugin::Plugin (const Library& library, const char* id)
{
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    host_.name = "Veerline CLAP test host";
    host_.vendor = "Quorvel";
    host_.url = "";
    host_.version = "1.0.0";
    host_.get_extension = [] (const clap_host*, const char*) -> const void* { return nullptr; };
    host_.request_restart = [] (const clap_host*) {};
    host_.request_process = [] (const clap_host*) {};
    host_.request_callback = [] (const clap_host*) {};

    output_.ctx = this;
    output_.try_push = [] (const clap_output_events* list, const clap_event_header*) {
        ++static_cast<Plugin*> (list->ctx)->outputEvents_;
        return true;
    };

    if (! library.isValid())
        return;

    plugin_ = library.factory()->create_plugin (library.factory(), &host_, id);
    if (plugin_ != nullptr && ! plugin_->init (plugin_))
    {
        plugin_->destroy (plugin_);
        plugin_ = nullptr;
    }
}

Plugin::~Plugin()
{
    if (plugin_ == nullptr)
        return;
    deactivate();
    plugin_->destroy (plugin_);
}

bool Plugin::activate (double sampleRate, uint32_t maxFrames)
{
    deactivate();
    active_ = plugin_->activate (plugin_, sampleRate, 1, maxFrames);
    if (active_)
        processing_ = plugin_->start_processing (plugin_);
    return active_ && processing_;
}

void Plugin::deactivate()
{
    if (processing_)
        plugin_->stop_processing (plugin_);
    if (active_)
        plugin_->deactivate (plugin_);
    processing_ = active_ = false;
}

clap_process_status Plugin::process (const float* const* in, float* const* out, uint32_t frames, EventList& events)
{
    clap_audio_buffer input {}, output {};
    input.data32 = const_cast<float**> (in);
    input.channel_count = 2;
    output.data32 = const_cast<float**> (out);
    output.channel_count = 2;

    clap_process p {};
    p.steady_time = steady_;
    p.frames_count = frames;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = events.input();
    p.out_events = &output_;

    steady_ += frames;
    return plugin_->process (plugin_, &p);
}

std::vector<uint8_t> Plugin::saveState() const
{
    const auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
    std::vector<uint8_t> data;
    if (state == nullptr)
        return data;

    clap_ostream stream { &data, [] (const clap_ostream* s, const void* buffer, uint64_t size) -> int64_t {
                             auto& target = *static_cast<std::vector<uint8_t>*> (s->ctx);
                             const auto* bytes = static_cast<const uint8_t*> (buffer);
                             target.insert (target.end(), bytes, bytes + size);
                             return (int64_t) size;
                         } };
    if (! state->save (plugin_, &stream))
        data.clear();
    return data;
}

bool Plugin::loadState (const std::vector<uint8_t>& data) const
{
    const auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
    if (state == nullptr)
        return false;

    // Handed over in small reads, as a host reading from a file may.
    struct Reader
    {
        const std::vector<uint8_t>& data;
        size_t position = 0;
    } reader { data };

    clap_istream stream { &reader, [] (const clap_istream* s, void* buffer, uint64_t size) -> int64_t {
                             auto& r = *static_cast<Reader*> (s->ctx);
                             const auto n = std::min<size_t> ({ (size_t) size, r.data.size() - r.position, (size_t) 1000 });
                             if (n > 0) // an empty state has no data pointer to copy from
                                 std::memcpy (buffer, r.data.data() + r.position, n);
                             r.position += n;
                             return (int64_t) n;
                         } };
    return state->load (plugin_, &stream);
}

std::vector<clap_param_info> Plugin::parameters() const
{
    std::vector<clap_param_info> result;
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    if (params == nullptr)
        return result;

    for (uint32_t i = 0, n = params->count (plugin_); i < n; ++i)
    {
        clap_param_info info {};
        if (params->get_info (plugin_, i, &info))
            result.push_back (info);
    }
    return result;
}

} // namespace claphost
