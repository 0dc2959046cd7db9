#pragma once

#include "widgets/MenuComboBox.h"

#include <functional>

namespace th
{

// The header's menu: the maker's web pages. The pages are configuration of the build.
class HeaderMenu : public qrv::MenuComboBox
{
public:
    enum ItemId { website = 1,
                  contact = 2 };

    HeaderMenu();

    static juce::URL getUrlFor (int itemId);

    // How a page is opened; tests replace it so that nothing is launched.
    static std::function<void (const juce::URL&)>& urlOpener();

private:
    void handleChange();
};

} // namespace th
