#include "editor/SettingsStore.h"

#include <nlohmann/json.hpp>

#include <climits>

#if JUCE_WINDOWS
 #include <windows.h>
 #include <shlobj.h>
#endif

namespace my
{

namespace
{
// Our settings are flat; deeper values of a damaged file are dropped as they are read, so that a file
// nested a million levels deep costs a scan, not a million-level document.
nlohmann::json parseSettings (const juce::String& text)
{
    const auto keepShallow = [] (int depth, nlohmann::json::parse_event_t, nlohmann::json&) { return depth <= 4; };
    return nlohmann::json::parse (text.toStdString(), keepShallow, false);
}
} // namespace

namespace
{

// The one place that differs between systems: where each keeps a user's application settings.
juce::String userConfigFolder()
{
#if JUCE_WINDOWS
    WCHAR profile[MAX_PATH] = {};
    const juce::String base = SHGetSpecialFolderPathW (nullptr, profile, CSIDL_PROFILE, FALSE) ? juce::String (profile) : juce::String();
    return base + "\\AppData\\Local\\";
#elif JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName() + "/Library/Application Support/";
#else
    auto base = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (base.isEmpty() || ! juce::File::isAbsolutePath (base))
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config").getFullPathName();
    return base + "/";
#endif
}

} // namespace

SettingsStore::SettingsStore (juce::String makerNameToUse, juce::String productNameToUse)
    : makerName (std::move (makerNameToUse)), productName (std::move (productNameToUse))
{
}

juce::String SettingsStore::getFilePath() const
{
    const auto separator = juce::File::getSeparatorString();
    return userConfigFolder() + makerName + separator + productName + separator + "settings.txt";
}

juce::File SettingsStore::getFile() const
{
    const auto path = getFilePath();
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void SettingsStore::initialise()
{
    if (getFile().existsAsFile())
        return;

    createFile();
    set ("uiScale", 1.0);
    set ("createdAt", nowText());
}

void SettingsStore::createFile()
{
    auto file = getFile();
    if (file == juce::File() || ! file.create().wasOk())
        return;

    file.replaceWithText (juce::String (nlohmann::json::object().dump()));
}

// Read without recursion: a damaged file nested a million levels deep overflows the stack of a
// recursive parser (JUCE's), and takes the host down with it. Our settings are flat, so only the
// top level's plain values are kept.
juce::var SettingsStore::parse() const
{
    const auto file = getFile();
    if (file == juce::File())
        return {};

    const auto json = parseSettings (file.loadFileAsString());
    if (! json.is_object())
        return {};

    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : json.items())
    {
        const juce::Identifier key (juce::String::fromUTF8 (name.c_str()));
        if (value.is_boolean())
            object->setProperty (key, value.get<bool>());
        else if (value.is_number_integer())
        {
            // As JUCE's parser gives them: int when it fits, else int64.
            const auto n = value.get<std::int64_t>();
            if (n >= INT_MIN && n <= INT_MAX)
                object->setProperty (key, (int) n);
            else
                object->setProperty (key, (juce::int64) n);
        }
        else if (value.is_number())
            object->setProperty (key, value.get<double>());
        else if (value.is_string())
            object->setProperty (key, juce::String::fromUTF8 (value.get<std::string>().c_str()));
        else
            object->setProperty (key, {});
    }
    return juce::var (object);
}

juce::var SettingsStore::get (const juce::String& key) const
{
    const auto parsed = parse();
    if (auto* object = parsed.getDynamicObject(); object != nullptr && object->hasProperty (key))
        return object->getProperty (key);

    return "notSet";
}

bool SettingsStore::has (const juce::String& key) const
{
    const auto parsed = parse();
    auto* object = parsed.getDynamicObject();
    return object != nullptr && object->hasProperty (key);
}

void SettingsStore::assign (const juce::String& key, const juce::var& value)
{
    auto file = getFile();
    if (file == juce::File() || ! file.existsAsFile())
        return;

    const auto text = file.loadFileAsString();
    auto json = parseSettings (text);

    if (json.is_discarded() || ! json.is_object())
    {
        // Never lose what the user had: keep the unreadable file beside the fresh one.
        if (file.getSize() > 0)
            file.copyFileTo (file.getSiblingFile (file.getFileName() + ".bak"));
        json = nlohmann::json::object();
    }

    const auto name = key.toStdString();
    if (value.isBool())
        json[name] = (bool) value;
    else if (value.isInt())
        json[name] = (int) value;
    else if (value.isDouble())
        json[name] = (double) value;
    else if (value.isString())
        json[name] = value.toString().toStdString();

    file.replaceWithText (juce::String::fromUTF8 (json.dump().c_str()));
}

void SettingsStore::set (const juce::String& key, const juce::var& value)
{
    assign (key, value);
    touchUpdatedAt();
}

void SettingsStore::touchUpdatedAt()
{
    assign ("updatedAt", nowText());
}

void SettingsStore::increment (const juce::String& key)
{
    if (! has (key))
    {
        set (key, 0);
        return;
    }

    const auto current = (int) get (key);
    if (current != INT_MAX)
        set (key, current + 1);
}

void SettingsStore::countEditorOpen()
{
    const auto last = juce::Time::fromISO8601 (get ("updatedAt").toString());
    const auto now = juce::Time::fromISO8601 (nowText());

    if ((double) (now - last).inMilliseconds() * 0.001 > 2.0)
    {
        increment ("editorOpenCount");
        touchUpdatedAt();
    }
}

juce::String SettingsStore::nowText()
{
    return juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S");
}

} // namespace my
