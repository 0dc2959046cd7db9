#pragma once

#include "Lv2Plugin.h"

#include <lv2/ui/ui.h>

#include <string>

namespace lv2host
{

// The plug-in's own X11 UI shown in a window of the host's, as hosts show it: the UI binary opened from
// the bundle's description, given the features it asks for (instance access, the parent window, URID
// mapping, idle calls) and driven by the host's idle calls on the main thread.
class Editor
{
public:
    Editor (World& world, const LilvPlugin* plugin, Plugin& instance, unsigned long parentWindow);
    ~Editor();

    bool isValid() const noexcept { return handle_ != nullptr; }
    const std::string& error() const noexcept { return error_; }

    // The host's idle calls, every `intervalMs`, for `milliseconds` on this thread.
    void idleFor (int milliseconds, int intervalMs = 10);

    // The size the editor asked its parent for.
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }

private:
    void* library_ = nullptr;
    const LV2UI_Descriptor* descriptor_ = nullptr;
    LV2UI_Handle handle_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    LV2UI_Resize resize_ {};
    int width_ = 0, height_ = 0;
    std::string error_;
};

} // namespace lv2host
