#include "Platform.h"

#include <atomic>
#include <csignal>
#include <string>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <shellapi.h>
#endif

namespace cli::platform
{

namespace
{
std::atomic<void (*)()> stopCallback { nullptr };

void requestStop()
{
    if (auto* callback = stopCallback.load())
        callback();
}

#if JUCE_WINDOWS
BOOL WINAPI onConsoleEvent (DWORD event)
{
    static std::atomic<int> interrupts { 0 };
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (interrupt && interrupts.fetch_add (1) > 0)
        return FALSE; // the default handler: the process ends now

    requestStop();
    // Windows ends the process as soon as this returns from a close, log-off or shutdown event (or
    // after a few seconds): wait here so that the job can remove its temporary file first, and the
    // program's own exit ends the process.
    if (! interrupt)
        Sleep (10000);
    return TRUE;
}
#else
extern "C" void onStopSignal (int signal);
extern "C" void onStopSignal (int signal)
{
    requestStop();
    std::signal (signal, SIG_DFL);
}
#endif
} // namespace

juce::StringArray arguments ([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
{
    juce::StringArray result;
#if JUCE_WINDOWS
    int count = 0;
    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            result.add (juce::String (wide[i]));
        LocalFree (wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        result.add (juce::String (juce::CharPointer_UTF8 (argv[i])));
#endif
    return result;
}

void handleStopRequests (void (*onStop)())
{
    stopCallback = onStop;
#if JUCE_WINDOWS
    SetConsoleCtrlHandler (onConsoleEvent, TRUE);
    SetConsoleOutputCP (CP_UTF8);
#else
    std::signal (SIGINT, onStopSignal);
    std::signal (SIGTERM, onStopSignal);
#endif
}

std::filesystem::path toPath (const juce::File& file)
{
    const auto* utf8 = file.getFullPathName().toRawUTF8();
    return std::filesystem::path (std::u8string (reinterpret_cast<const char8_t*> (utf8)));
}

} // namespace cli::platform
