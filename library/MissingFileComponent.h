#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Takes the place of the player's controls when there is nothing to play: the start page ("Let's Get Started!")
    when the library is empty, the file-not-found page when the selected file is gone, the cannot-be-read page
    (with the reason) when it exists but cannot be played. The main component decides when it shows and
    which face it has. Paints no background. Message thread only. */
class MissingFileComponent final : public juce::Component
{
public:
    MissingFileComponent ();

    /** Read at every repaint: set it before making the overlay visible. */
    bool isLibraryEmpty = false;
    /** Read at every repaint, like isLibraryEmpty: why the selected file, which exists, cannot be played (a
        translated sentence). Not empty, it turns the file-not-found page into the cannot-be-read page. */
    juce::String readProblem;
    /** The library's default folder that the start page names; the user's documents folder's at construction. */
    juce::String defaultFolder;

    /** The translated body texts of the current face, top to bottom: 0 the instructions, 1 the sub-heading, 2 and 3
        the texts below it (3 naming the default folder on the start page). */
    juce::String bodyText (int index) const;

    /** Text columns start here and end this far from the right edge (pixels). */
    static constexpr int textLeft = 200, textRightMargin = 40;

    /** Where the title is drawn in a page of the given width (pixels, relative to it). */
    static juce::Rectangle<int> titleBounds (int width);

    /** The title of the page it shows now (translated). */
    juce::String getPageTitle () const;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MissingFileComponent)
};
