// The Preferences row that chooses how BINAURAL mode renders: "Standard" or "Sharp", stored under
// "binauralRendering" and applied to the program's processor at once.
#include "app/AppServices.h"
#include "app/Fonts.h"
#include "app/SettingsKeys.h"
#include "dsp/AmbiDsp.h"
#include "panels/SettingsComponent.h"
#include "tests/panels/PanelTestSupport.h"

namespace
{
    using paneltest::drawsWithRealGlyphs;
    using paneltest::hasJapanese;
    using paneltest::SettingsFile;

    /** The program's processor's rendering, put back as it was when the test ends. */
    class SharedRenderingKept final
    {
    public:
        // Reads the shared processor's rendering on construction and writes it back on
        // destruction. A test that changes the process-wide setting therefore leaves it as found,
        // even when an ASSERT leaves early.
        SharedRenderingKept () : before (AmbiDsp::shared ().binauralRendering ()) {}
        ~SharedRenderingKept () { AmbiDsp::shared ().setBinauralRendering (before); }

    private:
        // The rendering as it was at construction, written back by the destructor.
        BinauralRendering before;
    };

    /** The key as the file on disk holds it after a save; "(none)" when it is not there. */
    juce::String storedRendering (SettingsFile& settings)
    {
        // Saves and rereads the file, so this reports what reached disk and not only what is held
        // in memory. A missing key gives "(none)", which the first test expects before any click.
        return settings.savedAndReread ()->getValue (SettingsKeys::binauralRendering, "(none)");
    }

    /** Pixels a label has for its text: its width less its border. */
    int textWidth (const juce::Label& label)
    {
        // The width left for text once the border is taken off both sides: a 200-pixel label with
        // a border of 5 left and right leaves 190.
        return label.getBorderSize ().subtractedFrom (label.getLocalBounds ()).getWidth ();
    }

    // Finds the row's caption by its translated text, so this works both in English and with a
    // translation loaded. The tests check the result for null before using it.
    juce::Label* renderingLabel (SettingsComponent& panel)
    {
        return paneltest::labelWithText (panel, TRANS ("Binaural rendering:"));
    }
} // namespace

// Clicks through four steps and checks after each one that the radio pair, the shared processor
// and the saved file agree. It then builds panels from the reread file, as a restart would.
TEST (BinauralRenderingRow, ChoosingStoresTheChoiceAndSwitchesTheProgramsProcessorAtOnce)
{
    // Declared first so it is destroyed last, putting the processor back after the panels and the
    // window are gone.
    SharedRenderingKept kept;
    // Starts the processor at standard, so the first click on Sharp is a real change of processor
    // state.
    AmbiDsp::shared ().setBinauralRendering (BinauralRendering::standard);
    SettingsFile settings;
    SettingsComponent panel (*settings.properties, {});
    panel.setSize (SettingsComponent::width, SettingsComponent::height);
    // The panel is put on the desktop before the clicks below are delivered to it.
    paneltest::OnDesktop window (panel);

    // With no key in the file, Standard is ticked and Sharp is not.
    ASSERT_TRUE (panel.getStandardButton ().getToggleState ());
    ASSERT_FALSE (panel.getSharpButton ().getToggleState ());
    // Building the panel has written nothing to the file.
    ASSERT_EQ (storedRendering (settings), "(none)");

    struct Step
    {
        const char* what;
        juce::ToggleButton& button;
        bool sharp;
        const char* stored;
    };
    // The second click on an already ticked Sharp must keep it ticked and the stored value
    // unchanged. The value stored for Sharp is "parametric", not the word on the button.
    const Step steps[] = {
        {"Sharp", panel.getSharpButton (), true, "parametric"},
        {"Sharp again", panel.getSharpButton (), true, "parametric"},
        {"Standard", panel.getStandardButton (), false, "standard"},
        {"Sharp once more", panel.getSharpButton (), true, "parametric"},
    };
    for (const auto& step : steps)
    {
        // Names the step in any failure message from this pass.
        SCOPED_TRACE (step.what);
        paneltest::clickOn (panel, step.button);
        EXPECT_EQ (panel.getSharpButton ().getToggleState (), step.sharp);
        EXPECT_EQ (panel.getStandardButton ().getToggleState (), !step.sharp);
        // The processor follows the click itself, with no save or restart in between.
        EXPECT_EQ (AmbiDsp::shared ().binauralRendering (),
                   step.sharp ? BinauralRendering::parametric : BinauralRendering::standard);
        // storedRendering rereads a saved file, so this shows that each click is written to the
        // settings.
        EXPECT_EQ (storedRendering (settings), step.stored);
    }

    // Restarted: the program applies what the file holds, and a new panel shows it.
    const auto reread = settings.savedAndReread ();
    // storedBinauralRendering turns the reread file's text into the rendering; after the last step
    // that is parametric.
    EXPECT_EQ (storedBinauralRendering (*reread), BinauralRendering::parametric);
    // A panel built from the reread file ticks Sharp, matching the last click.
    SettingsComponent restarted (*reread, {});
    EXPECT_TRUE (restarted.getSharpButton ().getToggleState ());
    EXPECT_FALSE (restarted.getStandardButton ().getToggleState ());
    // Opening the panel changes nothing by itself.
    AmbiDsp::shared ().setBinauralRendering (BinauralRendering::standard);
    // Building a second panel from a file that holds parametric must neither push that value into
    // the processor nor change the settings.
    SettingsComponent again (*reread, {});
    EXPECT_EQ (AmbiDsp::shared ().binauralRendering (), BinauralRendering::standard);
    // Still nothing to save, so building panels wrote nothing into the reread properties.
    EXPECT_FALSE (reread->needsToBeSaved ());
}

// Among these cases, only the exact lowercase "parametric" reads as Sharp. A capital letter, a
// trailing space, the button's word "sharp" or "1" all fall back to standard. Both the reading
// function and a fresh panel are checked.
TEST (BinauralRenderingRow, AnythingButAKnownStoredValueReadsAsStandard)
{
    const struct
    {
        // Null leaves the key out entirely, as in a file that never stored a choice.
        const char* stored; // nullptr: no key
        bool sharp;
    } cases[] = {{nullptr, false}, {"standard", false},   {"parametric", true},   {"", false},
                 {"sharp", false}, {"Parametric", false}, {"parametric ", false}, {"1", false}};
    for (const auto& c : cases)
    {
        // SCOPED_TRACE needs a string, so the null case is given a printable name.
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "(no key)");
        // A new file for each case, so one case's value cannot leak into the next.
        SettingsFile settings;
        if (c.stored != nullptr)
            settings.properties->setValue (SettingsKeys::binauralRendering, c.stored);
        const auto reread = settings.savedAndReread ();
        EXPECT_EQ (storedBinauralRendering (*reread),
                   c.sharp ? BinauralRendering::parametric : BinauralRendering::standard);
        SettingsComponent panel (*reread, {});
        EXPECT_EQ (panel.getSharpButton ().getToggleState (), c.sharp);
        EXPECT_EQ (panel.getStandardButton ().getToggleState (), !c.sharp);
    }
}

// Checks the row's geometry against the rows above it, every other child and the panel's edges. It
// then renders the panel to check that the text is drawn and fits.
TEST (BinauralRenderingRow, SitsBelowTheHeadRowInsideThePanel)
{
    SettingsFile settings;
    SettingsComponent panel (*settings.properties, {});
    panel.setSize (SettingsComponent::width, SettingsComponent::height);
    auto* label = renderingLabel (panel);
    ASSERT_NE (label, nullptr);
    auto& standard = panel.getStandardButton ();
    auto& sharp = panel.getSharpButton ();
    const std::initializer_list<juce::Component*> row{label, &standard, &sharp};

    // The rows that were there keep their places.
    EXPECT_EQ (panel.getBuiltInButton ().getBounds (), juce::Rectangle<int> (140, 339, 110, 24));
    // Fixed rectangles pin the built-in and SOFA buttons and the set-name label, so the new row
    // must not move them. The set-name label starts at y 370 and is 20 high, ending at 390.
    EXPECT_EQ (panel.getSofaButton ().getBounds (), juce::Rectangle<int> (260, 339, 150, 24));
    EXPECT_EQ (panel.getSetNameLabel ().getBounds (), juce::Rectangle<int> (140, 370, 381, 20));

    // One row below the set's name, apart from it and from each other, inside the panel.
    for (const auto* c : row)
    {
        // Each of the three controls lies at least 10 pixels inside every edge of the panel.
        EXPECT_TRUE (panel.getLocalBounds ().reduced (10).contains (c->getBounds ())) << c->getBounds ().toString ();
        // At least 4 pixels below the set-name label: with that label ending at 390, the row
        // starts at y 394 or lower.
        EXPECT_GE (c->getY (), panel.getSetNameLabel ().getBottom () + 4);
        // The label and both buttons share one top, so they form a single row.
        EXPECT_EQ (c->getY (), label->getY ());
        // Every child is compared, not just neighbours, so overlapping any control in the panel
        // fails.
        for (auto* other : panel.getChildren ())
            EXPECT_TRUE (other == c || !other->getBounds ().intersects (c->getBounds ()))
                << other->getBounds ().toString () << " " << c->getBounds ().toString ();
    }
    // The order left to right is label, Standard, Sharp, each ending strictly before the next
    // begins.
    EXPECT_LT (label->getRight (), standard.getX ());
    EXPECT_LT (standard.getRight (), sharp.getX ());
    EXPECT_EQ (label->getFont (), uiFont (15.0f, juce::Font::plain));
    // One radio group, so ticking one button unticks the other. A group apart from the language
    // and built-in/SOFA buttons, so ticking this pair never unticks theirs.
    EXPECT_EQ (standard.getRadioGroupId (), sharp.getRadioGroupId ());
    for (auto* other : {&panel.getEnglishButton (), &panel.getBuiltInButton ()})
        EXPECT_NE (standard.getRadioGroupId (), other->getRadioGroupId ());

    // White text in the row's three places, and the label's text fits its box.
    const auto image = paneltest::renderOnDialog (panel);
    // More than 20 pixels within 30 of white inside each control's bounds counts as drawn text.
    for (const auto* c : row)
        EXPECT_GT (looktest::countNear (image, c->getBounds (), juce::Colours::white, 30), 20)
            << c->getBounds ().toString ();
    // Measured in the label's own font against the width left after its border.
    EXPECT_LE (label->getFont ().getStringWidthFloat (label->getText ()), float (textWidth (*label)));
    paneltest::saveArtefact (image, "panels-settings-rendering-en.png");
}

TEST (BinauralRenderingRow, JapaneseTextsAreTranslatedAndDrawn)
{
    paneltest::ProgramTranslation japanese;
    SettingsFile settings;
    // Stores "parametric", so the panel opens with Sharp ticked; this is checked after the loop.
    settings.properties->setValue (SettingsKeys::binauralRendering, "parametric");
    SettingsComponent panel (*settings.properties, {});
    panel.setSize (SettingsComponent::width, SettingsComponent::height);
    auto* label = renderingLabel (panel);
    ASSERT_NE (label, nullptr);

    const struct
    {
        const char* english;
        juce::String shown;
        // Used as the limit the text's width may reach.
        int width; // of the box it is drawn in
    } texts[] = {
        {"Binaural rendering:", label->getText (), textWidth (*label)},
        // A toggle button draws its text right of its tick box (under 30 pixels).
        {"Standard", panel.getStandardButton ().getButtonText (), panel.getStandardButton ().getWidth () - 30},
        {"Sharp", panel.getSharpButton ().getButtonText (), panel.getSharpButton ().getWidth () - 30},
    };
    // The font the label is required to use in the English test, so widths are measured as drawn.
    const auto font = uiFont (15.0f, juce::Font::plain);
    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.english);
        // The text must differ from its English source, so a missing translation entry fails here.
        EXPECT_NE (t.shown, t.english);
        EXPECT_TRUE (hasJapanese (t.shown)) << t.shown;
        // Fitting alone is not enough: the text must also draw with this font's glyphs.
        EXPECT_TRUE (drawsWithRealGlyphs (t.shown, font)) << t.shown;
        EXPECT_LE (font.getStringWidthFloat (t.shown), float (t.width)) << t.shown;
    }
    EXPECT_TRUE (panel.getSharpButton ().getToggleState ());

    const auto image = paneltest::renderOnDialog (panel);
    // Only the label's ink is counted here; the buttons' text was checked through its width above.
    EXPECT_GT (looktest::countNear (image, label->getBounds (), juce::Colours::white, 30), 20);
    paneltest::saveArtefact (image, "panels-settings-rendering-ja.png");
}
