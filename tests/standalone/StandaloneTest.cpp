// The standalone app as a user starts it: a real process on a display (Xvfb in the tests), with no
// audio hardware, asked to quit the way a window manager asks. Linux only (X11).
#include "JackLoopPlayer.h"

#include "support/ArtefactPath.h"
#include "support/SuggestionReference.h"
#include "support/UserInput.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* title = "qrv Veerline";

// What JUCE's standalone window puts around the editor: its own title bar, the notice that the
// input is muted (shown until the user unmutes it) and the resizable window's border.
constexpr int editorWidth = 400, editorHeight = 343;
constexpr int titleBarHeight = 26, mutedInputNoticeHeight = 30, border = 4;

struct Window
{
    ::Window id;
    int width, height;
};

// The window's title as window managers read it: _NET_WM_NAME (UTF-8), else WM_NAME of any type.
std::string nameOf (Display* display, ::Window window)
{
    for (const char* property : { "_NET_WM_NAME", "WM_NAME" })
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const auto status = XGetWindowProperty (display, window, XInternAtom (display, property, False), 0, 1024, False,
                                                AnyPropertyType, &type, &format, &count, &remaining, &data);
        std::string name;
        if (status == Success && data != nullptr && format == 8)
            name.assign (reinterpret_cast<const char*> (data), count);
        if (data != nullptr)
            XFree (data);
        if (! name.empty())
            return name;
    }
    return {};
}

std::optional<Window> findWindow (Display* display)
{
    ::Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return std::nullopt;

    std::optional<Window> found;
    for (unsigned int i = 0; i < count && ! found; ++i)
    {
        XWindowAttributes attributes;
        if (nameOf (display, children[i]) == title && XGetWindowAttributes (display, children[i], &attributes) != 0
            && attributes.map_state == IsViewable)
            found = Window { children[i], attributes.width, attributes.height };
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

void askToClose (Display* display, ::Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

std::string read (const fs::path& file)
{
    std::ifstream in (file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One run of the app with its own home folder; kills it if a check fails before it quits.
class Run
{
public:
    explicit Run (const fs::path& home)
    {
        const auto homeVar = "HOME=" + home.string();
        const auto configVar = "XDG_CONFIG_HOME=" + (home / ".config").string();
        std::vector<std::string> env { homeVar, configVar };
        for (auto** e = environ; *e != nullptr; ++e)
            if (std::string (*e).rfind ("HOME=", 0) != 0 && std::string (*e).rfind ("XDG_CONFIG_HOME=", 0) != 0)
                env.emplace_back (*e);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        std::string app = artefactPath ("VEERLINE_STANDALONE_APP", VEERLINE_STANDALONE_APP);
        char* argv[] { app.data(), nullptr };
        if (posix_spawn (&pid_, app.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
    }

    ~Run()
    {
        if (pid_ > 0)
        {
            kill (pid_, SIGKILL);
            waitpid (pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }

    bool stillRunning()
    {
        int status = 0;
        if (pid_ <= 0 || waitpid (pid_, &status, WNOHANG) == 0)
            return pid_ > 0;
        exitStatus_ = status;
        pid_ = -1;
        return false;
    }

    // The wait status once it has ended within `timeout`.
    std::optional<int> waitForExit (std::chrono::milliseconds timeout)
    {
        for (auto waited = 0ms; waited < timeout; waited += 50ms)
        {
            if (! stillRunning())
                return exitStatus_;
            std::this_thread::sleep_for (50ms);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
};

// The app's windows can vanish between listing them and reading them (JUCE replaces its window as the
// editor settles). Xlib's default handler would end this process over that, mid-test and with the app
// still running and holding the test's output open, so the run hung until its timeout. A vanished
// window reads as no window.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

struct XConnection
{
    XConnection() { XSetErrorHandler (ignoreXError); }

    Display* display = XOpenDisplay (nullptr);
    ~XConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

std::optional<Window> waitForWindow (Display* display, Run& run, std::chrono::milliseconds timeout)
{
    for (auto waited = 0ms; waited < timeout && run.stillRunning(); waited += 100ms)
    {
        if (auto w = findWindow (display))
            return w;
        std::this_thread::sleep_for (100ms);
    }
    return std::nullopt;
}

// The app's settings file as it writes it: the audio set-up (a DEVICESETUP element), and whether the
// input is muted (the app's default when the file does not say).
void writeSettings (const fs::path& file, const std::string& deviceSetup, std::optional<bool> muteInput = std::nullopt)
{
    std::ofstream out (file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
        << "  <VALUE name=\"audioSetup\">\n    " << deviceSetup << "\n  </VALUE>\n";
    if (muteInput)
        out << "  <VALUE name=\"shouldMuteInput\" val=\"" << (*muteInput ? 1 : 0) << "\"/>\n";
    out << "</PROPERTIES>\n";
}

// Starts the app, checks its window, lets it run a moment and asks it to quit.
void runOnce (const fs::path& home, Display* display)
{
    Run run (home);
    ASSERT_TRUE (run.started());

    ASSERT_TRUE (waitForWindow (display, run, 30s).has_value())
        << "no window titled '" << title << "' appeared (app running: " << run.stillRunning() << ")";

    // The window settles (JUCE may replace it once the editor is in), and the app must keep running
    // without an audio device.
    std::this_thread::sleep_for (1500ms);
    ASSERT_TRUE (run.stillRunning()) << "the app ended by itself without an audio device";
    const auto window = findWindow (display);
    ASSERT_TRUE (window.has_value());
    EXPECT_EQ (window->width, editorWidth + 2 * border) << window->width << " x " << window->height;
    EXPECT_EQ (window->height, editorHeight + 2 * border + titleBarHeight + mutedInputNoticeHeight)
        << window->width << " x " << window->height;

    askToClose (display, window->id);
    const auto status = run.waitForExit (15s);
    ASSERT_TRUE (status.has_value()) << "the app did not quit within 15 s of being asked";
    EXPECT_TRUE (WIFEXITED (*status)) << "ended by signal " << (WIFSIGNALED (*status) ? WTERMSIG (*status) : 0);
    EXPECT_EQ (WEXITSTATUS (*status), 0);
}

TEST (Standalone, OpensTheEditorWithoutAudioQuitsCleanlyAndKeepsTheSettings)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    XConnection x;
    ASSERT_NE (x.display, nullptr);

    // On a desktop the window manager has made these atoms long before any app starts; JUCE only
    // looks them up (it never creates them), so a bare test display needs them made first.
    XInternAtom (x.display, "WM_PROTOCOLS", False);
    XInternAtom (x.display, "WM_DELETE_WINDOW", False);
    XSync (x.display, False);

    const auto home = fs::temp_directory_path() / ("veerline-standalone-" + std::to_string (getpid()));
    fs::remove_all (home);
    fs::create_directories (home / ".config");
    const auto settings = home / ".config" / "qrv Veerline.settings";

    // A user's audio set-up for an interface that is not plugged in today: it must survive the run.
    writeSettings (settings, "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Studio Interface\" "
                             "audioInputDeviceName=\"Studio Interface\" audioDeviceRate=\"48000.0\"/>");

    runOnce (home, x.display);
    const auto afterFirst = read (settings);
    EXPECT_NE (afterFirst.find ("Studio Interface"), std::string::npos) << afterFirst;
    EXPECT_NE (afterFirst.find ("filterState"), std::string::npos) << afterFirst;

    // A second run starts from what the first saved and leaves the plug-in state as it was.
    runOnce (home, x.display);
    const auto afterSecond = read (settings);
    const auto state = [] (const std::string& s) {
        const auto at = s.find ("filterState");
        return at == std::string::npos ? std::string() : s.substr (at, s.find ("/>", at) - at);
    };
    EXPECT_EQ (state (afterSecond), state (afterFirst));
    EXPECT_NE (afterSecond.find ("Studio Interface"), std::string::npos) << afterSecond;

    fs::remove_all (home);
}

// The state the app saved on quitting, from its settings file: JUCE writes it as "<size>.<characters>",
// six bits a character, lowest bits first.
std::string savedPluginState (const std::string& settings)
{
    const auto key = settings.find ("name=\"filterState\" val=\"");
    if (key == std::string::npos)
        return {};
    const auto start = key + std::strlen ("name=\"filterState\" val=\"");
    const auto text = settings.substr (start, settings.find ('"', start) - start);
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return {};
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string bytes ((size_t) std::stoul (text.substr (0, dot)), '\0');
    size_t bit = 0;
    for (const char c : text.substr (dot + 1))
    {
        const auto value = alphabet.find (c);
        for (int b = 0; value != std::string::npos && b < 6; ++b, ++bit)
            if (((value >> b) & 1) != 0 && bit / 8 < bytes.size())
                bytes[bit / 8] = (char) (bytes[bit / 8] | (1 << (bit % 8)));
    }
    return bytes;
}

// What the tool reports of the setting it renders with these options.
std::string renderedSetting (const std::string& input, const std::string& options)
{
    std::vector<std::string> args { "render", input, input + ".out.wav", "--force", "--json" };
    std::istringstream words (options);
    for (std::string word; words >> word;)
        args.push_back (word);
    const auto output = suggestion::runTool (args);
    fs::remove (input + ".out.wav");
    const auto at = output ? output->find ("\"setting\": \"") : std::string::npos;
    if (at == std::string::npos)
        return "<no setting>";
    const auto start = at + std::strlen ("\"setting\": \"");
    return output->substr (start, output->find ('"', start) - start);
}

// A user with an audio interface (JACK here) unmutes the input, chooses "Listen and Suggest Headroom"
// from the editor's menu with the mouse and keyboard and plays a drum loop into the app: the setting
// it takes, and saves on quitting, is the one the tool suggests for the same audio.
TEST (Standalone, SuggestsHeadroomChosenFromTheEditorsMenu)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    userinput::UserInput input;
    ASSERT_TRUE (input.isAvailable()) << "the display has no XTEST";
    XConnection x;
    ASSERT_NE (x.display, nullptr);
    XInternAtom (x.display, "WM_PROTOCOLS", False);
    XInternAtom (x.display, "WM_DELETE_WINDOW", False);
    XSync (x.display, False);

    const auto loop = suggestion::loop();
    std::string error;
    const auto expected = suggestion::suggestedByTool (loop, error);
    ASSERT_TRUE (expected.has_value()) << error;

    JackLoopPlayer player (loop, suggestion::sampleRate, 512);
    ASSERT_TRUE (player.isRunning()) << player.error();
    setenv ("JACK_DEFAULT_SERVER", player.serverName().c_str(), 1);

    const auto home = fs::temp_directory_path() / ("veerline-standalone-jack-" + std::to_string (getpid()));
    fs::remove_all (home);
    fs::create_directories (home / ".config");
    const auto settings = home / ".config" / "qrv Veerline.settings";
    writeSettings (settings,
                   "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\" "
                   "audioDeviceRate=\"44100.0\" audioDeviceBufferSize=\"512\" audioDeviceInChans=\"11\" audioDeviceOutChans=\"11\"/>",
                   false);

    {
        ::Run run (home); // (the test fixture has a Run of its own)
        ASSERT_TRUE (run.started());
        ASSERT_TRUE (waitForWindow (x.display, run, 30s).has_value());
        std::this_thread::sleep_for (1500ms);
        const auto window = findWindow (x.display);
        ASSERT_TRUE (window.has_value());
        // No notice above the editor: the input is live.
        ASSERT_EQ (window->height, editorHeight + 2 * border + titleBarHeight) << window->width << " x " << window->height;
        ASSERT_TRUE (player.connectTo ("qrv Veerline:in_1", "qrv Veerline:in_2", 10000));

        const auto topLeft = input.screenPositionOf (window->id);
        ASSERT_TRUE (topLeft.has_value());
        const userinput::EditorOnScreen editor { { topLeft->x + border, topLeft->y + border + titleBarHeight }, editorWidth, editorHeight };
        const auto wait = [] (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); };
        ASSERT_TRUE (userinput::chooseSuggestFromMenu (input, editor, wait)) << "the header menu did not open";
        player.play();
        for (auto waited = 0ms; waited < 30s && ! player.hasFinished(); waited += 100ms)
            std::this_thread::sleep_for (100ms);
        ASSERT_TRUE (player.hasFinished());
        std::this_thread::sleep_for (5s); // the search, off the audio thread

        askToClose (x.display, window->id);
        const auto status = run.waitForExit (15s);
        ASSERT_TRUE (status.has_value());
        EXPECT_EQ (WEXITSTATUS (*status), 0);
    }

    const auto state = savedPluginState (read (settings));
    ASSERT_FALSE (state.empty()) << read (settings);
    const auto stateFile = home / "state.bin";
    std::ofstream (stateFile, std::ios::binary) << state;
    const auto wav = (home / "loop.wav").string();
    ASSERT_TRUE (suggestion::writeFloatWav (wav, loop));
    const auto saved = renderedSetting (wav, "--state " + stateFile.string());
    EXPECT_EQ (saved, renderedSetting (wav, expected->options)) << "the tool suggests " << expected->options;
    EXPECT_NE (saved, renderedSetting (wav, "")) << "the app kept its defaults";
    fs::remove_all (home);
}

} // namespace
