/*
 * Builds and paints the text shown for a four-channel file of unknown format. showFor rebuilds the
 * text and sets visibility from the file's facts, and paint draws whatever text was last built.
 */
#include "player/UnknownRecordingNotice.h"

#include "app/Fonts.h"

UnknownRecordingNotice::UnknownRecordingNotice ()
{
    setComponentID ("unknownRecordingNotice");
    // Neither the notice nor its children take clicks, so they reach whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
}

bool UnknownRecordingNotice::appliesTo (const VLFileInfo& info) noexcept
{
    return info.format == Unknown && info.numChannels == 4;
}

void UnknownRecordingNotice::showFor (const VLFileInfo& info)
{
    const bool applies = appliesTo (info);
    // Cleared first, so a file the notice does not apply to leaves no stale text for getText or
    // paint.
    text.clear ();
    if (applies)
    {
        // When the file gives a problem, it goes between the two translated paragraphs with its
        // first letter raised and a full stop added.
        text << TRANS ("This is a 4-channel recording whose format is unknown: it plays its channels as they are.");
        // The file's own reason, as `velorane info` gives it (not translated: it quotes the file's fields).
        if (info.formatProblem.isNotEmpty ())
            text << "\n\n"
                 << info.formatProblem.substring (0, 1).toUpperCase () << info.formatProblem.substring (1) << ".";
        text << "\n\n"
             << TRANS ("If it is first-order ambisonics, right-click it in the file list and choose Treat as (or use "
                       "File Info).");
    }
    setVisible (applies);
    repaint ();
}

void UnknownRecordingNotice::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffb8bbbf));
    g.setFont (uiFont (15.0f, juce::Font::plain));
    // At most 10 lines inside an 8-pixel margin, with a minimum horizontal scale of 1, so text
    // that is too long is cut rather than squeezed.
    g.drawFittedText (text, getLocalBounds ().reduced (8), juce::Justification::centred, 10, 1.0f);
}
