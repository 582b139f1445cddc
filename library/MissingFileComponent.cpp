#include "library/MissingFileComponent.h"

#include "app/Fonts.h"
#include "look/EmbeddedImage.h"

namespace
{
    struct Face
    {
        const char* title;
        const char* body1;
        const char* subHeading;
        const char* body2;
        const char* body3;
        const char* icon;
    };

    const Face startPage{
        "Let's Get Started!",
        "To add your Ambisonics-compatible files\n1. Click the Add Files... button in the File List on the left "
        "or\n2. Drag and drop your files into the App",
        "Where did my files go?",
        "If your files went missing since the last time you launched the application, it could have been caused "
        "by two things:",
        "1. Did you recently change the Default Folder Location in Preferences? If so, you'll need to add/re-add "
        "your files, or restore the previous location. The default path is: username/my documents/Trevant "
        "Velorane/\n\n2. Did you move all your files after adding them to the App? If so, you'll need to re-add "
        "them to the list.",
        "PlayIcon_png"};

    const Face fileNotFoundPage{
        "File Not Found",
        "The selected file could not be opened because the original file could not be found.",
        "Suggestions",
        "1. If the file added was located on an external drive, try reconnecting that drive and try selecting it "
        "again.",
        "2. Remove the file from the File List and re-add the file from its new location.",
        "Warning_Icon_png"};
} // namespace

MissingFileComponent::MissingFileComponent () = default;

void MissingFileComponent::paint (juce::Graphics& g)
{
    const auto& face = isLibraryEmpty ? startPage : fileNotFoundPage;
    const auto columnWidth = getWidth () - textLeft - textRightMargin;
    const juce::Colour accent (0xff5c7a91);

    g.setColour (accent);
    g.setFont (uiFont (24.0f, juce::Font::bold));
    g.drawText (TRANS (face.title), textLeft, 100, columnWidth, 32, juce::Justification::topLeft, false);
    g.setFont (uiFont (16.0f, juce::Font::bold));
    g.drawText (TRANS (face.subHeading), textLeft, 200, columnWidth, 32, juce::Justification::topLeft, false);

    g.setColour (juce::Colours::white);
    g.setFont (uiFont (16.0f, juce::Font::plain));
    g.drawFittedText (TRANS (face.body1), textLeft, 130, columnWidth, 40, juce::Justification::topLeft, 2, 1.0f);
    g.drawFittedText (TRANS (face.body2), textLeft, 230, columnWidth, 40, juce::Justification::topLeft, 2, 1.0f);
    g.drawFittedText (TRANS (face.body3), textLeft, 280, columnWidth, 200, juce::Justification::topLeft, 2, 1.0f);

    // Double-resolution artwork at half size: (120, 180) scaled by 0.5 is (60, 90) on screen.
    if (const auto icon = embeddedImage (face.icon); icon.isValid ())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::scale (0.5f));
        g.drawImageAt (icon, 120, 180);
    }
}
