// Paints every themed widget in its states into one PNG, for a person to look at.
// Usage: VeerlineContactSheet [output.png]   (default: <build dir>/contact-sheet/widgets.png)

#include "widgets/HintModel.h"
#include "plugin/ThisPluginAudioProcessor.h"
#include "widgets/ButtonHeaderPower.h"
#include "widgets/ButtonUndoRedo.h"
#include "widgets/DialE.h"
#include "widgets/EmbeddedArialLookAndFeel.h"
#include "widgets/Fonts.h"
#include "widgets/Label.h"
#include "widgets/LogoQuorvel.h"
#include "widgets/MenuComboBox.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"

#include <iostream>

namespace
{
constexpr float zoom = 3.0f;
constexpr int margin = 12;

class Sheet
{
public:
    Sheet (int width, int height) : image (juce::Image::ARGB, width, height, true), g (image)
    {
        g.fillAll (palette::grey32);
    }

    void heading (const juce::String& text)
    {
        y += 8;
        g.setColour (palette::white);
        g.setFont (fontArial().withHeight (20.0f));
        g.drawText (text, margin, y, image.getWidth() - 2 * margin, 24, juce::Justification::centredLeft);
        y += 28;
        x = margin;
        rowHeight = 0;
    }

    // Paints the component zoomed at the next free place in the row, with a caption below it.
    void add (juce::Component& component, const juce::String& caption, juce::Colour backdrop = juce::Colours::transparentBlack)
    {
        const auto w = juce::roundToInt ((float) component.getWidth() * zoom);
        const auto h = juce::roundToInt ((float) component.getHeight() * zoom);
        const auto cellWidth = juce::jmax (w, 110);

        if (x + cellWidth > image.getWidth() - margin)
            newRow();

        g.setColour (backdrop);
        g.fillRect (x, y, w, h);
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.addTransform (juce::AffineTransform::scale (zoom).translated ((float) x, (float) y));
            component.paintEntireComponent (g, false);
        }

        g.setColour (palette::greyCD);
        g.setFont (fontArial().withHeight (13.0f));
        g.drawText (caption, x, y + h + 2, cellWidth, 16, juce::Justification::centredLeft);

        x += cellWidth + margin;
        rowHeight = juce::jmax (rowHeight, h + 20);
    }

    void newRow()
    {
        y += rowHeight + margin;
        x = margin;
        rowHeight = 0;
    }

    void drawPopup (qrv::MenuComboBoxLf& lf, const juce::String& caption)
    {
        constexpr int width = 140, itemHeight = 24, separatorHeight = 10;
        struct Item
        {
            juce::String text;
            bool separator, active, highlighted, subMenu;
        };
        const Item items[] { { "Home", false, true, false, false },
                             { "Contact (highlighted)", false, true, true, false },
                             { "", true, true, false, false },
                             { "Disabled", false, false, true, false },
                             { "Submenu", false, true, false, true } };
        const auto height = 4 * itemHeight + separatorHeight + 8;

        juce::Image popup (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics pg (popup);
            lf.drawPopupMenuBackground (pg, width, height);
            int top = 4;
            for (const auto& item : items)
            {
                const auto h = item.separator ? separatorHeight : itemHeight;
                lf.drawPopupMenuItem (pg, { 0, top, width, h }, item.separator, item.active, item.highlighted, false,
                                      item.subMenu, item.text, {}, nullptr, nullptr);
                top += h;
            }
        }

        if (x + width * 2 > image.getWidth() - margin)
            newRow();
        g.drawImage (popup, juce::Rectangle<float> ((float) x, (float) y, width * 2.0f, height * 2.0f),
                     juce::RectanglePlacement::stretchToFit);
        g.setColour (palette::greyCD);
        g.setFont (fontArial().withHeight (13.0f));
        g.drawText (caption, x, y + height * 2 + 2, width * 2, 16, juce::Justification::centredLeft);
        x += width * 2 + margin;
        rowHeight = juce::jmax (rowHeight, height * 2 + 20);
    }

    juce::Image image;
    juce::Graphics g;
    int x = margin, y = 0, rowHeight = 0;
};

void hover (juce::Component& component)
{
    component.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                            &component, &component, juce::Time(), {}, juce::Time(), 1, false));
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const my::ScopedEmbeddedArialLookAndFeel embeddedArial;

    auto output = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getParentDirectory()
                      .getChildFile ("contact-sheet/widgets.png");
    if (argc > 1)
        output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    ThisPluginAudioProcessor processor;
    auto& tree = processor.getValueTreeState();
    const auto& specs = processor.getParameterSpecs();
    th::HintModel hints;

    Sheet sheet (1400, 1900);

    // Dials, lit and dimmed, at their default values and at a second value.
    sheet.heading ("Dials (qrv::DialE): active / inactive");
    struct DialSetup
    {
        const my::FloatParameterSpec* description;
        float origin;
        int variant;
        int mode;
        double other;
    };
    const DialSetup dialSetups[] { { &specs.stage, 0.0f, 2, 0, 12.0 },
                                   { &specs.freq, 0.0f, 1, 1, 632.46 },
                                   { &specs.slope, 0.0f, 1, 0, 0.75 },
                                   { &specs.output, 0.5f, 1, 0, -6.0 } };
    std::vector<std::unique_ptr<qrv::DialE>> dials;
    for (const auto active : { true, false })
    {
        for (const auto& setup : dialSetups)
            for (const auto changed : { false, true })
            {
                auto& dial = *dials.emplace_back (std::make_unique<qrv::DialE>());
                dial.bind (tree, *setup.description, setup.description->id, setup.origin, setup.variant, setup.mode);
                dial.attachment.reset(); // draw values of our own without touching the parameter
                if (changed)
                    dial.setValue (setup.other, juce::dontSendNotification);
                dial.isActive = active;
                sheet.add (dial, setup.description->id + (active ? " on" : " off"));
            }
        sheet.newRow();
    }

    sheet.heading ("Header buttons: on / off / hovered");
    qrv::ButtonHeaderPower powerOn, powerOff, powerHover;
    for (auto* b : { &powerOn, &powerOff, &powerHover })
        b->setSize (20, 20);
    powerOn.setToggleState (true, juce::dontSendNotification);
    powerHover.setToggleState (true, juce::dontSendNotification);
    hover (powerHover);
    sheet.add (powerOn, "power on", palette::grey23);
    sheet.add (powerOff, "power off", palette::grey23);
    sheet.add (powerHover, "power on, hovered", palette::grey23);

    qrv::ButtonUndoRedo pair, pairHover;
    pair.setSize (41, 20);
    pairHover.setSize (41, 20);
    pairHover.setHints (&hints);
    hover (pairHover.forward);
    sheet.add (pair, "undo / redo", palette::grey23);
    sheet.add (pairHover, "redo hovered", palette::grey23);

    qrv::MenuComboBox menu, menuHover;
    menu.setSize (20, 20);
    menuHover.setSize (20, 20);
    hover (menuHover);
    sheet.add (menu, "menu", palette::grey23);
    sheet.add (menuHover, "menu hovered", palette::grey23);

    qrv::LogoQuorvel logo;
    logo.backgroundColour = palette::grey23;
    logo.foregroundColour = palette::greyCD;
    logo.setSize (37, 9);
    sheet.add (logo, "logo (header colours)", palette::grey23);
    qrv::LogoQuorvel logoDefault;
    logoDefault.setSize (37, 9);
    sheet.add (logoDefault, "logo (defaults)", palette::white);
    sheet.newRow();

    sheet.heading ("Menu popup (qrv::MenuComboBoxLf), drawn at 2x");
    sheet.drawPopup (menu.lookAndFeel, "items: normal, highlighted, separator, disabled, submenu");
    sheet.newRow();

    sheet.heading ("Labels and panels");
    qrv::Label peak;
    peak.setSize (60, 20);
    peak.setText ("-3.21", juce::dontSendNotification);
    sheet.add (peak, "qrv::Label");
    qrv::Label small;
    small.setSize (60, 20);
    small.setFontPointHeight (10.5f);
    small.setText ("-60.0 dB peak level", juce::dontSendNotification);
    sheet.add (small, "10.5 pt, cut");
    my::LabelStd standard;
    standard.setSize (60, 20);
    standard.setText ("LabelStd", juce::dontSendNotification);
    sheet.add (standard, "my::LabelStd");
    qrv::PanelBorder divider;
    divider.setSize (1, 78);
    sheet.add (divider, "PanelBorder");
    sheet.newRow();

    std::vector<std::unique_ptr<my::Panel>> panels;
    for (int style = 1; style <= 10; ++style)
    {
        auto& panel = *panels.emplace_back (std::make_unique<my::Panel>());
        panel.colours.set (1, palette::blue);
        panel.colours.set (0, palette::grey14);
        panel.borderThickness = 2.0f;
        panel.cornerStyle = style;
        panel.setSize (30, 20);
        sheet.add (panel, "corner style " + juce::String (style));
    }
    sheet.newRow();

    sheet.heading ("Palette");
    const std::pair<const char*, juce::Colour> swatches[] {
        { "blue", palette::blue }, { "blueDark", palette::blueDark }, { "skyBlue", palette::skyBlue }, { "skyBlueDark", palette::skyBlueDark }, { "green", palette::green }, { "greenDark", palette::greenDark }, { "orange", palette::orange }, { "orangeDark", palette::orangeDark }, { "red", palette::red }, { "grey14", palette::grey14 }, { "grey23", palette::grey23 }, { "grey37", palette::grey37 }, { "grey46", palette::grey46 }, { "grey50", palette::grey50 }, { "grey55", palette::grey55 }, { "grey78", palette::grey78 }, { "grey8C", palette::grey8C }, { "greyA0", palette::greyA0 }, { "greyAF", palette::greyAF }, { "greyCD", palette::greyCD }, { "white", palette::white }
    };
    std::vector<std::unique_ptr<my::Panel>> chips;
    for (const auto& [name, colour] : swatches)
    {
        auto& chip = *chips.emplace_back (std::make_unique<my::Panel>());
        chip.colours.set (0, colour);
        chip.setSize (30, 12);
        sheet.add (chip, name);
    }
    sheet.newRow();

    // Trim the unused bottom.
    const auto used = juce::jmin (sheet.image.getHeight(), sheet.y + margin);
    const auto trimmed = sheet.image.getClippedImage ({ 0, 0, sheet.image.getWidth(), used }).createCopy();

    output.getParentDirectory().createDirectory();
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (trimmed, stream))
    {
        std::cerr << "could not write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << output.getFullPathName() << "\n";
    return 0;
}
