#include "look/VLLookAndFeel.h"
#include "tests/look/LookTestSupport.h"

#include <vector>

namespace
{
    using looktest::lookAndFeel;

    /** An item of the main window's menus: its text before translation, the part that is translated, and the
        default keys of its command. */
    struct MenuEntry
    {
        const char* prefix;
        const char* translatable;
        std::vector<juce::KeyPress> keys;
    };

    /** The File, Edit and Help menus of the main window. */
    const std::vector<std::vector<MenuEntry>>& mainMenus ()
    {
        static const std::vector<std::vector<MenuEntry>> menus = {
            {{"Quit", "", {}}},
            {{"", "Preferences...", {juce::KeyPress (',', juce::ModifierKeys::commandModifier, 0)}}},
            {{"Trevant Velorane ",
              "Help",
              {juce::KeyPress ('/', juce::ModifierKeys::shiftModifier, 0),
               juce::KeyPress ('?', juce::ModifierKeys::shiftModifier, 0)}},
             {"", "About", {}}},
        };
        return menus;
    }

    const char* const menuNames[] = {"File", "Edit", "Help"};

    /** The shortcut text a menu item shows for its command's keys, put together as the framework's menus do. */
    juce::String shortcutDescription (const std::vector<juce::KeyPress>& keys)
    {
        juce::StringArray parts;
        for (const auto& key : keys)
        {
            const auto text = key.getTextDescriptionWithIcons ();
            parts.add (text.length () == 1 && text[0] < 128 ? "shortcut: '" + text + "'" : text);
        }
        return parts.joinIntoString (", ").trim ();
    }

    juce::String itemText (const MenuEntry& entry, const juce::String& language)
    {
        const juce::String translatable (entry.translatable);
        if (language != "ja" || translatable.isEmpty ())
            return entry.prefix + translatable;
        static const juce::LocalisedStrings japanese (
            juce::File (VL_SOURCE_DIR).getChildFile ("resources/Localize/strings.trans"), false);
        return entry.prefix + japanese.translate (translatable);
    }

    /** The size the menu gives an item: the look-and-feel's ideal size for the text the framework measures. */
    juce::Rectangle<int> idealItemSize (const juce::String& text, const juce::String& shortcut)
    {
        int w = 0, h = 0;
        lookAndFeel ().getIdealPopupMenuItemSizeWithOptions (shortcut.isEmpty () ? text : text + "   " + shortcut,
                                                             false, -1, w, h, juce::PopupMenu::Options ());
        return {w, h};
    }

    juce::Image drawItem (juce::Rectangle<int> size, const juce::String& text, const juce::String& shortcut)
    {
        juce::Image image (juce::Image::ARGB, size.getWidth (), size.getHeight (), true);
        juce::Graphics g (image);
        lookAndFeel ().drawPopupMenuItem (g, size, false, true, false, false, false, text, shortcut, nullptr, nullptr);
        return image;
    }

    /** The pixels inked in the item but not in the shortcut drawn alone: the item text's ink. */
    juce::Image inkNotIn (const juce::Image& image, const juce::Image& other)
    {
        juce::Image result (juce::Image::ARGB, image.getWidth (), image.getHeight (), true);
        for (int y = 0; y < image.getHeight (); ++y)
            for (int x = 0; x < image.getWidth (); ++x)
                if (other.getPixelAt (x, y).getAlpha () == 0)
                    result.setPixelAt (x, y, image.getPixelAt (x, y));
        return result;
    }

    constexpr int inkThreshold = 64;
    const juce::Rectangle<int> roomyItem (0, 0, 2000, 29);

    /** The Help menu as the program shows it: every item at the width of the widest, on the menu's background. */
    juce::Image drawMenu (const std::vector<MenuEntry>& menu, const juce::String& language)
    {
        int width = 0, height = 0;
        for (const auto& entry : menu)
        {
            const auto size = idealItemSize (itemText (entry, language), shortcutDescription (entry.keys));
            width = juce::jmax (width, size.getWidth ());
            height += size.getHeight ();
        }
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (lookAndFeel ().findColour (juce::PopupMenu::backgroundColourId));
        int y = 0;
        for (const auto& entry : menu)
        {
            const auto text = itemText (entry, language);
            const auto shortcut = shortcutDescription (entry.keys);
            const juce::Rectangle<int> area (0, y, width, idealItemSize (text, shortcut).getHeight ());
            lookAndFeel ().drawPopupMenuItem (g, area, false, true, false, false, false, text, shortcut, nullptr,
                                              nullptr);
            y = area.getBottom ();
        }
        return image;
    }
} // namespace

// Each item of the main window's menus, drawn at the size it asks for: its text shows whole, not squeezed or cut
// short, and ends well before its shortcut, which shows whole inside the item too. The reference widths are those
// of the text and the shortcut each drawn alone in an item with room to spare.
TEST (PopupMenuItem, TextAndShortcutShowWholeAndApartInEveryMainMenuInBothLanguages)
{
    for (const juce::String language : {"en", "ja"})
        for (size_t m = 0; m < mainMenus ().size (); ++m)
            for (const auto& entry : mainMenus ()[m])
            {
                const auto text = itemText (entry, language);
                const auto shortcut = shortcutDescription (entry.keys);
                SCOPED_TRACE (language + " " + menuNames[m] + " menu: \"" + text + "\" \"" + shortcut + "\"");
                if (language == "ja" && juce::String (entry.translatable).isNotEmpty ())
                {
                    ASSERT_NE (text, entry.prefix + juce::String (entry.translatable)) << "no translation";
                }

                const auto size = idealItemSize (text, shortcut);
                const auto textAlone = looktest::opaqueBounds (drawItem (roomyItem, text, {}), inkThreshold);
                ASSERT_FALSE (textAlone.isEmpty ());

                const auto item = drawItem (size, text, shortcut);
                const auto shortcutOnly = drawItem (size, {}, shortcut);
                const auto textInk = looktest::opaqueBounds (inkNotIn (item, shortcutOnly), inkThreshold);
                EXPECT_NEAR (textInk.getWidth (), textAlone.getWidth (), 1) << "the item text is squeezed or cut";
                EXPECT_EQ (textInk.getX (), textAlone.getX ());
                if (shortcut.isEmpty ())
                {
                    EXPECT_LT (textInk.getRight (), size.getWidth () - 5);
                    continue;
                }

                const auto shortcutAlone = looktest::opaqueBounds (drawItem (roomyItem, {}, shortcut), inkThreshold);
                const auto shortcutInk = looktest::opaqueBounds (shortcutOnly, inkThreshold);
                EXPECT_EQ (shortcutInk.getWidth (), shortcutAlone.getWidth ()) << "the shortcut is cut";
                EXPECT_LT (shortcutInk.getRight (), size.getWidth () - 5);
                EXPECT_GE (shortcutInk.getX () - textInk.getRight (), 8)
                    << "text ends at " << textInk.getRight () << ", shortcut starts at " << shortcutInk.getX ();
            }

    for (const juce::String language : {"en", "ja"})
    {
        const auto file = looktest::artefactFolder ().getChildFile ("help-menu-" + language + ".png");
        file.deleteFile ();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk ());
        EXPECT_TRUE (juce::PNGImageFormat ().writeImageToStream (drawMenu (mainMenus ()[2], language), stream));
    }
}
