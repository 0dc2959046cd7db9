#include "editor/HeaderMenu.h"

namespace th
{

HeaderMenu::HeaderMenu()
{
    addItem ("Open Quorvel Website", website);
    addItem ("Contact", contact);
    addSeparator();
    addItem ("Listen and Suggest Headroom", suggest);
    addItem ("Cancel Headroom Suggestion", cancelSuggestion);
    showSuggestionState (HeadroomListener::State::idle);
    onChange = [this] { handleChange(); };
}

juce::URL HeaderMenu::getUrlFor (int itemId)
{
    switch (itemId)
    {
        case website: return juce::URL (VEERLINE_HOME_URL);
        case contact: return juce::URL (VEERLINE_CONTACT_URL);
        default: return {};
    }
}

std::function<void (const juce::URL&)>& HeaderMenu::urlOpener()
{
    static std::function<void (const juce::URL&)> opener = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    return opener;
}

void HeaderMenu::showSuggestionState (HeadroomListener::State state)
{
    using State = HeadroomListener::State;
    if (shownState_ == state)
        return;
    shownState_ = state;

    changeItemText (suggest, state == State::listening ? "Suggest From What Was Heard" : "Listen and Suggest Headroom");
    setItemEnabled (suggest, state != State::searching);
    setItemEnabled (cancelSuggestion, state != State::idle);
}

void HeaderMenu::handleChange()
{
    const auto id = getSelectedId();
    if (id == website || id == contact)
    {
        if (auto& open = urlOpener())
            open (getUrlFor (id));
    }
    else if (id == suggest && onSuggest)
    {
        onSuggest();
    }
    else if (id == cancelSuggestion && onCancelSuggestion)
    {
        onCancelSuggestion();
    }

    // Nothing stays selected, so the same page can be chosen again.
    setSelectedId (0, juce::sendNotificationAsync);
}

} // namespace th
