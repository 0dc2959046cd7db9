#include "ProgressBar.h"

#include <cmath>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace cli
{

bool ProgressBar::stderrIsTerminal()
{
#if JUCE_WINDOWS
    return _isatty (2) != 0;
#else
    return isatty (2) != 0;
#endif
}

ProgressBar::ProgressBar (std::ostream& out, juce::String label, double secondsOfAudio, bool enabled)
    : out_ (out), label_ (std::move (label)), seconds_ (secondsOfAudio), enabled_ (enabled),
      start_ (juce::Time::getMillisecondCounterHiRes() * 0.001)
{
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update (juce::int64 done, juce::int64 total)
{
    if (! enabled_ || total <= 0)
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    if (drawn_ && now - lastDraw_ < 0.1 && done < total)
        return;
    lastDraw_ = now;

    const auto fraction = juce::jlimit (0.0, 1.0, (double) done / (double) total);
    const auto elapsed = now - start_;
    constexpr int width = 30;
    const auto filled = (int) (fraction * width);

    juce::String line;
    line << "\r" << label_ << " [" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", width - filled)
         << "] " << juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) << "%";

    if (elapsed > 0.2 && fraction > 0.0)
    {
        const auto speed = fraction * seconds_ / elapsed;
        const auto left = (int) std::ceil (elapsed * (1.0 - fraction) / fraction);
        line << "  " << juce::String (speed, 1) << "x real time  "
             << juce::String (left / 60) << ":" << juce::String (left % 60).paddedLeft ('0', 2) << " left";
    }

    out_ << line.toStdString() << "  " << std::flush;
    drawn_ = true;
}

void ProgressBar::finish()
{
    if (drawn_)
        out_ << "\r" << std::string (100, ' ') << "\r" << std::flush;
    drawn_ = false;
}

} // namespace cli
