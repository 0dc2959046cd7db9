#pragma once

#include "plugin/HeadroomListener.h"
#include "widgets/MenuComboBox.h"

#include <functional>
#include <optional>

namespace th
{

// The header's menu: the maker's web pages (configuration of the build), and the headroom suggestion.
class HeaderMenu : public qrv::MenuComboBox
{
public:
    enum ItemId { website = 1,
                  contact = 2,
                  suggest = 3,
                  cancelSuggestion = 4 };

    HeaderMenu();

    // Chosen "suggest" and "cancel" items.
    std::function<void()> onSuggest, onCancelSuggestion;

    // The suggestion's items as they fit what it is doing.
    void showSuggestionState (HeadroomListener::State state);

    static juce::URL getUrlFor (int itemId);

    // How a page is opened; tests replace it so that nothing is launched.
    static std::function<void (const juce::URL&)>& urlOpener();

private:
    void handleChange();

    std::optional<HeadroomListener::State> shownState_;
};

} // namespace th
