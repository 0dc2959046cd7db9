#pragma once

#include <functional>
#include <optional>
#include <vector>

/*  Input as a person gives it, for tests on a display (Xvfb): the pointer moved and clicked and keys
    pressed through the X server's XTEST extension, so a plug-in's editor gets the same events, through its
    own event handling, as from a real mouse and keyboard. Linux (X11) only.
*/
struct _XDisplay; // Xlib's Display

namespace userinput
{

struct Point
{
    int x = 0, y = 0;
};

// Runs the caller's event loop (or just waits, when another process owns the window) for some milliseconds.
using Pump = std::function<void (int milliseconds)>;

class UserInput
{
public:
    UserInput();
    ~UserInput();
    UserInput (const UserInput&) = delete;
    UserInput& operator= (const UserInput&) = delete;

    // False without a display or without XTEST.
    bool isAvailable() const noexcept;

    // Where a window's top-left corner is on the screen.
    std::optional<Point> screenPositionOf (unsigned long window) const;

    void click (Point onScreen);
    void pressKey (const char* keySymbolName); // "Down", "Return", ...

    // The windows shown at the top level of the screen (application windows, popup menus).
    std::vector<unsigned long> shownTopLevelWindows() const;

private:
    ::_XDisplay* display_ = nullptr;
    bool hasXTest_ = false;
};

// The plug-in's editor where it is on the screen, at whatever size (scale) it is shown.
struct EditorOnScreen
{
    Point topLeft;
    int width = 0, height = 0;

    // A point given in the editor's own 400 x 343 layout.
    Point at (int x, int y) const;
};

// Opens the editor's header menu with a click and chooses its fourth entry with the keyboard: "Listen and
// Suggest Headroom", or "Suggest From What Was Heard" while it listens. The keys wait for the menu to
// show, and it returns once the menu has gone and the choice has had time to act. False if no menu showed.
bool chooseSuggestFromMenu (UserInput& input, const EditorOnScreen& editor, const Pump& pump);

// The same, for the first instance under "Align To" (the fourth entry that can be chosen while no
// suggestion runs), whose list opens with the right arrow key.
bool chooseAlignFromMenu (UserInput& input, const EditorOnScreen& editor, const Pump& pump);

} // namespace userinput
