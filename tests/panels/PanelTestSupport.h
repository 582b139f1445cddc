#pragma once

#include "tests/look/LookTestSupport.h"

/** Helpers of the panel tests: panels shown in real windows, pressed through the window's peer (so the framework's
    own routing decides which component gets the press), rendered and saved as review artefacts. */
namespace paneltest
{
    /** Puts a component on the desktop as its own window for the lifetime of this object. */
    class OnDesktop final
    {
    public:
        explicit OnDesktop (juce::Component& c) : component (c)
        {
            component.setTopLeftPosition (60, 60);
            component.addToDesktop (0);
            component.setVisible (true);
        }

        ~OnDesktop () { component.removeFromDesktop (); }

    private:
        juce::Component& component;
    };

    /** A left-button press and release at a point of the top-level component, delivered through its peer. */
    inline void click (juce::Component& topLevel, juce::Point<int> position)
    {
        auto* peer = topLevel.getPeer ();
        ASSERT_NE (peer, nullptr);
        const auto where = position.toFloat ();
        auto time = juce::Time::currentTimeMillis ();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (mouse, where, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, time);
        peer->handleMouseEvent (mouse, where, juce::ModifierKeys::noModifiers, 0.0f, 0.0f, time + 20);
        // Moves the pointer away so that the next press starts fresh.
        peer->handleMouseEvent (mouse, {-10.0f, -10.0f}, juce::ModifierKeys::noModifiers, 0.0f, 0.0f, time + 40);
    }

    /** A click at the centre of a child, given in the top-level component's coordinates. */
    inline void clickOn (juce::Component& topLevel, juce::Component& child)
    {
        click (topLevel, topLevel.getLocalArea (&child, child.getLocalBounds ()).getCentre ());
    }

    /** The texts of the component's direct child labels, in child order. */
    inline juce::StringArray labelTexts (juce::Component& component)
    {
        juce::StringArray texts;
        for (auto* child : component.getChildren ())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                texts.add (label->getText ());
        return texts;
    }

    /** The direct child label that shows the text, or nullptr. */
    inline juce::Label* labelWithText (juce::Component& component, const juce::String& text)
    {
        for (auto* child : component.getChildren ())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText () == text)
                return label;
        return nullptr;
    }

    /** The component rendered over the dialog background, as the window shows it. */
    inline juce::Image renderOnDialog (juce::Component& component, juce::Colour background = juce::Colour (0xff202428))
    {
        juce::Image image (juce::Image::ARGB, component.getWidth (), component.getHeight (), true);
        juce::Graphics g (image);
        g.fillAll (background);
        component.paintEntireComponent (g, true);
        return image;
    }

    /** One character drawn alone in the font, white on transparent. */
    inline juce::Image drawCharacter (juce::juce_wchar c, const juce::Font& font)
    {
        juce::Image image (juce::Image::ARGB, 60, 40, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (juce::String::charToString (c), 4, 30);
        return image;
    }

    /** Whether every non-ASCII character of the text draws as a real glyph in the font: with ink, and not as the
        box the font draws for a character it has no glyph for (an unassigned code point's). */
    inline bool drawsWithRealGlyphs (const juce::String& text, const juce::Font& font)
    {
        const auto box = drawCharacter (0x0378, font);
        for (auto c : text)
        {
            if (c < 0x80)
                continue;
            const auto drawn = drawCharacter (c, font);
            if (looktest::opaqueBounds (drawn).isEmpty () || looktest::sameImage (drawn, box))
                return false;
        }
        return true;
    }

    /** Whether the text holds a kana or CJK character. */
    inline bool hasJapanese (const juce::String& text)
    {
        for (auto c : text)
            if (c >= 0x3040 && c <= 0x9fff)
                return true;
        return false;
    }

    inline void saveArtefact (const juce::Image& image, const juce::String& name)
    {
        auto file = looktest::artefactFolder ().getChildFile (name);
        file.deleteFile ();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk ());
        EXPECT_TRUE (juce::PNGImageFormat ().writeImageToStream (image, out));
    }

    /** A translation installed for the lifetime of this object; none afterwards. */
    class ScopedTranslation final
    {
    public:
        explicit ScopedTranslation (const juce::String& fileText)
        {
            juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (fileText, false));
        }
        ~ScopedTranslation () { juce::LocalisedStrings::setCurrentMappings (nullptr); }
    };

    /** The program's own Japanese translation, installed for the lifetime of this object. */
    class ProgramTranslation final
    {
    public:
        ProgramTranslation ()
        {
            const auto file = juce::File (VL_SOURCE_DIR).getChildFile ("resources/Localize/strings.trans");
            EXPECT_TRUE (file.existsAsFile ());
            juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file, false));
        }
        ~ProgramTranslation () { juce::LocalisedStrings::setCurrentMappings (nullptr); }
    };

    /** A fresh temporary folder, deleted with its contents. */
    class TempFolder final
    {
    public:
        TempFolder () : folder (juce::File::createTempFile ("velorane-panels")) { folder.createDirectory (); }
        ~TempFolder () { folder.deleteRecursively (); }
        juce::File folder;
    };

    /** A settings file of its own in a temporary folder, saved only when asked. */
    struct SettingsFile
    {
        TempFolder temp;
        juce::File file = temp.folder.getChildFile ("test.settings");
        std::unique_ptr<juce::PropertiesFile> properties = open ();

        std::unique_ptr<juce::PropertiesFile> open () const
        {
            juce::PropertiesFile::Options options;
            options.storageFormat = juce::PropertiesFile::storeAsXML;
            options.millisecondsBeforeSaving = -1;
            return std::make_unique<juce::PropertiesFile> (file, options);
        }

        /** Saves, then reads the file back from disk into a fresh object. */
        std::unique_ptr<juce::PropertiesFile> savedAndReread ()
        {
            EXPECT_TRUE (properties->save ());
            return open ();
        }
    };
} // namespace paneltest
