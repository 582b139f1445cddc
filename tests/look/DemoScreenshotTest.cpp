/*
 * Builds one window that holds the program's image buttons, image sliders, media trimmers, some
 * standard widgets, two rendered alert windows and look-and-feel drawings, most of them in several
 * states side by side, and writes a snapshot of it as a PNG for people to look over. DemoWindow's
 * constructor creates every child through its add helpers, and resized places each one by its
 * index in its array, so the order of creation and the layout must change together. DrawingsPanel
 * paints popup-menu items and a title bar by calling the look-and-feel directly. The test shows
 * the window, lets the message loop paint it, snapshots it and destroys it, then checks only the
 * width, the writing and the file size.
 */
#include "app/Fonts.h"
#include "look/BRImageButton.h"
#include "look/BRImageSlider.h"
#include "look/EmbeddedImage.h"
#include "look/MediaTrimmerComponent.h"
#include "look/VLLookAndFeel.h"
#include "tests/look/LookTestSupport.h"

namespace
{
    /** The embedded artwork, or a stand-in drawn here when this build has none. */
    juce::Image artwork (const char* name, int w, int h, juce::Colour fill, const juce::String& caption)
    {
        // When embeddedImage gives an invalid image, a rounded rectangle is drawn instead, inset 2
        // px with a 10 px corner radius, with the caption in bold at 35% of the height: for the 76
        // px button images that is a 26.6 pt font.
        if (auto image = embeddedImage (name); image.isValid ())
            return image;
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.setColour (fill);
        g.fillRoundedRectangle (2.0f, 2.0f, (float)w - 4.0f, (float)h - 4.0f, 10.0f);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font ((float)h * 0.35f, juce::Font::bold));
        g.drawText (caption, image.getBounds (), juce::Justification::centred, true);
        return image;
    }

    juce::Image thumbArt (const char* name, juce::Colour colour)
    {
        // The fallback is a transparent 56×56 image with a 40 px circle centred in it (8 px margin
        // on every side).
        if (auto image = embeddedImage (name); image.isValid ())
            return image;
        juce::Image image (juce::Image::ARGB, 56, 56, true);
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillEllipse (8.0f, 8.0f, 40.0f, 40.0f);
        return image;
    }

    /** Paints the look-and-feel's own drawings that have no standalone component: menu items and a title bar. */
    class DrawingsPanel final : public juce::Component
    {
    public:
        // The window is never put on the desktop; it exists only so that
        // drawDocumentWindowTitleBar has a DocumentWindow to read its title and colour from.
        DrawingsPanel () : window ("Preferences", juce::Colour (0xff202428), juce::DocumentWindow::allButtons, false) {}

        void paint (juce::Graphics& g) override
        {
            auto& lf = getLookAndFeel ();
            g.fillAll (lf.findColour (juce::PopupMenu::backgroundColourId));
            struct Item
            {
                const char* text;
                const char* shortcut;
                bool separator, active, highlighted, ticked, subMenu;
            };
            const Item items[] = {
                {"Preferences...", "Ctrl+,", false, true, false, false, false},
                {"File Info", "Ctrl+I", false, true, true, false, false},
                {"Remove from list", "", false, true, false, true, false},
                {"", "", true, true, false, false, false},
                {"Convert to Ambisonics B...", "", false, false, false, false, false},
                {"Output device", "", false, true, false, false, true},
            };
            // Items are stacked downwards, 10 px for the separator and 29 px for the others, so
            // the six entries end at y = 5 × 29 + 10 = 155.
            int y = 0;
            for (const auto& item : items)
            {
                const auto h = item.separator ? 10 : 29;
                // Each item gets its own saved state so that any font, colour or clip set while
                // drawing one item does not carry over to the next.
                juce::Graphics::ScopedSaveState state (g);
                lf.drawPopupMenuItem (g, {0, y, 254, h}, item.separator, item.active, item.highlighted, item.ticked,
                                      item.subMenu, item.text, item.shortcut, nullptr, nullptr);
                y += h;
            }

            // The title bar goes 10 px below the last item and is clipped to 26 px. The title is
            // given the width less 90 px, which leaves 180 px of the 270 px panel.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (0, y + 10);
            g.reduceClipRegion (0, 0, getWidth (), 26);
            lf.drawDocumentWindowTitleBar (window, g, getWidth (), 26, 0, getWidth () - 90, nullptr, false);
        }

        juce::DocumentWindow window;
    };

    class DemoWindow final : public juce::Component
    {
    public:
        DemoWindow ()
        {
            const auto& lf = juce::LookAndFeel::getDefaultLookAndFeel ();
            juce::ignoreUnused (lf);
            addButtons ();
            addSliders ();
            addTrimmers ();
            addStandardWidgets ();
            addAlerts ();
            addAndMakeVisible (drawings);
            for (int i = 0; i < 4; ++i)
            {
                auto* b =
                    windowButtons.add (getLookAndFeel ().createDocumentWindowButton (i == 3 ? 2 : (i == 0 ? 4 : i)));
                addAndMakeVisible (b);
            }
            windowButtons[3]->setToggleState (true, juce::dontSendNotification);
            // The test asserts this 1180 px width on the snapshot.
            setSize (1180, 956);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff313840));
            g.setColour (juce::Colour (0xffb8bbbf));
            g.setFont (uiFont (12.0f, juce::Font::bold));
            const char* captions[] = {"normal", "over", "down", "toggled", "disabled", "parent disabled"};
            // The captions stand 150 px apart from x = 10, the same columns that resized gives the
            // six states of the first three button families.
            for (int i = 0; i < 6; ++i)
                g.drawText (captions[i], 10 + i * 150, 4, 140, 16, juce::Justification::centredLeft);
            g.setColour (juce::Colours::white);
            const juce::String japanese (juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e: "
                                                                 "\xe6\x9b\xb8\xe3\x81\x8d\xe5\x87\xba\xe3\x81\x97 / "
                                                                 "\xe7\x92\xb0\xe5\xa2\x83\xe8\xa8\xad\xe5\xae\x9a"));
            // The same text in regular and bold: the gothic has no bold face, so bold is made up.
            g.setFont (uiFont (14.0f, juce::Font::plain));
            // Each line is 250 px wide at x = 920, on rows 22 px apart: the text in regular, then
            // in bold, then Latin lines in bold and plain for comparison.
            g.drawText (japanese, 920, 4, 250, 20, juce::Justification::centredLeft);
            g.setFont (uiFont (14.0f, juce::Font::bold));
            g.drawText (japanese, 920, 26, 250, 20, juce::Justification::centredLeft);
            g.drawText ("Bold: To AV 0123", 920, 48, 250, 20, juce::Justification::centredLeft);
            g.setFont (uiFont (14.0f, juce::Font::plain));
            g.drawText ("Plain: To AV 0123", 920, 70, 250, 20, juce::Justification::centredLeft);
        }

        void resized () override
        {
            // Buttons were added as four families of six states, so index i is family i / 6 and
            // state i % 6. The first three families get one row each, 48 px apart from y = 24. The
            // device family has 254 px wide cells in two rows of three, 300 px apart. For example,
            // i = 21 is family 3, state 3, and lands at x 10, y 216.
            for (int i = 0; i < buttons.size (); ++i)
            {
                // The device button's artwork is twice as wide: its six states take two rows of three.
                const auto family = i / 6, state = i % 6;
                const auto bounds =
                    family < 3 ? juce::Rectangle<int> (10 + state * 150, 24 + family * 48, 134, 38)
                               : juce::Rectangle<int> (10 + (state % 3) * 300, 168 + (state / 3) * 48, 254, 38);
                // A button in the 'parent disabled' state sits inside its own container. That
                // container takes the cell, and the button fills it from the origin.
                auto* target = buttons[i]->getParentComponent () == this ? (juce::Component*)buttons[i]
                                                                         : buttons[i]->getParentComponent ();
                target->setBounds (bounds);
                if (target != buttons[i])
                    buttons[i]->setBounds (bounds.withZeroOrigin ());
            }
            constexpr int top = 96;
            int x = 10;
            for (auto* s : sliders)
            {
                const auto style = s->getSliderStyle ();
                // "size" was stored by addSlider and is 0 for linear sliders, which ignore it.
                // Sliders run left to right, and x advances by each one's width plus a gap: the
                // horizontals sit at 10, 200 and 390, the verticals at 580 and 620, and the
                // rotaries at 660, 810 and 960, ending at 1009.
                const int size = s->getProperties ()["size"];
                if (style == juce::Slider::LinearHorizontal)
                    s->setBounds (x, top + 270, 180, 30), x += 190;
                else if (style == juce::Slider::LinearVertical)
                    s->setBounds (x, top + 250, 30, 140), x += 40;
                else
                    s->setBounds (x, top + 250, size, size), x += size + 10;
            }
            for (int i = 0; i < trimmers.size (); ++i)
                trimmers[i]->setBounds (10, top + 400 + i * 36, 560, 30);
            // Three per row, 40 px apart: the toggles are rows 0 and 16 px tall, while OK, Cancel,
            // the combo box, the editor and 'Change...' follow in 28 px rows. This depends on the
            // order in addStandardWidgets.
            for (int i = 0; i < standard.size (); ++i)
                standard[i]->setBounds (590 + (i % 3) * 100, top + 400 + (i / 3) * 40, 94, i < 3 ? 16 : 28);
            for (int i = 0; i < alerts.size (); ++i)
                alerts[i]->setBounds (10 + i * 440, top + 560, 430, 290);
            drawings.setBounds (900, top + 400, 270, 240);
            for (int i = 0; i < windowButtons.size (); ++i)
                windowButtons[i]->setBounds (1060 + i * 26, top + 647, 24, 24);
        }

    private:
        // State codes follow the captions: 0 normal, 1 over, 2 down, 3 toggled, 4 disabled, 5
        // parent disabled. For state 5 the button itself stays enabled and returns early, so only
        // its disabled container shows the state.
        void addButton (BRImageButton* b, int state, bool withText)
        {
            buttons.add (b);
            b->drawsText = withText;
            b->setColour (BRImageButton::textColourId, juce::Colour (0xffb8bbbf));
            b->setColour (BRImageButton::textColourOverId, juce::Colours::white);
            b->setColour (BRImageButton::textColourDownId, juce::Colour (0xff76c4ee));
            b->setColour (BRImageButton::textColourDisabledId, juce::Colour (0xff6e6e6e));
            if (state == 5)
            {
                // The containers are owned by parents, while the buttons inside them stay owned by
                // buttons.
                auto* parent = parents.add (new juce::Component ());
                parent->addAndMakeVisible (b);
                parent->setEnabled (false);
                addAndMakeVisible (parent);
                return;
            }
            addAndMakeVisible (b);
            if (state == 1)
                b->setState (juce::Button::buttonOver);
            if (state == 2)
                b->setState (juce::Button::buttonDown);
            if (state == 3)
                b->setToggleState (true, juce::dontSendNotification);
            if (state == 4)
                b->setEnabled (false);
        }

        void addButtons ()
        {
            struct Family
            {
                const char* stem;
                const char* caption;
                bool withText;
            };
            const Family families[] = {{"LM0_Binaural", "BINAURAL", false},
                                       {"LM0_Stereo", "STEREO", false},
                                       {"SBExportBtn", "EXPORT", false},
                                       {"LM0_Out", "Device", true}};
            // Each family loads four images named stem plus _OFF, _HOVER, _ON or _DIS with _png,
            // all 268×76 if drawn here. The six buttons of a family share them. Only the device
            // family draws its own label text, which is a device name rather than the caption.
            for (const auto& f : families)
            {
                const juce::String stem (f.stem);
                const auto off =
                    artwork ((stem + "_OFF_png").toRawUTF8 (), 268, 76, juce::Colour (0xff202428), f.caption);
                const auto hover =
                    artwork ((stem + "_HOVER_png").toRawUTF8 (), 268, 76, juce::Colour (0xff3a4652), f.caption);
                const auto on =
                    artwork ((stem + "_ON_png").toRawUTF8 (), 268, 76, juce::Colour (0xff5c7a91), f.caption);
                const auto dis =
                    artwork ((stem + "_DIS_png").toRawUTF8 (), 268, 76, juce::Colour (0xff1a1d20), f.caption);
                for (int state = 0; state < 6; ++state)
                {
                    auto* b = new BRImageButton (f.withText ? "ALSA: Built-in Audio" : f.caption);
                    b->setImages (off, hover, on, dis);
                    addButton (b, state, f.withText);
                }
            }
        }

        void addSlider (juce::Slider::SliderStyle style, double value, const char* thumb, juce::Colour colour,
                        int size = 0, bool enabled = true)
        {
            // Every slider has a range of 0 to 360 in steps of 1, with rotary sliders spanning a
            // full turn from angle 0 and stopping at the ends. The values set below therefore
            // place the thumbs at the start, middle, end or quarter turns.
            auto* s = sliders.add (new BRImageSlider ());
            s->setSliderStyle (style);
            s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            s->setRange (0.0, 360.0, 1.0);
            s->setRotaryParameters (0.0f, juce::MathConstants<float>::twoPi, true);
            s->setValue (value, juce::dontSendNotification);
            s->setThumbImage (thumbArt (thumb, colour));
            s->setColour (juce::Slider::trackColourId, juce::Colour (0xff202428));
            s->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff202428));
            s->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff76c4ee));
            s->getProperties ().set ("size", size);
            s->setEnabled (enabled);
            addAndMakeVisible (s);
        }

        void addSliders ()
        {
            const juce::Colour cyan (0xff76c4ee), green (0xff5fc46a), orange (0xffee9a3c);
            addSlider (juce::Slider::LinearHorizontal, 0.0, "TPSThumb_H_CYAN_png", cyan);
            addSlider (juce::Slider::LinearHorizontal, 180.0, "TPSThumb_H_GREEN_png", green);
            addSlider (juce::Slider::LinearHorizontal, 360.0, "TPSThumb_H_ORNG_png", orange);
            addSlider (juce::Slider::LinearVertical, 0.0, "TPSThumb_CYAN_png", cyan);
            addSlider (juce::Slider::LinearVertical, 360.0, "TPSThumb_GREEN_png", green);
            addSlider (juce::Slider::Rotary, 90.0, "TPSThumb_R_CYAN_png", cyan, 140);
            // The same rotary as the one before it, but disabled, so the enabled and disabled
            // looks can be compared.
            addSlider (juce::Slider::Rotary, 270.0, "TPSThumb_R_CYAN_png", cyan, 140, false);
            addSlider (juce::Slider::RotaryHorizontalVerticalDrag, 45.0, "TPSThumb_R_ORNG_png", orange, 49);
        }

        void addTrimmers ()
        {
            // Each row is {min, value, max}. The third row puts all three on one point, and the
            // first runs the span to both ends.
            const double ranges[][3] = {{0.0, 0.4, 1.0}, {0.2, 0.2, 0.7}, {0.5, 0.5, 0.5}, {0.1, 0.6, 0.9}};
            for (const auto& r : ranges)
            {
                auto* t = trimmers.add (new MediaTrimmerComponent ());
                t->setRange (0.0, 1.0, 0.0);
                t->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
                t->setColour (juce::Slider::thumbColourId, juce::Colour (0xff76c4ee));
                t->setColour (juce::Slider::trackColourId, juce::Colour (0xff2b3541));
                // The span is first opened to the whole range and the value set inside it, then
                // the span is narrowed and the value set again.
                t->setMinAndMaxValues (0.0, 1.0, juce::dontSendNotification);
                t->setValue (r[1], juce::dontSendNotification);
                t->setMinAndMaxValues (r[0], r[2], juce::dontSendNotification);
                t->setValue (r[1], juce::dontSendNotification);
                addAndMakeVisible (t);
            }
            // Only the fourth trimmer carries cue points. Their positions run from 0 to the same
            // 100000 passed as the second argument.
            trimmers[3]->setCuePoints ({{1, 0, ""}, {2, 30000, ""}, {3, 71000, ""}, {4, 100000, ""}}, 100000);
        }

        void addStandardWidgets ()
        {
            for (int i = 0; i < 3; ++i)
            {
                // The index picks the label: 0 is English and toggled on, 1 is Japanese, and 2 is
                // Disabled and not enabled.
                auto* t = new juce::ToggleButton (i == 1 ? "Japanese" : (i == 0 ? "English" : "Disabled"));
                t->setColour (juce::ToggleButton::textColourId, juce::Colours::white);
                t->setToggleState (i == 0, juce::dontSendNotification);
                t->setEnabled (i != 2);
                standard.add (t);
                addAndMakeVisible (t);
            }
            auto* ok = standard.add (new juce::TextButton ("OK"));
            auto* cancel = standard.add (new juce::TextButton ("Cancel"));
            cancel->setEnabled (false);
            auto* combo = new juce::ComboBox ();
            combo->addItem ("Built-in Audio", 1);
            combo->setSelectedId (1, juce::dontSendNotification);
            standard.add (combo);
            auto* editor = new juce::TextEditor ();
            editor->setText ("/home/user/Documents/Trevant Velorane/");
            standard.add (editor);
            auto* pressed = new juce::TextButton ("Change...");
            standard.add (pressed);
            // Forcing the down state lets the pressed look of a standard TextButton appear in the
            // snapshot without a click.
            pressed->setState (juce::Button::buttonDown);
            for (auto* c : {(juce::Component*)ok, (juce::Component*)cancel, (juce::Component*)combo,
                            (juce::Component*)editor, (juce::Component*)pressed})
                addAndMakeVisible (c);
        }

        void addAlerts ()
        {
            // The alerts are never shown as windows. Each one is built locally, rendered to an
            // image by looktest::render and shown through an ImageComponent, so no modal loop
            // runs. The AlertWindow itself is destroyed at the end of each pass.
            const std::pair<juce::MessageBoxIconType, const char*> kinds[] = {
                {juce::MessageBoxIconType::WarningIcon, "File in use. Please save the file with a different name."},
                {juce::MessageBoxIconType::InfoIcon, "Changing language requires application restart to take affect"},
            };
            for (const auto& [type, text] : kinds)
            {
                juce::AlertWindow alert (
                    type == juce::MessageBoxIconType::WarningIcon ? "Unable to export" : "Language", text, type);
                alert.addButton ("OK", 1);
                auto* picture = alerts.add (new juce::ImageComponent ());
                picture->setImage (looktest::render (alert), juce::RectanglePlacement::centred);
                addAndMakeVisible (picture);
            }
        }

        juce::OwnedArray<BRImageButton> buttons;
        juce::OwnedArray<juce::Component> parents;
        juce::OwnedArray<BRImageSlider> sliders;
        juce::OwnedArray<MediaTrimmerComponent> trimmers;
        juce::OwnedArray<juce::Component> standard;
        juce::OwnedArray<juce::ImageComponent> alerts;
        DrawingsPanel drawings;
        juce::OwnedArray<juce::Button> windowButtons;
    };
} // namespace

TEST (DemoScreenshot, EveryWidgetInEveryStateIsWrittenForReview)
{
    // Putting the window on the desktop and snapshotting it need a display, so without one the
    // test is skipped rather than failed.
    if (juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay () == nullptr)
        GTEST_SKIP () << "no display";

    auto demo = std::make_unique<DemoWindow> ();
    demo->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    demo->setVisible (true);
    // Running the message loop for 200 ms lets the window appear and its pending layout and
    // painting happen before the snapshot is taken.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (200);

    const auto shot = demo->createComponentSnapshot (demo->getLocalBounds ());
    demo->removeFromDesktop ();
    demo.reset (); // components go before the buttons' parents and before the look-and-feel

    ASSERT_EQ (shot.getWidth (), 1180);
    const auto file = looktest::artefactFolder ().getChildFile ("look-demo.png");
    // Any earlier file is removed first so that the size check below applies only to the file
    // written now.
    file.deleteFile ();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk ());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (shot, out));
    }
    // A floor of 10000 bytes catches an empty or nearly empty image that would still pass the
    // width check.
    EXPECT_GT (file.getSize (), 10000);
    std::cout << "demo screenshot: " << file.getFullPathName () << std::endl;
}
