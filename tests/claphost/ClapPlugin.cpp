/*
 * Loads a CLAP plug-in file and plays the host's part for it, so that tests can drive the real
 * binary through its C interface. A Library opens the file and obtains the factory; a Plugin
 * creates an instance from it and hands it a host table whose callbacks find their way back
 * through host_data. Audio goes through process, with parameter changes coming in from an
 * EventList and the plug-in's own events being recorded on the way out. The editor's timers and
 * file descriptors are registered through the host extensions and served by runMainLoop. An
 * instance is activated before it processes, and it must be gone before its Library is closed.
 */
#include "ClapPlugin.h"

#include <clap/ext/gui.h>
#include <clap/ext/params.h>
#include <clap/ext/posix-fd-support.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
 #include <windows.h>
#else
 #include <dlfcn.h>
 #include <poll.h>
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
    // For example "/x/Foo.clap" gives the name "Foo.clap" and the binary
    // "/x/Foo.clap/Contents/MacOS/Foo".
    binary += "/Contents/MacOS/" + name.substr (0, name.rfind ('.'));
 #endif
    // RTLD_NOW resolves every symbol here, so a missing one fails the load with a message instead
    // of ending the process in a later call. RTLD_LOCAL keeps the plug-in's symbols from
    // satisfying lookups by other libraries.
    handle = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = dlerror();
        return nullptr;
    }
    // A missing symbol returns null with error untouched and the handle open; the caller writes
    // that message and still has to close the handle.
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

// host_data is the address of the Plugin that filled in the table, so a Plugin has to stay at one
// address for as long as its instance lives.
Plugin& owner (const clap_host* host)
{
    return *static_cast<Plugin*> (host->host_data);
}

// The calls a host makes on its audio thread; the tests make them from whichever thread plays.
thread_local bool onAudioThread = false;

// Marks the current thread as the audio thread for one scope, which the thread-check extension
// then reports. The destructor sets false rather than the former value, so an inner scope would
// end the marking of an outer one.
struct AudioThreadCall
{
    AudioThreadCall() { onAudioThread = true; }
    ~AudioThreadCall() { onAudioThread = false; }
};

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

    // The version is checked first, so init is not called on an incompatible entry. It receives
    // the path as given, which on macOS is the bundle and not the binary inside it.
    if (! clap_version_is_compatible (entry_->clap_version) || ! entry_->init (path.c_str()))
    {
        error_ = "clap_entry of " + path + " refused to initialise";
        // A null entry keeps the destructor from calling deinit after an init that failed or did
        // not run. The handle stays set, so the file is still closed.
        entry_ = nullptr;
        return;
    }

    factory_ = static_cast<const clap_plugin_factory*> (entry_->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (factory_ == nullptr)
        error_ = "no plug-in factory in " + path;
}

Library::~Library()
{
    // deinit is code inside the library, so it has to run before the library is unloaded.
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
    // In CLAP -1 is the wildcard for note, port, channel and key: the change applies to the
    // parameter as a whole and not to a single voice.
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    events_.push_back (e);
    // CLAP expects input events in time order. The stable sort keeps events of equal time in the
    // order they were added, so the later of two changes to one parameter still wins: times 17, 0,
    // 17 become 0, 17, 17 with the two 17s unswapped.
    std::stable_sort (events_.begin(), events_.end(),
                      [] (const auto& a, const auto& b) { return a.header.time < b.header.time; });
}

uint32_t EventList::size (const clap_input_events* list)
{
    return (uint32_t) static_cast<const EventList*> (list->ctx)->events_.size();
}

const clap_event_header* EventList::get (const clap_input_events* list, uint32_t index)
{
    // The returned pointer leads into the vector, so it holds until the list is next changed; the
    // list must stay as it is during a process call.
    const auto& events = static_cast<const EventList*> (list->ctx)->events_;
    return index < events.size() ? &events[index].header : nullptr;
}

Plugin::Plugin (const Library& library, const char* id)
{
    // The table is filled in before create_plugin, because the plug-in may call the host from then
    // on.
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    host_.name = "Veerline CLAP test host";
    host_.vendor = "Quorvel";
    host_.url = "";
    host_.version = "1.0.0";
    host_.get_extension = hostExtension;
    // The three requests are accepted and dropped; runMainLoop does not answer them either.
    host_.request_restart = [] (const clap_host*) {};
    host_.request_process = [] (const clap_host*) {};
    host_.request_callback = [] (const clap_host*) {};

    output_.ctx = this;
    // Written through here, as a host readies what its audio thread uses: the first event written to
    // a page nobody touched would fault inside the plug-in's process call.
    recorded_.resize (4096);
    // clear keeps the capacity, and with it the memory that was just written.
    recorded_.clear();
    output_.try_push = [] (const clap_output_events* list, const clap_event_header* event) {
        auto& self = *static_cast<Plugin*> (list->ctx);
        ++self.outputEvents_;
        // This runs inside the plug-in's process call, so the vector must not grow: once the
        // capacity is used up, further events are counted in outputEvents_ but not recorded, and
        // the plug-in is still told that they were taken.
        if (event->space_id == CLAP_CORE_EVENT_SPACE_ID && self.recorded_.size() < self.recorded_.capacity())
        {
            if (event->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* e = reinterpret_cast<const clap_event_param_value*> (event);
                self.recorded_.push_back ({ event->type, e->param_id, e->value });
            }
            else if (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END)
            {
                self.recorded_.push_back ({ event->type, reinterpret_cast<const clap_event_param_gesture*> (event)->param_id, 0.0 });
            }
        }
        return true;
    };

    if (! library.isValid())
        return;

    plugin_ = library.factory()->create_plugin (library.factory(), &host_, id);
    if (plugin_ != nullptr && ! plugin_->init (plugin_))
    {
        // CLAP wants an instance destroyed even when its init fails. The null pointer then keeps
        // the destructor from destroying it again.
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
    // Leaving the active state first lets a test call activate again on the same instance with
    // another rate or block size.
    deactivate();
    active_ = plugin_->activate (plugin_, sampleRate, 1, maxFrames);
    if (active_)
    {
        // start_processing belongs to the audio thread, so the calling thread counts as one until
        // the end of this block.
        const AudioThreadCall call;
        processing_ = plugin_->start_processing (plugin_);
    }
    // When start_processing refuses, the result is false but active_ stays true, so the next
    // deactivate still ends the activation.
    return active_ && processing_;
}

void Plugin::deactivate()
{
    // The reverse order of activate: processing stops, as an audio-thread call, before the
    // main-thread deactivate. With neither flag set this does nothing, so activate and the
    // destructor can call it unconditionally.
    if (processing_)
    {
        const AudioThreadCall call;
        plugin_->stop_processing (plugin_);
    }
    if (active_)
        plugin_->deactivate (plugin_);
    processing_ = active_ = false;
}

// Both buffers are taken as stereo, and in and out may be the same pointers for in-place
// processing. The events are not cleared here: a caller that passes the same list again without
// clearing it sends the changes again.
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

    // Advances after the block's own time was stored, so 64-frame blocks start at 0, 64, 128.
    // Activating again does not reset it.
    steady_ += frames;
    const AudioThreadCall call;
    return plugin_->process (plugin_, &p);
}

const void* Plugin::hostExtension (const clap_host*, const char* extensionId)
{
    // The main thread is recognised by its id and the audio thread by the flag, so a test that
    // calls process from the main thread gets yes to both questions during that call.
    static const clap_host_thread_check threadCheck {
        [] (const clap_host* h) { return std::this_thread::get_id() == owner (h).mainThread_; },
        [] (const clap_host*) { return onAudioThread; }
    };
    // Parameter changes are read from every process call, which runs all the time here.
    static const clap_host_params params {
        [] (const clap_host*, clap_param_rescan_flags) {},
        [] (const clap_host*, clap_id, clap_param_clear_flags) {},
        [] (const clap_host*) {}
    };
    // A period of 0 is raised to 1 ms, as such a timer would otherwise be due on every pass. The
    // first call comes one full period after registration.
    static const clap_host_timer_support timers {
        [] (const clap_host* h, uint32_t periodMs, clap_id* id) {
            auto& self = owner (h);
            const std::chrono::milliseconds period (std::max<uint32_t> (periodMs, 1));
            *id = self.nextTimer_++;
            self.timers_.push_back ({ *id, period, std::chrono::steady_clock::now() + period });
            return true;
        },
        [] (const clap_host* h, clap_id id) {
            auto& t = owner (h).timers_;
            const auto n = t.size();
            t.erase (std::remove_if (t.begin(), t.end(), [id] (const Timer& x) { return x.id == id; }), t.end());
            return t.size() != n;
        }
    };
    // The flags are not kept: runMainLoop polls every descriptor for reading, so changing them
    // succeeds without effect.
    static const clap_host_posix_fd_support fds {
        [] (const clap_host* h, int fd, clap_posix_fd_flags_t) {
            owner (h).fds_.push_back (fd);
            return true;
        },
        [] (const clap_host*, int, clap_posix_fd_flags_t) { return true; },
        [] (const clap_host* h, int fd) {
            auto& f = owner (h).fds_;
            const auto n = f.size();
            f.erase (std::remove (f.begin(), f.end(), fd), f.end());
            return f.size() != n;
        }
    };
    // The editor lives in the host's window at the size it asks for; nothing else is offered.
    static const clap_host_gui gui {
        [] (const clap_host*) {},
        [] (const clap_host*, uint32_t, uint32_t) { return true; },
        [] (const clap_host*) { return false; },
        [] (const clap_host*) { return false; },
        [] (const clap_host*, bool) {}
    };

    // Extension ids are compared by content, since the plug-in's string is not at the same address
    // as the host's. Null is CLAP's answer for an extension that is not offered.
    const std::string name (extensionId);
    if (name == CLAP_EXT_THREAD_CHECK) return &threadCheck;
    if (name == CLAP_EXT_PARAMS) return &params;
    if (name == CLAP_EXT_TIMER_SUPPORT) return &timers;
    if (name == CLAP_EXT_POSIX_FD_SUPPORT) return &fds;
    if (name == CLAP_EXT_GUI) return &gui;
    return nullptr;
}

void Plugin::runMainLoop (int milliseconds)
{
#if defined(_WIN32)
    std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
#else
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds (milliseconds);
    const auto* timerSupport = extension<clap_plugin_timer_support> (CLAP_EXT_TIMER_SUPPORT);
    const auto* fdSupport = extension<clap_plugin_posix_fd_support> (CLAP_EXT_POSIX_FD_SUPPORT);
    for (auto now = clock::now(); now < end; now = clock::now())
    {
        // Sleeps until the earliest timer or the end of the call, whichever comes first: with 100
        // ms left and a timer due in 16, poll waits at most 16, or less when a descriptor becomes
        // readable.
        auto wake = end;
        for (const auto& t : timers_)
            wake = std::min (wake, t.due);
        std::vector<pollfd> polled;
        for (const auto fd : fds_)
            polled.push_back ({ fd, POLLIN, 0 });
        const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds> (wake - now).count();
        // An overdue timer gives a negative wait, which poll would take as no time limit, so it is
        // raised to 0.
        poll (polled.data(), polled.size(), (int) std::max<long long> (timeout, 0));

        // Either list may change inside a callback, so the ones due are collected first.
        for (const auto& p : polled)
            if ((p.revents & POLLIN) != 0 && fdSupport != nullptr)
                fdSupport->on_fd (plugin_, p.fd, CLAP_POSIX_FD_READ);
        std::vector<clap_id> due;
        now = clock::now();
        for (auto& t : timers_)
            if (t.due <= now)
            {
                due.push_back (t.id);
                // The next time counts from now and not from the missed one, so a late timer does
                // not catch up: with a period of 30 ms, due at 30 and served at 100, it is called
                // once and is next due at 130.
                t.due = now + t.period;
            }
        for (const auto id : due)
            if (timerSupport != nullptr)
                timerSupport->on_timer (plugin_, id);
    }
#endif
}

// An empty result means that there is no state extension or that saving failed; a partly written
// state is discarded.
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
                             // Each read gives the smallest of what was asked for, what is left
                             // and 1000 bytes. If the plug-in asks for 4096 at a time, a state of
                             // 2500 bytes arrives as 1000, 1000 and 500, then 0, which marks the
                             // end of the stream.
                             const auto n = std::min<size_t> ({ (size_t) size, r.data.size() - r.position, (size_t) 1000 });
                             if (n > 0) // an empty state has no data pointer to copy from
                                 std::memcpy (buffer, r.data.data() + r.position, n);
                             r.position += n;
                             return (int64_t) n;
                         } };
    return state->load (plugin_, &stream);
}

// The entries keep the plug-in's own order, which the tests index by position. One whose get_info
// fails is left out, and those after it move up.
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
