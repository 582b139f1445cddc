#pragma once

#include "media/FormatAssumption.h"
#include "media/VLFileInfo.h"
#include "player/IMediaPlayer.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The content of the File Info window: a snapshot of one recording's facts (name, folder, creation time, size,
    length, sample rate, bit depth, format, microphone position, note), filled once. A press on the file name
    reveals the file in the file manager. Message thread only. */
class MediaInfoComponent final : public juce::Component
{
public:
    MediaInfoComponent ();

    /** The panel's size in pixels. */
    static constexpr int width = 537, height = 480;

    /** Shows the facts of the record; the creation time (creationTime) and size are read from the file on disk
        now. */
    void fill (const VLFileInfo& info);

    /** Opens the File Info window for the record without blocking: 537 x 480, titled "File Info" (translated),
        background 0xff202428, the framework's title bar, not resizable, closed by Escape, deleted when closed.
        Does nothing and returns nullptr unless the record's path names an existing file. */
    static juce::DialogWindow* showFileInfoWindow (const VLFileInfo& info,
                                                   std::function<void (const FormatAssumption&)> onTreatAs = {});
    /** The same for the player's open file (nothing without one). */
    static juce::DialogWindow* showFileInfoWindow (IMediaPlayer& player);

    /** What a press on the file name does with the described file; by default juce::File::revealToUser. */
    std::function<void (const juce::File&)> revealFile = [] (const juce::File& file) { file.revealToUser (); };

    /** Called with the user's "Treat as" choice (none for "Not set"). The choice row is shown for a four-channel
        recording that nothing identifies, or one a choice identifies. */
    std::function<void (const FormatAssumption&)> onTreatAs;
    juce::ComboBox& getTreatAsBox () noexcept { return treatAs; }

    /** The texts shown, for the rows that have a label (empty before fill). */
    juce::String getFileNameText () const { return fileName.getText (); }
    juce::String getCreatedText () const { return created.getText (); }
    juce::String getFileSizeText () const { return fileSize.getText (); }
    juce::String getLengthText () const { return length.getText (); }
    juce::String getSampleRateText () const { return sampleRate.getText (); }
    juce::String getBitDepthText () const { return bitDepth.getText (); }
    juce::String getAudioFormatText () const { return audioFormat.getText (); }
    juce::String getMicPositionText () const { return micPosition.getText (); }
    /** The texts drawn by paint. */
    const juce::String& getFolderText () const noexcept { return folderText; }
    const juce::String& getNoteText () const noexcept { return noteText; }

    /** hours:minutes:seconds, each at least two digits; seconds are truncated. */
    static juce::String formatLength (double seconds);
    /** Hz as kHz in the shortest form ("44.1 kHz", "48 kHz"). */
    static juce::String formatSampleRate (double hertz);
    /** When the file was created: on Linux its birth time where the file system records one, else its last
        modification (Linux has no other creation time); elsewhere the system's creation time. */
    static juce::Time creationTime (const juce::File& file);
    /** Local time, "YYYY/MM/DD    hh:mm:ss" (four blanks between date and time). */
    static juce::String formatCreationTime (juce::Time time);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized () override;

private:
    void placeCaption (juce::Label& label, const juce::String& text, int y);
    void placeValue (juce::Label& label, int y);
    int valueWidth () const;
    /** Where paint draws a two-line value (folder, note) of the row at y: where the labels draw their text. */
    juce::Rectangle<float> twoLineArea (int y) const;

    static constexpr int whereRowY = 83, noteRowY = 403;
    // Pixels; set from the widest translated caption before any child is placed.
    int captionWidth = 0, valueLeft = 0;

    juce::Label fileNameCaption, whereCaption, createdCaption, fileSizeCaption, lengthCaption, sampleRateCaption,
        bitDepthCaption, audioFormatCaption, micPositionCaption, noteCaption;
    juce::String folderText;
    juce::String noteText;
    juce::Label fileName, created, fileSize, length, sampleRate, bitDepth, audioFormat, micPosition;
    juce::File filePath;
    static constexpr int treatAsRowY = 378, notSetItemId = 1, firstChoiceItemId = 2;
    juce::Label treatAsCaption;
    juce::ComboBox treatAs;
    void chooseTreatAs ();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaInfoComponent)
};
