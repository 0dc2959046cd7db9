#include "editor/SettingsStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>

namespace
{

// Each test gets its own maker folder below the test run's private config folder.
struct SettingsStoreTest : ::testing::Test
{
    SettingsStoreTest()
        : store ("QuorvelTest" + juce::String (++counter), "qrv Veerline")
    {
    }

    ~SettingsStoreTest() override { file().getParentDirectory().getParentDirectory().deleteRecursively(); }

    juce::File file() const { return juce::File (store.getFilePath()); }
    nlohmann::json json() const { return nlohmann::json::parse (file().loadFileAsString().toStdString()); }

    void writeRaw (const juce::String& text)
    {
        file().create();
        file().replaceWithText (text);
    }

    // Pretends the last write happened `seconds` ago.
    void ageBy (int seconds)
    {
        auto j = json();
        j["updatedAt"] = (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (seconds)).formatted ("%Y-%m-%dT%H:%M:%S").toStdString();
        file().replaceWithText (j.dump());
    }

    static inline int counter = 0;
    my::SettingsStore store;
};

TEST_F (SettingsStoreTest, LivesInTheUsersConfigFolder)
{
#if JUCE_WINDOWS || JUCE_MAC
    const auto separator = juce::File::getSeparatorString();
    EXPECT_TRUE (juce::File::isAbsolutePath (store.getFilePath()));
    EXPECT_TRUE (store.getFilePath().endsWith (separator + store.makerName + separator + "qrv Veerline" + separator + "settings.txt"));
#else
    const auto config = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    ASSERT_TRUE (config.isNotEmpty());
    EXPECT_EQ (store.getFilePath(), config + "/" + store.makerName + "/qrv Veerline/settings.txt");
#endif
}

TEST_F (SettingsStoreTest, FirstCreationWritesDefaultsButNoCountYet)
{
    EXPECT_FALSE (file().exists());
    EXPECT_EQ (store.get ("uiScale").toString(), "notSet");
    EXPECT_FALSE (store.has ("uiScale"));

    store.initialise();
    store.countEditorOpen(); // the creation itself is a write less than 2 s ago

    ASSERT_TRUE (file().existsAsFile());
    const auto text = file().loadFileAsString();
    EXPECT_FALSE (text.containsAnyOf ("\r\n "));
    const auto j = json();
    EXPECT_EQ (j.size(), 3u);
    EXPECT_EQ (j["uiScale"], 1.0);
    EXPECT_TRUE (j["createdAt"].is_string());
    EXPECT_TRUE (j["updatedAt"].is_string());
    EXPECT_TRUE (text.startsWith ("{\"createdAt\":"));
    EXPECT_FALSE (store.has ("editorOpenCount"));
    EXPECT_EQ (j["createdAt"].get<std::string>().size(), 19u); // 2024-05-01T13:45:10

    store.initialise(); // an existing file is left alone
    EXPECT_EQ (json(), j);
}

TEST_F (SettingsStoreTest, CountsOpeningsMoreThanTwoSecondsApart)
{
    store.initialise();

    ageBy (5);
    store.countEditorOpen();
    EXPECT_EQ ((int) store.get ("editorOpenCount"), 0);

    store.countEditorOpen(); // at once: not counted
    EXPECT_EQ ((int) store.get ("editorOpenCount"), 0);

    ageBy (3);
    store.countEditorOpen();
    ageBy (60);
    store.countEditorOpen();
    EXPECT_EQ ((int) store.get ("editorOpenCount"), 2);
}

TEST_F (SettingsStoreTest, LargestIntIsNotIncremented)
{
    store.initialise();
    store.set ("editorOpenCount", INT_MAX);
    store.increment ("editorOpenCount");
    EXPECT_EQ ((int) store.get ("editorOpenCount"), INT_MAX);
    EXPECT_EQ (json()["editorOpenCount"], INT_MAX);
}

TEST_F (SettingsStoreTest, SetKeepsOtherMembersAndStoresByType)
{
    writeRaw ("{\"foreign\":{\"a\":[1,2]},\"zeta\":\"z\",\"uiScale\":2.0}");
    store.set ("uiScale", 1.25);
    store.set ("flag", true);
    store.set ("name", "Veer");
    store.set ("ignored", juce::var());

    const auto j = json();
    EXPECT_EQ (j["foreign"], nlohmann::json::parse ("{\"a\":[1,2]}"));
    EXPECT_EQ (j["zeta"], "z");
    EXPECT_EQ (j["uiScale"], 1.25);
    EXPECT_EQ (j["flag"], true);
    EXPECT_EQ (j["name"], "Veer");
    EXPECT_FALSE (j.contains ("ignored"));
    EXPECT_TRUE (j.contains ("updatedAt"));
    EXPECT_DOUBLE_EQ ((double) store.get ("uiScale"), 1.25);
}

TEST_F (SettingsStoreTest, UnreadableFileIsKeptAsBackupAndReplaced)
{
    const juce::String broken ("{\"uiScale\": 1.5, oops");
    writeRaw (broken);
    EXPECT_EQ (store.get ("uiScale").toString(), "notSet");

    store.set ("uiScale", 1.75);

    EXPECT_EQ (file().getSiblingFile ("settings.txt.bak").loadFileAsString(), broken);
    EXPECT_DOUBLE_EQ ((double) store.get ("uiScale"), 1.75);
    EXPECT_TRUE (store.has ("updatedAt"));

    writeRaw ("[1,2,3]"); // JSON, but not an object
    EXPECT_FALSE (store.has ("uiScale"));
    store.touchUpdatedAt();
    EXPECT_TRUE (json().is_object());
}

// Bytes that decode to no text at all (a file zeroed by a crash, say) are still the user's file.
TEST_F (SettingsStoreTest, UnreadableFileWithNoTextIsKeptToo)
{
    const char bytes[] = { 0, 0, '{', 0 };
    file().create();
    file().replaceWithData (bytes, sizeof (bytes));

    store.set ("uiScale", 1.25);

    juce::MemoryBlock kept;
    ASSERT_TRUE (file().getSiblingFile ("settings.txt.bak").loadFileAsData (kept));
    EXPECT_EQ (kept, juce::MemoryBlock (bytes, sizeof (bytes)));
    EXPECT_DOUBLE_EQ ((double) store.get ("uiScale"), 1.25);
}

// A damaged file nested far deeper than any stack: read as unreadable, kept, replaced.
TEST_F (SettingsStoreTest, DeeplyNestedFileIsUnreadableNotACrash)
{
    const juce::String nested = juce::String::repeatedString ("[", 1 << 20);
    writeRaw (nested);

    EXPECT_FALSE (store.has ("uiScale"));
    EXPECT_EQ (store.get ("uiScale").toString(), "notSet");
    store.set ("uiScale", 1.5);

    EXPECT_EQ (file().getSiblingFile ("settings.txt.bak").getSize(), (juce::int64) nested.length());
    EXPECT_DOUBLE_EQ ((double) store.get ("uiScale"), 1.5);
}

} // namespace
