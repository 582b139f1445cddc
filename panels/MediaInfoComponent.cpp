#include "panels/MediaInfoComponent.h"
#include "app/Fonts.h"
#include "look/LineBreaker.h"

#if JUCE_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace
{
    const juce::Colour captionColour (0xff5c7a91);
    constexpr int rowHeight = 16;
    // Captions end this far left of the values; the values end this far from the panel's right edge (pixels).
    constexpr int captionLeft = 15, columnGap = 29, rightMargin = 18, minimumCaptionWidth = 100;
    // The folder and the note take two lines of the value font.
    constexpr int twoLinesHeight = 50;
    juce::Font captionFont ()
    {
        return gothicFont (14.0f, juce::Font::bold);
    }
    juce::Font valueFont ()
    {
        return gothicFont (14.0f, juce::Font::plain);
    }

    juce::String twoDigits (juce::int64 value)
    {
        return juce::String (value).paddedLeft ('0', 2);
    }

    /** The name as the recorder writes it; "Unknown", which names nothing, in the user's language. */
    juce::String nameFrom (const juce::StringArray& names, int index)
    {
        const auto name = juce::isPositiveAndBelow (index, names.size ()) ? names[index] : names[names.size () - 1];
        return name == "Unknown" ? TRANS ("Unknown") : name;
    }
} // namespace

MediaInfoComponent::MediaInfoComponent ()
{
    // Wide enough for the widest translated caption at its own width: never squeezed, never cut.
    const juce::String captions[] = {TRANS ("FILE NAME"), TRANS ("WHERE"),        TRANS ("CREATED"),
                                     TRANS ("FILE SIZE"), TRANS ("LENGTH"),       TRANS ("SAMPLE RATE"),
                                     TRANS ("BIT DEPTH"), TRANS ("AUDIO FORMAT"), TRANS ("MIC POSITION"),
                                     TRANS ("NOTE"),      TRANS ("TREAT AS")};
    const auto border = fileNameCaption.getBorderSize ().getLeftAndRight ();
    captionWidth = minimumCaptionWidth;
    for (const auto& caption : captions)
        captionWidth =
            juce::jmax (captionWidth, (int)std::ceil (captionFont ().getStringWidthFloat (caption)) + border);
    valueLeft = captionLeft + captionWidth + columnGap;

    placeCaption (fileNameCaption, TRANS ("FILE NAME"), 51);
    placeCaption (whereCaption, TRANS ("WHERE"), whereRowY);
    placeCaption (createdCaption, TRANS ("CREATED"), 135);
    placeCaption (fileSizeCaption, TRANS ("FILE SIZE"), 169);
    placeCaption (lengthCaption, TRANS ("LENGTH"), 202);
    placeCaption (sampleRateCaption, TRANS ("SAMPLE RATE"), 253);
    placeCaption (bitDepthCaption, TRANS ("BIT DEPTH"), 286);
    placeCaption (audioFormatCaption, TRANS ("AUDIO FORMAT"), 320);
    placeCaption (micPositionCaption, TRANS ("MIC POSITION"), 352);
    placeCaption (noteCaption, TRANS ("NOTE"), noteRowY);

    placeValue (fileName, 51);
    placeValue (created, 135);
    placeValue (fileSize, 169);
    placeValue (length, 202);
    placeValue (sampleRate, 253);
    placeValue (bitDepth, 286);
    placeValue (audioFormat, 320);
    placeValue (micPosition, 352);

    // "Treat as": shown by fill for a recording that nothing identifies.
    placeCaption (treatAsCaption, TRANS ("TREAT AS"), treatAsRowY);
    treatAsCaption.setVisible (false);
    int count = 0;
    const auto* choices = FormatAssumption::all (count);
    treatAs.addItem (TRANS ("Not set"), notSetItemId);
    for (int i = 0; i < count; ++i)
        treatAs.addItem (choices[i].kind == FormatAssumption::Kind::aFormat
                             ? TRANS ("A-format, <position>")
                                   .replace ("<position>", TRANS (micPositionNames[(int)choices[i].micPosition]))
                             : choices[i].displayName (),
                         firstChoiceItemId + i);
    treatAs.setBounds (valueLeft, treatAsRowY - 3, 220, 22);
    treatAs.onChange = [this] { chooseTreatAs (); };
    addChildComponent (treatAs);

    // A label takes the presses made on it; the file name's must reach mouseDown, which reveals the file.
    fileName.setInterceptsMouseClicks (false, false);
    fileName.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void MediaInfoComponent::placeCaption (juce::Label& label, const juce::String& text, int y)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (captionFont ());
    label.setColour (juce::Label::textColourId, captionColour);
    label.setJustificationType (juce::Justification::centredRight);
    label.setMinimumHorizontalScale (1.0f);
    label.setBounds (captionLeft, y, captionWidth, rowHeight);
    addAndMakeVisible (label);
}

void MediaInfoComponent::placeValue (juce::Label& label, int y)
{
    label.setFont (valueFont ());
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setBounds (valueLeft, y, valueWidth (), rowHeight);
    addAndMakeVisible (label);
}

void MediaInfoComponent::fill (const VLFileInfo& info)
{
    filePath = info.path;
    folderText = info.path.getParentDirectory ().getFullPathName ();
    noteText = info.note;

    const auto set = [] (juce::Label& label, const juce::String& text)
    { label.setText (text, juce::dontSendNotification); };
    set (fileName, info.path.getFileName ());
    set (created, formatCreationTime (creationTime (info.path)));
    set (fileSize, juce::File::descriptionOfSizeInBytes (info.path.getSize ()));
    set (length, formatLength (info.lengthSeconds));
    set (sampleRate, formatSampleRate (info.sampleRate));
    set (bitDepth, juce::String ((int)info.bitDepth) + "-Bit");
    // The names are the recorder's vocabulary, shown as written in the files: never translated (but "Unknown").
    set (audioFormat, nameFrom (formatNames, (int)info.format));
    set (micPosition, nameFrom (micPositionNames, (int)info.micPosition));

    const bool choosable = info.formatOrigin == FormatOrigin::userChoice ||
                           (info.format == Unknown && info.numChannels == 4 && info.formatOrigin == FormatOrigin::none);
    if (const auto choice = FormatAssumption::fromWord (info.assumed))
    {
        set (audioFormat, choice->displayName ());
        int count = 0;
        const auto* choices = FormatAssumption::all (count);
        for (int i = 0; i < count; ++i)
            if (choices[i] == *choice)
                treatAs.setSelectedId (firstChoiceItemId + i, juce::dontSendNotification);
    }
    else
        treatAs.setSelectedId (notSetItemId, juce::dontSendNotification);
    treatAs.setVisible (choosable);
    treatAsCaption.setVisible (choosable);
    repaint ();
}

void MediaInfoComponent::chooseTreatAs ()
{
    int count = 0;
    const auto* choices = FormatAssumption::all (count);
    const auto index = treatAs.getSelectedId () - firstChoiceItemId;
    const auto choice = index >= 0 && index < count ? choices[index] : FormatAssumption ();
    audioFormat.setText (choice.isSet () ? choice.displayName () : nameFrom (formatNames, (int)Unknown),
                         juce::dontSendNotification);
    if (onTreatAs)
        onTreatAs (choice);
}

juce::DialogWindow* MediaInfoComponent::showFileInfoWindow (const VLFileInfo& info,
                                                            std::function<void (const FormatAssumption&)> onTreatAs)
{
    if (!info.path.existsAsFile ())
        return nullptr;

    auto content = std::make_unique<MediaInfoComponent> ();
    content->onTreatAs = std::move (onTreatAs);
    content->fill (info);
    content->setSize (width, height);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content.release ());
    options.dialogTitle = TRANS ("File Info");
    options.dialogBackgroundColour = juce::Colour (0xff202428);
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;
    return options.launchAsync ();
}

juce::DialogWindow* MediaInfoComponent::showFileInfoWindow (IMediaPlayer& player)
{
    return showFileInfoWindow (player.getFileInfo ());
}

juce::String MediaInfoComponent::formatLength (double seconds)
{
    const auto hours = (juce::int64)std::floor (seconds / 3600.0);
    const auto minutes = (juce::int64)std::floor (seconds / 60.0) - 60 * hours;
    const auto secs = (juce::int64)std::floor (seconds) - 60 * minutes - 3600 * hours;
    return twoDigits (hours) + ":" + twoDigits (minutes) + ":" + twoDigits (secs);
}

juce::String MediaInfoComponent::formatSampleRate (double hertz)
{
    // No fixed decimals: the shortest form with up to six significant digits (44.1, 48, 88.2).
    return juce::String (hertz * 0.001, 0) + " kHz";
}

juce::Time MediaInfoComponent::creationTime (const juce::File& file)
{
#if JUCE_LINUX
    // The framework answers st_ctime here, the time of the inode's last change (a rename, a chmod), not of the
    // file's creation: only statx knows the birth time, and only on file systems that record it.
    struct statx status
    {
    };
    if (::statx (AT_FDCWD, file.getFullPathName ().toRawUTF8 (), 0, STATX_BTIME, &status) == 0 &&
        (status.stx_mask & STATX_BTIME) != 0)
        return juce::Time ((juce::int64)status.stx_btime.tv_sec * 1000 + status.stx_btime.tv_nsec / 1000000);
    return file.getLastModificationTime ();
#else
    return file.getCreationTime ();
#endif
}

juce::String MediaInfoComponent::formatCreationTime (juce::Time time)
{
    return time.formatted ("%Y/%m/%d    %H:%M:%S");
}

void MediaInfoComponent::mouseDown (const juce::MouseEvent& e)
{
    if (fileName.getBounds ().contains (e.getEventRelativeTo (this).getPosition ()) && revealFile != nullptr)
        revealFile (filePath);
}

int MediaInfoComponent::valueWidth () const
{
    return width - rightMargin - valueLeft;
}

juce::Rectangle<float> MediaInfoComponent::twoLineArea (int y) const
{
    // Where a value label draws its text: inside the label's border, so that all values start at one x.
    const auto border = fileName.getBorderSize ();
    return juce::Rectangle<int> (valueLeft + border.getLeft (), y, valueWidth () - border.getLeftAndRight (),
                                 twoLinesHeight)
        .toFloat ();
}

void MediaInfoComponent::paint (juce::Graphics& g)
{
    // No background: the dialog's shows through.
    g.setFont (valueFont ());
    g.setColour (juce::Colours::white);
    LineBreaker::draw (g, folderText, twoLineArea (whereRowY), juce::Justification::topLeft, 2);
    LineBreaker::draw (g, noteText, twoLineArea (noteRowY), juce::Justification::topLeft, 2);
}

void MediaInfoComponent::resized ()
{
    // Every child got its fixed place in the constructor.
}
