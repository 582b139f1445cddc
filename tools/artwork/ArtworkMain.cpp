// make-artwork <output folder> [contact sheet file]
// Draws every embedded image of the program and writes it as <identifier stem>.png into the output folder.
// With a second argument it also writes a contact sheet of all images on the panel colour, and beside it
// (<name>-in-place.png) the art laid out as the widgets draw it, for review.

#include "ArtworkPreview.h"
#include "ArtworkSet.h"
#include "ButtonArtwork.h"
#include "ControlArtwork.h"
#include "PictureArtwork.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::cerr << "usage: make-artwork <output folder> [contact-sheet.png]\n";
        return 2;
    }

    // Fonts and images need the GUI side of the framework, though no window is opened.
    juce::ScopedJuceInitialiser_GUI gui;

    const auto cwd = juce::File::getCurrentWorkingDirectory ();
    const auto folder = cwd.getChildFile (argv[1]);

    ArtworkSet set;
    buttonArtwork::addAll (set);
    controlArtwork::addAll (set);
    pictureArtwork::addAll (set);

    if (!set.writeAll (folder))
    {
        std::cerr << "make-artwork: cannot write into " << folder.getFullPathName () << "\n";
        return 1;
    }
    std::cout << "wrote " << set.size () << " images to " << folder.getFullPathName () << "\n";

    if (argc > 2)
    {
        const auto sheetFile = cwd.getChildFile (argv[2]);
        sheetFile.deleteFile ();
        juce::FileOutputStream out (sheetFile);
        juce::PNGImageFormat png;
        if (!out.openedOk () || !png.writeImageToStream (set.makeContactSheet (), out))
        {
            std::cerr << "make-artwork: cannot write " << sheetFile.getFullPathName () << "\n";
            return 1;
        }
        std::cout << "contact sheet: " << sheetFile.getFullPathName () << "\n";

        const auto previewFile = sheetFile.getSiblingFile (sheetFile.getFileNameWithoutExtension () + "-in-place.png");
        previewFile.deleteFile ();
        juce::FileOutputStream previewOut (previewFile);
        if (!previewOut.openedOk () || !png.writeImageToStream (artworkPreview::make (set), previewOut))
        {
            std::cerr << "make-artwork: cannot write " << previewFile.getFullPathName () << "\n";
            return 1;
        }
    }
    return 0;
}
