#pragma once

#include "plugin/AlignListener.h"
#include "plugin/HeadroomListener.h"
#include "plugin/InstanceRegistry.h"
#include "widgets/MenuComboBox.h"

#include <functional>

namespace th
{

// The header's menu: the maker's web pages (configuration of the build), the headroom suggestion,
// and aligning this track to another instance's.
class HeaderMenu : public qrv::MenuComboBox
{
public:
    enum ItemId { website = 1,
                  contact = 2,
                  suggest = 3,
                  cancelSuggestion = 4,
                  cancelAlignment = 5,
                  firstPeer = 1000 }; // "Align To" an instance: firstPeer + its id

    HeaderMenu();

    // Chosen "suggest" and "cancel" items, and an instance to align to (its id).
    std::function<void()> onSuggest, onCancelSuggestion, onCancelAlignment;
    std::function<void (int)> onAlign;

    // The other instances, asked for whenever the menu opens.
    std::function<std::vector<InstanceRegistry::Peer>()> peers;

    // The items as they fit what the suggestion and the alignment are doing.
    void showSuggestionState (HeadroomListener::State state);
    void showAlignState (AlignListener::State state);

    // The items again, with the instances there are now.
    void refresh();
    void showPopup() override;

    static juce::URL getUrlFor (int itemId);

    // How a page is opened; tests replace it so that nothing is launched.
    static std::function<void (const juce::URL&)>& urlOpener();

private:
    void handleChange();

    HeadroomListener::State suggestionState_ = HeadroomListener::State::idle;
    AlignListener::State alignState_ = AlignListener::State::idle;
};

} // namespace th
