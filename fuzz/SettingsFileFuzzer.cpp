// Arbitrary bytes as the settings file: an editor opening and closing on it never crashes, leaves a
// valid file with the new scale, and keeps an unreadable file beside it as settings.txt.bak.
#include "FuzzSupport.h"
#include "editor/SettingsStore.h"

#include <juce_events/juce_events.h>

#include <nlohmann/json.hpp>

namespace
{

juce::File configFolder;

void writeSeeds (const juce::File& folder)
{
    if (folder == juce::File())
        return;

    my::SettingsStore store ("Quorvel", "qrv Veerline");
    const juce::File file (store.getFilePath());
    file.deleteFile();
    store.initialise();
    store.countEditorOpen();
    store.set ("uiScale", 1.25);
    file.copyFileTo (folder.getChildFile ("settings"));
    fuzz::writeSeed (folder, "empty-object", juce::MemoryBlock ("{}", 2));
    fuzz::writeSeed (folder, "cut-short", juce::MemoryBlock ("{\"uiScale\":1.", 13));
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static const juce::ScopedJuceInitialiser_GUI juce; // Logger, Time
    configFolder = juce::File::createTempFile ("veerline-settings-fuzz");
    configFolder.createDirectory();
    setenv ("XDG_CONFIG_HOME", configFolder.getFullPathName().toRawUTF8(), 1);
    writeSeeds (fuzz::seedFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    my::SettingsStore store ("Quorvel", "qrv Veerline");
    const juce::File file (store.getFilePath());
    const auto backup = file.getSiblingFile ("settings.txt.bak");
    file.getParentDirectory().createDirectory();
    backup.deleteFile();
    file.replaceWithData (data, size);

    // What an editor does with the file as it opens and closes.
    store.initialise();
    (void) store.get ("uiScale");
    store.countEditorOpen();
    store.set ("uiScale", 1.5);

    const auto after = nlohmann::json::parse (file.loadFileAsString().toStdString(), nullptr, false);
    fuzz::check (after.is_object() && after.contains ("uiScale") && after["uiScale"] == 1.5, "no valid file afterwards");

    // Judged on the text the store reads, which JUCE decodes (a UTF-16 file with its mark reads fine).
    const auto text = juce::String::createStringFromData (data, (int) size);
    const auto before = nlohmann::json::parse (text.toStdString(), nullptr, false);
    if (size > 0 && ! before.is_object())
    {
        juce::MemoryBlock kept;
        fuzz::check (backup.loadFileAsData (kept) && kept == juce::MemoryBlock (data, size), "unreadable file not kept");
    }

    return 0;
}
