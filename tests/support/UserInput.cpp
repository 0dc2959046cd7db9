#include "support/UserInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

namespace userinput
{

UserInput::UserInput() : display_ (XOpenDisplay (nullptr))
{
    int event = 0, error = 0, major = 0, minor = 0;
    hasXTest_ = display_ != nullptr && XTestQueryExtension (display_, &event, &error, &major, &minor) == True;
}

UserInput::~UserInput()
{
    if (display_ != nullptr)
        XCloseDisplay (display_);
}

bool UserInput::isAvailable() const noexcept
{
    return hasXTest_;
}

std::optional<Point> UserInput::screenPositionOf (unsigned long window) const
{
    if (display_ == nullptr)
        return std::nullopt;
    int x = 0, y = 0;
    ::Window child = 0;
    if (XTranslateCoordinates (display_, window, DefaultRootWindow (display_), 0, 0, &x, &y, &child) == 0)
        return std::nullopt;
    return Point { x, y };
}

void UserInput::click (Point onScreen)
{
    if (! hasXTest_)
        return;
    XTestFakeMotionEvent (display_, -1, onScreen.x, onScreen.y, CurrentTime);
    XSync (display_, False);
    XTestFakeButtonEvent (display_, 1, True, CurrentTime);
    XTestFakeButtonEvent (display_, 1, False, 30); // a person's click lasts a moment
    XSync (display_, False);
}

void UserInput::pressKey (const char* keySymbolName)
{
    if (! hasXTest_)
        return;
    const auto code = XKeysymToKeycode (display_, XStringToKeysym (keySymbolName));
    if (code == 0)
        return;
    XTestFakeKeyEvent (display_, code, True, CurrentTime);
    XTestFakeKeyEvent (display_, code, False, 30);
    XSync (display_, False);
}

std::vector<unsigned long> UserInput::shownTopLevelWindows() const
{
    std::vector<unsigned long> shown;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (display_ == nullptr || XQueryTree (display_, DefaultRootWindow (display_), &root, &parent, &children, &count) == 0)
        return shown;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display_, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            shown.push_back (children[i]);
    }
    if (children != nullptr)
        XFree (children);
    return shown;
}

Point EditorOnScreen::at (int x, int y) const
{
    return { topLeft.x + x * width / 400, topLeft.y + y * height / 343 };
}

namespace
{
bool chooseFromMenu (UserInput& input, const EditorOnScreen& editor, const Pump& pump, const std::vector<const char*>& keys)
{
    const auto before = input.shownTopLevelWindows();
    const auto menuWindow = [&]() -> std::optional<unsigned long> {
        for (const auto w : input.shownTopLevelWindows())
            if (std::find (before.begin(), before.end(), w) == before.end())
                return w;
        return std::nullopt;
    };

    // The menu button is the 20 x 20 square at (326, 6).
    input.click (editor.at (336, 16));
    std::optional<unsigned long> menu;
    for (int waited = 0; waited < 5000 && ! (menu = menuWindow()); waited += 50)
        pump (50);
    if (! menu)
        return false;
    pump (200);

    for (const auto* key : keys)
    {
        input.pressKey (key);
        pump (100);
    }
    for (int waited = 0; waited < 5000 && menuWindow() == menu; waited += 50)
        pump (50);
    pump (300); // the combo box passes the choice on asynchronously
    return true;
}

} // namespace

bool chooseSuggestFromMenu (UserInput& input, const EditorOnScreen& editor, const Pump& pump)
{
    // The two page links, then the suggestion (the separator is skipped).
    return chooseFromMenu (input, editor, pump, { "Down", "Down", "Down", "Return" });
}

bool chooseAlignFromMenu (UserInput& input, const EditorOnScreen& editor, const Pump& pump)
{
    // The keys pass over separators and items that cannot be chosen (the suggestion's cancel).
    return chooseFromMenu (input, editor, pump, { "Down", "Down", "Down", "Down", "Right", "Return" });
}

} // namespace userinput
