#pragma once

#include <clap/clap.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace claphost
{

// A .clap file loaded as a host loads it: the library's clap_entry, initialised with the file's
// path, and its plug-in factory.
class Library
{
public:
    explicit Library (const std::string& path);
    ~Library();

    bool isValid() const noexcept { return factory_ != nullptr; }
    const std::string& error() const noexcept { return error_; }
    const clap_plugin_factory* factory() const noexcept { return factory_; }
    const clap_plugin_entry* entry() const noexcept { return entry_; }

private:
    void* handle_ = nullptr;
    const clap_plugin_entry* entry_ = nullptr;
    const clap_plugin_factory* factory_ = nullptr;
    std::string error_;
};

// Input events the way a host queues them for one process call (sorted by time).
class EventList
{
public:
    void addParameter (clap_id id, double value, uint32_t time = 0, void* cookie = nullptr);
    void clear() { events_.clear(); }
    const clap_input_events* input() noexcept { return &input_; }

private:
    std::vector<clap_event_param_value> events_;
    clap_input_events input_ { this, &size, &get };

    static uint32_t size (const clap_input_events*);
    static const clap_event_header* get (const clap_input_events*, uint32_t index);
};

// One plug-in instance, created through the factory and driven only through the C API.
class Plugin
{
public:
    Plugin (const Library& library, const char* id);
    ~Plugin();

    bool isValid() const noexcept { return plugin_ != nullptr; }
    const clap_plugin* get() const noexcept { return plugin_; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin_->get_extension (plugin_, id));
    }

    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();

    // Processes stereo audio with `events` in the input queue; in place is allowed. Parameter
    // changes the plug-in sends back are counted in outputEvents().
    clap_process_status process (const float* const* in, float* const* out, uint32_t frames, EventList& events);
    int outputEvents() const noexcept { return outputEvents_; }

    // What the plug-in sent back, in order (value and gesture events; room for the first 4096, kept
    // without allocating on the audio thread). Read it while no process call runs.
    struct OutputEvent
    {
        uint16_t type;
        clap_id param;
        double value;
    };
    const std::vector<OutputEvent>& recordedOutput() const noexcept { return recorded_; }

    // The host's main loop, as a host gives it to a plug-in with an editor: the plug-in's timers and
    // its file descriptors (its display connection, its message queue) served for `milliseconds` on
    // this thread, the one that created the plug-in.
    void runMainLoop (int milliseconds);

    std::vector<uint8_t> saveState() const;
    bool loadState (const std::vector<uint8_t>& data) const;

    // Parameter ids in the plug-in's order.
    std::vector<clap_param_info> parameters() const;

private:
    struct Timer
    {
        clap_id id;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point due;
    };

    static const void* hostExtension (const clap_host*, const char* id);

    clap_host host_ {};
    std::thread::id mainThread_ = std::this_thread::get_id();
    std::vector<Timer> timers_;
    std::vector<int> fds_;
    clap_id nextTimer_ = 1;
    std::vector<OutputEvent> recorded_;
    const clap_plugin* plugin_ = nullptr;
    bool active_ = false, processing_ = false;
    int64_t steady_ = 0;
    int outputEvents_ = 0;
    clap_output_events output_ {};
};

} // namespace claphost
