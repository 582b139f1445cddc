#pragma once

class ArtworkSet;

/** Draws the button families: output-mode and output-device buttons of the navigation bar, play and export
    buttons, the correction-filter switch and the ENERGY toggle of the toolbar, the file list's Add and Convert buttons,
   and the check box and radio ring of the settings. All at double resolution. */
namespace buttonArtwork
{
    void addAll (ArtworkSet& set);
}
