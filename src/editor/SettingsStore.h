#pragma once

#include <juce_core/juce_core.h>

namespace my
{

// A few per-user values in a small JSON file shared by every instance on the machine. Nothing is
// cached: every read parses the file and every write rewrites it whole, through a temporary file.
class SettingsStore
{
public:
    SettingsStore (juce::String makerNameToUse, juce::String productNameToUse);

    juce::String getFilePath() const;

    // Creates the file with its defaults when there is none.
    void initialise();
    void createFile();

    // The stored value, or the string "notSet".
    juce::var get (const juce::String& key) const;
    bool has (const juce::String& key) const;

    // Stores ints, doubles, bools and strings; other values leave the member as it is. Always
    // refreshes "updatedAt".
    void set (const juce::String& key, const juce::var& value);
    void touchUpdatedAt();
    void increment (const juce::String& key);

    // Counts an editor opening unless the file was written less than 2 seconds ago.
    void countEditorOpen();

    static juce::String nowText();

    juce::String makerName;
    juce::String productName;

private:
    juce::File getFile() const;
    juce::var parse() const;
    void assign (const juce::String& key, const juce::var& value);
};

} // namespace my
