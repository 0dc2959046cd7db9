// The shared library is built without JUCE's FLAC and Ogg Vorbis codecs, so that the plug-in links no
// codec library. This file builds just those two classes for the console program, on the system's
// libFLAC and libvorbis where the build found them (Debian's JUCE carries no copies), else on JUCE's.
#undef JUCE_USE_FLAC
#define JUCE_USE_FLAC 1
#undef JUCE_USE_OGGVORBIS
#define JUCE_USE_OGGVORBIS 1
#define JUCE_INCLUDE_FLAC_CODE (! VEERLINE_SYSTEM_CODECS)
#define JUCE_INCLUDE_OGGVORBIS_CODE (! VEERLINE_SYSTEM_CODECS)

#include "AudioFileFormats.h"

#include <juce_audio_formats/codecs/juce_FlacAudioFormat.cpp>
#include <juce_audio_formats/codecs/juce_OggVorbisAudioFormat.cpp>

namespace cli
{

void AudioFileFormats::registerAll (juce::AudioFormatManager& manager)
{
    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
    manager.registerFormat (new juce::FlacAudioFormat(), false);
    manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
}

} // namespace cli
