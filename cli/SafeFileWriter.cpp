#include "SafeFileWriter.h"
#include "Platform.h"

#include <filesystem>
#include <system_error>

namespace cli
{

namespace
{
std::unique_ptr<juce::OutputStream> openFile (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}

// Deletes the temporary file on every way out that does not move it into place.
struct TemporaryFile
{
    explicit TemporaryFile (juce::File f) : file (std::move (f)) {}
    ~TemporaryFile()
    {
        if (! kept) file.deleteFile();
    }
    juce::File file;
    bool kept = false;
};

// Integer samples left-justified in 32 bits, as AudioFormatWriter::write takes them. TPDF dither of
// ±1 LSB from a fixed seed, so that the same input always gives the same file.
void quantise (const float* in, int* out, int n, int bits, juce::Random& random)
{
    const auto scale = (double) (1 << (bits - 1));
    const auto top = (1 << (bits - 1)) - 1;
    const auto bottom = -(1 << (bits - 1));
    const auto shift = 32 - bits;
    for (int i = 0; i < n; ++i)
    {
        const auto dither = (double) random.nextFloat() - (double) random.nextFloat();
        const auto v = (int) std::floor ((double) in[i] * scale + dither + 0.5);
        out[i] = (int) ((unsigned int) juce::jlimit (bottom, top, v) << shift);
    }
}

juce::Result cannotCreateIn (const juce::File& target)
{
    return juce::Result::fail ("cannot create a file in '" + target.getParentDirectory().getFullPathName() + "' (no permission or read-only)");
}
} // namespace

juce::File SafeFileWriter::temporaryFor (const juce::File& target)
{
    const auto tag = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).paddedLeft ('0', 16);
    return target.getSiblingFile ("." + target.getFileName() + "." + tag + ".part");
}

juce::Result SafeFileWriter::checkFolder (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return juce::Result::fail ("output folder '" + folder.getFullPathName() + "' does not exist");
    if (target.isDirectory())
        return juce::Result::fail ("'" + target.getFullPathName() + "' is a folder");
    return juce::Result::ok();
}

juce::Result SafeFileWriter::checkWritable (const juce::File& target)
{
    if (auto result = checkFolder (target); result.failed())
        return result;
    TemporaryFile probe (temporaryFor (target));
    if (openFile (probe.file) == nullptr)
        return cannotCreateIn (target);
    return juce::Result::ok();
}

juce::Result SafeFileWriter::moveIntoPlace (const juce::File& temporary, const juce::File& target)
{
    // std::filesystem::rename replaces an existing target in one step (POSIX rename, MoveFileEx on Windows).
    std::error_code error;
    std::filesystem::rename (platform::toPath (temporary), platform::toPath (target), error);
    if (error)
        return juce::Result::fail ("cannot move the finished file to '" + target.getFullPathName() + "': " + juce::String (error.message()));
    return juce::Result::ok();
}

juce::Result SafeFileWriter::writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate,
                                       int bitsPerSample, const KeepGoing& keepGoing, const StreamFactory& open)
{
    if (auto result = checkFolder (target); result.failed())
        return result;
    if (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
        return juce::Result::fail ("--bits must be 16, 24 or 32");

    TemporaryFile temporary (temporaryFor (target));
    auto stream = open ? open (temporary.file) : openFile (temporary.file);
    if (stream == nullptr)
        return cannotCreateIn (target);

    const auto numChannels = audio.getNumChannels();
    const auto numSamples = audio.getNumSamples();
    const auto failedWriting = juce::Result::fail ("writing '" + target.getFullPathName() + "' failed (disk full or I/O error); nothing was written");

    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
        if (writer == nullptr)
            return juce::Result::fail ("cannot write a WAV file of " + juce::String (numChannels) + " channels at "
                                       + juce::String (sampleRate) + " Hz and " + juce::String (bitsPerSample) + " bits");
        stream.release(); // the writer owns it now

        constexpr int chunk = 65536;
        juce::Random random (0x5eed);
        std::array<juce::HeapBlock<int>, 2> channelInts;
        if (bitsPerSample < 32)
            for (int c = 0; c < numChannels; ++c)
                channelInts[(size_t) c].malloc (chunk);

        for (int start = 0; start < numSamples; start += chunk)
        {
            const auto n = juce::jmin (chunk, numSamples - start);
            bool written = false;

            if (bitsPerSample == 32)
            {
                written = writer->writeFromAudioSampleBuffer (audio, start, n);
            }
            else
            {
                // Both channels draw from the one dither sequence, chunk by chunk in a fixed order.
                for (int c = 0; c < numChannels; ++c)
                    quantise (audio.getReadPointer (c, start), channelInts[(size_t) c].get(), n, bitsPerSample, random);
                const int* channels[3] = { channelInts[0].get(), numChannels > 1 ? channelInts[1].get() : nullptr, nullptr };
                written = writer->write (channels, n);
            }

            if (! written)
                return failedWriting;
            if (keepGoing && ! keepGoing (start + n, numSamples))
                return juce::Result::fail ("stopped; '" + target.getFullPathName() + "' was not written");
        }

        if (! writer->flush())
            return failedWriting;
    }

    // The header is finished when the writer closes, where a failure is not reported: read the file
    // back and check that it holds every sample.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> check (wav.createReaderFor (temporary.file.createInputStream().release(), true));
    const auto bytesPerSample = bitsPerSample / 8;
    if (check == nullptr || check->lengthInSamples != numSamples || (int) check->numChannels != numChannels
        || temporary.file.getSize() < (juce::int64) numSamples * numChannels * bytesPerSample)
        return failedWriting;
    check.reset();

    if (auto result = moveIntoPlace (temporary.file, target); result.failed())
        return result;
    temporary.kept = true;
    return juce::Result::ok();
}

juce::Result SafeFileWriter::writePng (const juce::File& target, const juce::Image& image, const StreamFactory& open)
{
    if (auto result = checkFolder (target); result.failed())
        return result;

    // Encoded in memory first: the encoder does not report a failing stream, a plain write does.
    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, encoded))
        return juce::Result::fail ("cannot encode the picture as PNG");

    TemporaryFile temporary (temporaryFor (target));
    {
        auto stream = open ? open (temporary.file) : openFile (temporary.file);
        if (stream == nullptr)
            return cannotCreateIn (target);

        if (! stream->write (encoded.getData(), encoded.getDataSize()))
            return juce::Result::fail ("writing '" + target.getFullPathName() + "' failed (disk full or I/O error)");
        stream->flush();
        if (auto* file = dynamic_cast<juce::FileOutputStream*> (stream.get()); file != nullptr && file->getStatus().failed())
            return juce::Result::fail ("writing '" + target.getFullPathName() + "' failed: " + file->getStatus().getErrorMessage());
    }

    if (temporary.file.getSize() != (juce::int64) encoded.getDataSize())
        return juce::Result::fail ("writing '" + target.getFullPathName() + "' failed (disk full or I/O error)");

    if (auto result = moveIntoPlace (temporary.file, target); result.failed())
        return result;
    temporary.kept = true;
    return juce::Result::ok();
}

} // namespace cli
