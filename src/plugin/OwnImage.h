#pragma once

namespace th
{

// The plug-in's own code and constants, mapped into the host's process before the audio thread runs
// them. The first run of a code path (the editor's analysis feed, the first spectrum transform, the
// first listen for headroom) would otherwise have the kernel map its pages inside a block.
class OwnImage
{
public:
    // Reads a byte of every page of the module this code is in, but for its writable data (written,
    // and so mapped, where it is used). Cheap once the pages are mapped. Not on the audio thread.
    static void mapIn() noexcept;
};

} // namespace th
