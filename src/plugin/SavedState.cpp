#include "plugin/SavedState.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace th
{

namespace
{

// Mirrors juce::ValueTree::readFromStream and juce::var::readFromStream byte for byte, but reads
// nothing: it only says whether those readers would consume a whole, sane tree.
class TreeWalker
{
public:
    TreeWalker (const void* data, size_t numBytes)
        : next (static_cast<const juce::uint8*> (data)), left (numBytes) {}

    bool tree (int depth)
    {
        if (depth > SavedStateLimits::maxDepth || ++nodes > SavedStateLimits::maxNodes)
            return false;

        int numProperties = 0, numChildren = 0;

        if (! name() || ! count (numProperties) || numProperties > SavedStateLimits::maxPropertiesPerNode)
            return false;

        for (int i = 0; i < numProperties; ++i)
            if (! name() || ! value (depth + 1))
                return false;

        // Each child needs at least four bytes; the node limit bounds the rest.
        if (! count (numChildren) || (size_t) numChildren > left / 4)
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! tree (depth + 1))
                return false;

        return true;
    }

    size_t consumed (size_t numBytes) const noexcept { return numBytes - left; }

private:
    enum Marker { intMarker = 1,
                  trueMarker,
                  falseMarker,
                  doubleMarker,
                  stringMarker,
                  int64Marker,
                  arrayMarker,
                  binaryMarker,
                  undefinedMarker };

    bool skip (size_t n)
    {
        if (n > left)
            return false;

        next += n;
        left -= n;
        return true;
    }

    // A non-empty, terminated UTF-8 name.
    bool name()
    {
        const auto limit = std::min (left, (size_t) SavedStateLimits::maxNameBytes + 1);
        const auto* end = static_cast<const juce::uint8*> (std::memchr (next, 0, limit));
        return end != nullptr && end != next && isUtf8 ((size_t) (end - next)) && skip ((size_t) (end - next) + 1);
    }

    // JUCE writes every text as valid UTF-8. Other bytes were seen not to come back byte for byte when
    // such a state was saved again, so they make the state unreadable. Strict UTF-8 (RFC 3629), which
    // juce::CharPointer_UTF8::isValidString does not check.
    bool isUtf8 (size_t numBytes) const
    {
        for (size_t i = 0; i < numBytes;)
        {
            const auto c = next[i];
            size_t length = 0;
            juce::uint32 lowest = 0, point = 0;

            if (c < 0x80)
            {
                ++i;
                continue;
            }
            if ((c & 0xe0) == 0xc0)
            {
                length = 2;
                lowest = 0x80;
                point = c & 0x1fu;
            }
            else if ((c & 0xf0) == 0xe0)
            {
                length = 3;
                lowest = 0x800;
                point = c & 0x0fu;
            }
            else if ((c & 0xf8) == 0xf0)
            {
                length = 4;
                lowest = 0x10000;
                point = c & 0x07u;
            }
            else
                return false;

            if (i + length > numBytes)
                return false;

            for (size_t k = 1; k < length; ++k)
            {
                if ((next[i + k] & 0xc0) != 0x80)
                    return false;
                point = (point << 6) | (next[i + k] & 0x3fu);
            }

            // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
            if (point < lowest || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
                return false;

            i += length;
        }
        return true;
    }

    // juce::OutputStream::writeCompressedInt: a length byte (sign in the top bit), then up to four
    // little-endian bytes. Counts are never negative.
    bool count (int& result)
    {
        if (left == 0)
            return false;

        const auto sizeByte = *next;
        const auto numBytes = (size_t) (sizeByte & 0x7f);

        if ((sizeByte & 0x80) != 0 || numBytes > 4 || ! skip (1) || numBytes > left)
            return false;

        juce::uint32 n = 0;
        for (size_t i = 0; i < numBytes; ++i)
            n |= (juce::uint32) next[i] << (8 * i);

        skip (numBytes);

        if (n > (juce::uint32) std::numeric_limits<int>::max())
            return false;

        result = (int) n;
        return true;
    }

    bool value (int depth)
    {
        int numBytes = 0;

        if (depth > SavedStateLimits::maxDepth || ! count (numBytes))
            return false;

        if (numBytes == 0)
            return true; // void

        if (numBytes - 1 > SavedStateLimits::maxValueBytes || (size_t) numBytes > left)
            return false;

        const auto marker = *next;
        skip (1);
        const auto payload = (size_t) numBytes - 1;

        switch (marker)
        {
            case intMarker: return payload == 4 && skip (4);
            case int64Marker:
            case doubleMarker: return payload == 8 && skip (8);
            case trueMarker:
            case falseMarker: return payload == 0;
            case stringMarker: // the text, then a terminating zero
                return payload > 0 && next[payload - 1] == 0 && isUtf8 (payload - 1) && skip (payload);
            case binaryMarker: return skip (payload);

            case arrayMarker:
            {
                const auto start = left;
                int numElements = 0;

                if (! count (numElements) || numElements > SavedStateLimits::maxArrayElements)
                    return false;

                for (int i = 0; i < numElements; ++i)
                    if (! value (depth + 1))
                        return false;

                return start - left == payload;
            }

            default: // undefined, or a type this JUCE skips
                return skip (payload);
        }
    }

    const juce::uint8* next;
    size_t left;
    int nodes = 0;
};

} // namespace

juce::ValueTree readSavedState (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    TreeWalker walker (data, numBytes);

    if (! walker.tree (0))
        return {};

    return juce::ValueTree::readFromData (data, walker.consumed (numBytes));
}

} // namespace th
