/*
 * Exports the player's selection as a decoded WAV file. The static exportFile runs on the message
 * thread: it checks the selection, proposes a name in the library folder, asks for a target, and
 * converts the selection to sample positions. It then runs a FileExporter job, whose run() on its
 * own thread calls VLFile::exportDecoded with a progress callback and records success in an atomic
 * flag. exportFile blocks in runThread under the progress window and returns that flag.
 */
#include "player/FileExporter.h"

#include "app/AppServices.h"
#include "app/SettingsKeys.h"
#include "player/AudioPlayer.h"
#include "player/OutputMode.h"

namespace
{
    void warnFileInUse ()
    {
        juce::NativeMessageBox::showMessageBoxAsync (
            juce::MessageBoxIconType::WarningIcon, TRANS ("Unable to export"),
            TRANS ("File in use. Please save the file with a different name."));
    }

    /** reason: the render's phrase, already translated. */
    void warnNotExported (const juce::File& target, const juce::String& reason)
    {
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Unable to export"),
                                                     TRANS ("\"<file>\" was not exported: <reason>.")
                                                         .replace ("<file>", target.getFileName ())
                                                         .replace ("<reason>", reason));
    }

    // Empty when the application has no properties or user settings; proposedTarget then keeps the
    // bare name.
    juce::String libraryPath ()
    {
        if (auto* properties = getAppProperties ())
            if (auto* settings = properties->getUserSettings ())
                return settings->getValue (SettingsKeys::libraryPath);
        return {};
    }
} // namespace

FileExporter::FileExporter (VLFile* source, const juce::File& target, FileFormat formatToRender, bool correctionFilter,
                            const juce::int64 range[2])
    // A real progress bar: long recordings take a while, and the render knows how far it is.
    : juce::ThreadWithProgressWindow (TRANS ("busy..."), true, false, 0, {}), sourceFile (source), targetFile (target),
      correctionFilterOn (correctionFilter), format (formatToRender), sampleRange{range[0], range[1]}
{
}

FileExporter::~FileExporter () = default;

juce::String FileExporter::suffixFor (FileFormat f)
{
    return outputModeNamesFor (f).fileSuffix;
}

juce::File FileExporter::proposedTarget (const juce::File& source, FileFormat f, const juce::String& folder)
{
    // For a source Take1.wav and the binaural format, the name is Take1 plus that format's suffix,
    // giving Take1_Binaural.wav.
    const auto name = source.getFileNameWithoutExtension () + suffixFor (f);
    // An empty or relative library setting leaves the name alone, as the save dialog then starts where it likes.
    return juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (name) : juce::File (name);
}

juce::File FileExporter::withWavExtension (const juce::File& file)
{
    // mix.WAV is kept as it is; mix becomes mix.wav and mix.aiff becomes mix.aiff.wav, since only
    // the ending is checked.
    if (file.getFileName ().endsWithIgnoreCase (".wav"))
        return file;
    return file.getSiblingFile (file.getFileName () + ".wav");
}

juce::File FileExporter::chooseTargetWithDialog (const juce::File& proposed)
{
    juce::FileChooser chooser (TRANS ("Save"), proposed, "*.wav;*.WAV");
    // Passing true asks the dialog to warn before overwriting. Cancelling returns an empty File,
    // which exportFile treats as a refusal.
    if (!chooser.browseForFileToSave (true))
        return {};
    return withWavExtension (chooser.getResult ());
}

bool FileExporter::exportFile (AudioPlayer& player, FileFormat format, bool correctionFilterOn,
                               const TargetChooser& chooseTarget)
{
    auto* source = player.getFile ();
    if (source == nullptr)
        return false;

    // Compares the player's start and end as given, because an equal pair would render nothing.
    if (player.getStart () == player.getEnd ())
    {
        juce::NativeMessageBox::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS ("Error"),
                                                TRANS ("Unable to export zero-length file."));
        return false;
    }

    const auto proposed = proposedTarget (source->info.path, format, libraryPath ());
    const auto target = chooseTarget ? chooseTarget (proposed) : chooseTargetWithDialog (proposed);
    // A default-constructed File is the cancel signal, whether it comes from the dialog or from an
    // injected chooser.
    if (target == juce::File ())
        return false;

    if (target == source->info.path)
    {
        warnFileInUse ();
        return false;
    }

    const auto rate = source->info.sampleRate;
    // Positions are scaled by the sample rate and truncated toward zero: a start of 1.5 at 48000
    // Hz gives sample 72000.
    const juce::int64 range[2] = {(juce::int64) (player.getStart () * rate), (juce::int64) (player.getEnd () * rate)};
    FileExporter job (source, target, format, correctionFilterOn, range);
    // Blocks the message thread in the progress window's modal loop until run() returns.
    job.runThread (juce::Thread::Priority::normal);
    return job.succeeded ();
}

void FileExporter::run ()
{
    // The framework names the thread after its base class; the system's thread list should say what it does.
    juce::Thread::setCurrentThreadName ("Exporter");
    setProgress (0.0);
    setStatusMessage (TRANS ("Exporting") + " " + targetFile.getFileName ());

    const auto result = sourceFile->exportDecoded (targetFile, format, correctionFilterOn, sampleRange,
                                                   [this] (double done) { setProgress (done); });
    // Stored atomically so that exportFile can read it from the message thread once the thread has
    // ended.
    written = result.wasOk ();
    if (result.failed ())
        // The message thread sits in the busy window's modal loop: post the box rather than lock it out.
        juce::MessageManager::callAsync ([target = targetFile, reason = result.getErrorMessage ()]
                                         { warnNotExported (target, reason); });
}
