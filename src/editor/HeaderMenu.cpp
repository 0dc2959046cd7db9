#include "editor/HeaderMenu.h"

namespace th
{

HeaderMenu::HeaderMenu()
{
    refresh();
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

void HeaderMenu::refresh()
{
    using State = HeadroomListener::State;
    clear (juce::dontSendNotification);
    addItem ("Open Quorvel Website", website);
    addItem ("Contact", contact);
    addSeparator();
    addItem (suggestionState_ == State::listening ? "Suggest From What Was Heard" : "Listen and Suggest Headroom", suggest);
    addItem ("Cancel Headroom Suggestion", cancelSuggestion);
    setItemEnabled (suggest, suggestionState_ != State::searching);
    setItemEnabled (cancelSuggestion, suggestionState_ != State::idle);
    addSeparator();

    juce::PopupMenu others;
    const auto list = peers ? peers() : std::vector<InstanceRegistry::Peer>();
    for (const auto& peer : list)
        others.addItem (firstPeer + peer.id, peer.name);
    getRootMenu()->addSubMenu ("Align To", others, alignState_ == AlignListener::State::idle && ! list.empty());
    addItem ("Cancel Alignment", cancelAlignment);
    setItemEnabled (cancelAlignment, alignState_ != AlignListener::State::idle);
}

void HeaderMenu::showPopup()
{
    refresh();
    MenuComboBox::showPopup();
}

void HeaderMenu::showSuggestionState (HeadroomListener::State state)
{
    if (state == suggestionState_)
        return;
    suggestionState_ = state;
    refresh();
}

void HeaderMenu::showAlignState (AlignListener::State state)
{
    if (state == alignState_)
        return;
    alignState_ = state;
    refresh();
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
    else if (id == cancelAlignment && onCancelAlignment)
    {
        onCancelAlignment();
    }
    else if (id >= firstPeer && onAlign)
    {
        onAlign (id - firstPeer);
    }

    // Nothing stays selected, so the same page can be chosen again.
    setSelectedId (0, juce::sendNotificationAsync);
}

} // namespace th
