#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace test
{

void setParameter (juce::AudioProcessor& processor, const juce::String& id, float plainValue)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
        {
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (plainValue));
            return;
        }

    ADD_FAILURE_AT (__FILE__, __LINE__);
}

float getParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
            return ranged->convertFrom0to1 (ranged->getValue());

    return std::numeric_limits<float>::quiet_NaN();
}

std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
    return out;
}

std::complex<double> toneAt (const std::vector<float>& signal, double frequency, double sampleRate, int start, int length)
{
    std::complex<double> sum;
    for (int i = start; i < start + length; ++i)
    {
        const auto w = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        sum += (double) signal[(size_t) i] * std::complex<double> (std::cos (w), -std::sin (w));
    }
    return sum * (2.0 / length);
}

std::vector<float> runThrough (juce::AudioProcessor& processor, const std::vector<float>& input, int blockSize)
{
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (size_t pos = 0; pos < input.size(); pos += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, input.size() - pos);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + pos, n);
        processor.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + (long) pos);
    }
    return out;
}

double wrapToPi (double radians)
{
    return std::remainder (radians, juce::MathConstants<double>::twoPi);
}

void setEnvironmentVariable (const char* name, const juce::String& value)
{
#if JUCE_WINDOWS
    _putenv_s (name, value.toRawUTF8());
#else
    setenv (name, value.toRawUTF8(), 1);
#endif
}

} // namespace test
