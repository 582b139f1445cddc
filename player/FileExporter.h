#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "media/VLFile.h"

#include <atomic>
#include <functional>

class AudioPlayer;

/** The export of the player's START..END selection, decoded to an output format, into a new WAV file: the flow
    behind the toolbar's EXPORT button (exportFile) and the job that renders under a modal busy window with a
    progress bar (the thread "Exporter").

    The render is VLFile::exportDecoded, which silences live playback for its duration and replaces the target
    only once the file is complete. Message thread, except run() (the export thread). */
class FileExporter final : public juce::ThreadWithProgressWindow
{
public:
    /** Where the user saves: given the proposed file, the chosen one, or a nonexistent juce::File when cancelled. */
    using TargetChooser = std::function<juce::File (const juce::File& proposed)>;

    /** range: first and end sample of the selection in the source's samples; the render may widen it to whole
        processing chunks. */
    FileExporter (VLFile* sourceFile, const juce::File& targetFile, FileFormat format, bool correctionFilterOn,
                  const juce::int64 range[2]);
    ~FileExporter () override;

    /** The whole flow: refuses a zero-length selection (modal warning), proposes a name in the library folder,
        asks for the target (chooseTarget, by default the save dialog), refuses the source itself (asynchronous
        warning "File in use"), renders under the busy window and, when the render failed, warns asynchronously
        with its reason (the renderer's or the file system's, translated). Returns once
        the export finished or was refused; true when a file was written. */
    static bool exportFile (AudioPlayer& player, FileFormat format, bool correctionFilterOn,
                            const TargetChooser& chooseTarget = {});

    /** "_Binaural.wav", "_51ch.wav", "_CustomLR.wav", or "_Stereo.wav" for any other format. */
    static juce::String suffixFor (FileFormat format);
    /** The source's name without extension followed by the format's suffix, in the folder libraryPath. */
    static juce::File proposedTarget (const juce::File& source, FileFormat format, const juce::String& libraryPath);
    /** The save dialog ("*.wav;*.WAV", overwrite warning); a name without the .wav extension gets it appended. */
    static juce::File chooseTargetWithDialog (const juce::File& proposed);
    /** The file with ".wav" appended unless its name already ends in ".wav" (any case). */
    static juce::File withWavExtension (const juce::File& file);

    void run () override;

    /** Whether run() wrote the file. Read after the thread has finished. */
    bool succeeded () const noexcept { return written.load (); }
    /** The range the render actually covered (widened to whole chunks); valid once succeeded(). */
    VLFile::SampleRange getRenderedRange () const noexcept { return sampleRange; }

private:
    VLFile* sourceFile;
    juce::File targetFile;
    bool correctionFilterOn;
    FileFormat format;
    VLFile::SampleRange sampleRange;
    std::atomic<bool> written{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileExporter)
};
