/*
 * Finds an X11 UI in the plug-in's lilv description, loads its binary and instantiates the
 * descriptor with the same URI inside the parent window. The constructor does all of this; a
 * failure returns early with a reason in error_ and handle_ still null, so isValid() has to be
 * checked first. After that the UI gets its time from idleFor().
 */
#include "Lv2Editor.h"

#include <lilv/lilv.h>
#include <lv2/instance-access/instance-access.h>

#include <chrono>
#include <dlfcn.h>
#include <thread>

namespace lv2host
{

Editor::Editor (World& world, const LilvPlugin* plugin, Plugin& instance, unsigned long parentWindow)
{
    auto* x11Class = lilv_new_uri (world.get(), LV2_UI__X11UI);
    auto* uis = lilv_plugin_get_uis (plugin);
    const LilvUI* ui = nullptr;
    // There is no break, so with several X11 UIs the last one listed wins.
    LILV_FOREACH (uis, i, uis)
    if (lilv_ui_is_a (lilv_uis_get (uis, i), x11Class))
        ui = lilv_uis_get (uis, i);
    lilv_node_free (x11Class);
    if (ui == nullptr)
    {
        lilv_uis_free (uis);
        error_ = "the bundle describes no X11 UI";
        return;
    }

    // ui belongs to uis, so the paths and the URI are copied out before the collection is freed.
    char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
    const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
    lilv_uis_free (uis);

    library_ = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
    using Entry = const LV2UI_Descriptor* (*) (uint32_t);
    // A failed dlopen leaves entry null, which skips the loop and ends in the same error as an
    // unmatched URI.
    const auto entry = library_ != nullptr ? reinterpret_cast<Entry> (dlsym (library_, "lv2ui_descriptor")) : nullptr;
    for (uint32_t i = 0; entry != nullptr && descriptor_ == nullptr; ++i)
    {
        const auto* d = entry (i);
        if (d == nullptr)
            break;
        if (uiUri == d->URI)
            descriptor_ = d;
    }
    if (descriptor_ == nullptr)
    {
        error_ = "no lv2ui_descriptor for " + uiUri + " in " + binary;
        lilv_free (binary);
        lilv_free (bundle);
        return;
    }

    // The UI can call back after the constructor returns, so resize_ is a member and the Editor
    // must stay at this address.
    resize_.handle = this;
    resize_.ui_resize = [] (LV2UI_Feature_Handle h, int w, int height) {
        auto& self = *static_cast<Editor*> (h);
        self.width_ = w;
        self.height_ = height;
        return 0;
    };
    const LV2_Feature map { LV2_URID__map, &world.urids().mapFeature };
    const LV2_Feature unmap { LV2_URID__unmap, &world.urids().unmapFeature };
    const LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (parentWindow) };
    // The UI gets the instance's raw handle, so the instance has to outlive the editor.
    const LV2_Feature access { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance.instance()) };
    const LV2_Feature idle { LV2_UI__idleInterface, nullptr };
    const LV2_Feature resize { LV2_UI__resize, &resize_ };
    const LV2_Feature* features[] { &map, &unmap, &parent, &access, &idle, &resize, nullptr };

    LV2UI_Widget widget = nullptr;
    // The plug-in's parameters reach the host on its notification port; nothing is written here.
    const auto write = [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    handle_ = descriptor_->instantiate (descriptor_, lilv_node_as_uri (lilv_plugin_get_uri (plugin)), bundle, write,
                                        nullptr, &widget, features);
    lilv_free (binary);
    lilv_free (bundle);
    if (handle_ == nullptr)
    {
        error_ = "the UI did not instantiate";
        return;
    }
    if (descriptor_->extension_data != nullptr)
        idle_ = static_cast<const LV2UI_Idle_Interface*> (descriptor_->extension_data (LV2_UI__idleInterface));
}

Editor::~Editor()
{
    // The cleanup code lives in the library, so it must run before dlclose.
    if (handle_ != nullptr)
        descriptor_->cleanup (handle_);
    if (library_ != nullptr)
        dlclose (library_);
}

void Editor::idleFor (int milliseconds, int intervalMs)
{
    // Only the sleeps are counted: 25 ms at an interval of 10 gives three rounds, at least 30 ms.
    for (int waited = 0; waited < milliseconds; waited += intervalMs)
    {
        if (idle_ != nullptr)
            idle_->idle (handle_);
        std::this_thread::sleep_for (std::chrono::milliseconds (intervalMs));
    }
}

} // namespace lv2host
