#include "editor/HeaderMenu.h"

namespace th
{

HeaderMenu::HeaderMenu()
{
    addItem ("Open Quorvel Website", website);
    addItem ("Contact", contact);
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

void HeaderMenu::handleChange()
{
    const auto id = getSelectedId();
    if (id == website || id == contact)
        if (auto& open = urlOpener())
            open (getUrlFor (id));

    // Nothing stays selected, so the same page can be chosen again.
    setSelectedId (0, juce::sendNotificationAsync);
}

} // namespace th
