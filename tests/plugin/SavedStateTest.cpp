#include "plugin/SavedState.h"

#include <gtest/gtest.h>

namespace
{

juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock bytesOf (std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (const auto b : bytes)
    {
        const auto c = (char) b;
        block.append (&c, 1);
    }
    return block;
}

juce::ValueTree read (const juce::MemoryBlock& block) { return th::readSavedState (block.getData(), block.getSize()); }

juce::ValueTree chain (int depth)
{
    juce::ValueTree root ("N");
    auto node = root;
    for (int i = 1; i < depth; ++i)
    {
        juce::ValueTree child ("N");
        node.appendChild (child, nullptr);
        node = child;
    }
    return root;
}

// Every kind of value JUCE writes must pass the walk unchanged, or older or richer states would be lost.
TEST (SavedState, ReadsEveryValueTypeJuceWrites)
{
    juce::ValueTree tree ("Parameters");
    tree.setProperty ("int", 7, nullptr);
    tree.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("double", 0.25, nullptr);
    tree.setProperty ("true", true, nullptr);
    tree.setProperty ("false", false, nullptr);
    tree.setProperty ("string", "700 Hz", nullptr);
    tree.setProperty ("empty", juce::String(), nullptr);
    tree.setProperty ("void", juce::var(), nullptr);
    tree.setProperty ("undefined", juce::var::undefined(), nullptr);
    tree.setProperty ("binary", juce::var (juce::MemoryBlock ("\0\1\2", 3)), nullptr);
    tree.setProperty ("array", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);
    for (const auto* id : { "active", "stage" })
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr).setProperty ("value", 1.0f, nullptr);
        tree.appendChild (child, nullptr);
    }
    tree.appendChild (chain (th::SavedStateLimits::maxDepth), nullptr);

    auto bytes = bytesOf (tree);
    EXPECT_TRUE (read (bytes).isEquivalentTo (tree));

    bytes.append ("JUCEPrivateData", 15); // what a wrapper may leave after the tree
    EXPECT_TRUE (read (bytes).isEquivalentTo (tree));
}

TEST (SavedState, EveryTruncationIsRejected)
{
    juce::ValueTree tree ("Parameters");
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", "freq", nullptr).setProperty ("value", 1000.0f, nullptr);
    tree.appendChild (child, nullptr);
    tree.setProperty ("list", juce::Array<juce::var> { 1, "a" }, nullptr);
    const auto bytes = bytesOf (tree);

    for (size_t n = 0; n < bytes.getSize(); ++n)
        EXPECT_FALSE (th::readSavedState (bytes.getData(), n).isValid()) << n << " of " << bytes.getSize();
}

// Counts and sizes that cannot be true, each of which makes the plain reader spin, allocate gigabytes
// or recurse without end.
TEST (SavedState, ImpossibleCountsSizesAndNestingAreRejected)
{
    const auto P = [] (std::initializer_list<int> rest) {
        juce::MemoryBlock block ("P\0", 2);
        block.append (bytesOf (rest).getData(), rest.size());
        return block;
    };

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "2^31 - 1 properties", P ({ 0x04, 0xff, 0xff, 0xff, 0x7f }) },
        { "2^31 - 1 children", P ({ 0x00, 0x04, 0xff, 0xff, 0xff, 0x7f }) },
        { "negative property count", P ({ 0x81, 0x01, 0x00 }) },
        { "count of more than four bytes", P ({ 0x05, 1, 0, 0, 0, 0, 0x00 }) },
        { "string longer than the data", P ({ 0x01, 0x01, 'v', 0, 0x02, 0xe8, 0x03, 5, 'x', 0, 0x00 }) },
        { "binary of 2 GB", P ({ 0x01, 0x01, 'v', 0, 0x04, 0xff, 0xff, 0xff, 0x7f, 8, 0x00 }) },
        { "array of 2^31 - 1 elements", P ({ 0x01, 0x01, 'v', 0, 0x01, 6, 7, 0x04, 0xff, 0xff, 0xff, 0x7f, 0x00 }) },
        { "int with the wrong size", P ({ 0x01, 0x01, 'v', 0, 0x01, 2, 1, 0, 0x00 }) },
        { "property without a name", P ({ 0x01, 0x01, 0, 0x00, 0x00 }) },
        { "child without a type", P ({ 0x00, 0x01, 0x01, 0, 0x00, 0x00 }) },
        // Read lossily, such text would not come back byte for byte when the state is saved again.
        { "name that is not UTF-8", P ({ 0x01, 0x01, 0xff, 0, 0x00, 0x00 }) },
        { "string that is not UTF-8", P ({ 0x01, 0x01, 'v', 0, 0x01, 0x03, 5, 0xff, 0, 0x00 }) },
        { "too many properties", [] { juce::ValueTree t ("P");
                                      for (int i = 0; i <= th::SavedStateLimits::maxPropertiesPerNode; ++i)
                                          t.setProperty ("p" + juce::String (i), i, nullptr);
                                      return bytesOf (t); }() },
        { "too deep", bytesOf (chain (th::SavedStateLimits::maxDepth + 2)) },
        { "100000 deep", [] { juce::MemoryOutputStream out;   // by hand: JUCE's writer would recurse as deep
                              for (int i = 0; i < 100000; ++i)
                                  out.write ("N\0\0\1", 4);
                              out.write ("N\0\0\0", 4);
                              return out.getMemoryBlock(); }() },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (read (c.bytes).isValid()) << c.what;

    // The same shapes with true counts and sizes read fine, so each case above fails for its own reason.
    const juce::MemoryBlock sane[] = {
        P ({ 0x01, 0x01, 'v', 0, 0x01, 0x03, 5, 'x', 0, 0x00 }),           // one string property
        P ({ 0x01, 0x01, 'v', 0, 0x01, 0x05, 1, 1, 0, 0, 0, 0x00 }),       // one int property
        P ({ 0x01, 0x01, 'v', 0, 0x01, 0x04, 7, 0x01, 0x01, 0x00, 0x00 }), // an array holding one void
        P ({ 0x00, 0x01, 0x01, 'C', 0, 0x00, 0x00 }),                      // one child
    };
    for (const auto& bytes : sane)
        EXPECT_TRUE (read (bytes).isValid());
}

} // namespace
