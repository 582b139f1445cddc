/*
 * Drives the conversion of an Ambisonics A-format recording through AmbiFileBrowserComponent and
 * its modal windows. A ModalUser answers each window with steps queued in order. Each test starts
 * from LibraryFixture with one four-channel 48 kHz A-format recording listed and selected. runFlow
 * calls convertSelected and pumps messages until every step is taken. The tests then check the
 * written WAV samples, the list's rows and selection, the saved library, and that audio output,
 * switched off while the save chooser is open, is on again afterwards.
 */
#include "library/AmbiConvertDialogComponent.h"
#include "library/AmbiFileBrowserComponent.h"
#include "library/AssetLibraryStore.h"
#include "media/VLFileDelegate.h"
#include "player/CorrectionFilterForConversion.h"
#include "tests/library/LibraryTestSupport.h"
#include "tests/library/ModalUser.h"

#include <deque>
#include <functional>

using namespace librarytest;
using namespace modaluser;

namespace
{
    juce::File artefacts ()
    {
        // VL_TEST_ARTEFACTS chooses where inspectable files go; when it is unset or empty, they go
        // to test-artefacts under the build folder.
        const auto env = juce::SystemStats::getEnvironmentVariable ("VL_TEST_ARTEFACTS", {});
        auto folder = env.isNotEmpty () ? juce::File (env) : juce::File (VL_BINARY_DIR).getChildFile ("test-artefacts");
        folder.createDirectory ();
        return folder;
    }

    ModalUser::Step chooseConvention (int result)
    {
        // Returning false leaves the step untaken while the modal on screen is not the conversion
        // dialog.
        return [result] (juce::Component& modal)
        {
            auto* dialog = findChild<AmbiConvertDialogComponent> (modal);
            if (dialog == nullptr)
                return false;
            // Cancelling also saves a PNG snapshot of the dialog into the artefacts folder, so its
            // look can be checked after the run.
            if (result == AmbiConvertDialogComponent::resultCancelled)
            {
                const auto shot = modal.createComponentSnapshot (modal.getLocalBounds ());
                const auto file = artefacts ().getChildFile ("convert-dialog.png");
                // FileOutputStream appends to an existing file, so the old snapshot is deleted
                // first, or a second PNG would follow the first.
                file.deleteFile ();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat ().writeImageToStream (shot, out);
            }
            // Cancelling presses Escape on the modal. Any other result toggles the AmbiX or FuMa
            // button and clicks OK, so the choice goes through the dialog's own controls.
            if (result == AmbiConvertDialogComponent::resultCancelled)
                modal.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            else
            {
                (result == AmbiConvertDialogComponent::resultAmbiX ? dialog->ambixButton : dialog->fumaButton)
                    .setToggleState (true, juce::sendNotification);
                dialog->okButton.triggerClick ();
            }
            return true;
        };
    }

    // Samples are indexed [frame][channel], as doubles, so one frame can be compared with its
    // expected values as a group.
    struct Frames
    {
        int channels = 0;
        std::vector<std::vector<double>> samples;
    };

    Frames readFrames (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        Frames frames;
        // A file that is not a readable WAV gives channels 0 and no samples, which the callers'
        // channel checks then reject.
        if (reader == nullptr)
            return frames;
        frames.channels = (int)reader->numChannels;
        juce::AudioBuffer<float> buffer ((int)reader->numChannels, (int)reader->lengthInSamples);
        // The whole file is read in one call, into a buffer sized to its length.
        reader->read (&buffer, 0, (int)reader->lengthInSamples, 0, true, true);
        frames.samples.resize ((size_t)buffer.getNumSamples ());
        // The buffer holds channels one after another; this turns it into a list of frames.
        for (int i = 0; i < buffer.getNumSamples (); ++i)
            for (int c = 0; c < buffer.getNumChannels (); ++c)
                frames.samples[(size_t)i].push_back (buffer.getSample (c, i));
        return frames;
    }

    class ConvertFlow : public LibraryFixture
    {
    protected:
        void SetUp () override
        {
            LibraryFixture::SetUp ();
            // The metadata string marks the recording as Ambisonics A; the two asserts confirm the
            // list accepted it and selected it, which convertSelected needs.
            source = recording ("rec01.wav", 48000.0, 4, "Rec Mode=Ambisonics A;Mic Position=Upright;");
            list = std::make_unique<AmbiFileBrowserComponent> ();
            list->setBounds (0, 0, 280, 512);
            ASSERT_TRUE (list->addFile (source));
            ASSERT_TRUE (list->isSelectedAmbisonicsA ());
            // Reset for every test, so no test inherits the setting from another.
            correctionFilterForConversion = false;
        }

        void TearDown () override
        {
            list.reset ();
            LibraryFixture::TearDown ();
        }

        /** Runs the flow with the user's steps; true when every step was taken. */
        bool runFlow (ModalUser& user)
        {
            // If the steps are not all taken within the bounded wait, isDone stays false and the
            // caller's assert fails instead of hanging.
            list->convertSelected ();
            flushMessages ();
            pumpUntil ([&user] { return user.isDone (); }, 2000);
            return user.isDone ();
        }

        juce::File source;
        std::unique_ptr<AmbiFileBrowserComponent> list;
    };
} // namespace

TEST_F (ConvertFlow, WritesFuMaAndAmbiXByTheTetrahedralSumsAndDifferences)
{
    const auto input = readFrames (source);
    ASSERT_EQ (input.channels, 4);

    const struct
    {
        int choice;
        const char* name;
    } cases[] = {{AmbiConvertDialogComponent::resultFuMa, "out_fuma.wav"},
                 {AmbiConvertDialogComponent::resultAmbiX, "out_ambix.wav"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        list->getListBox ().selectRow (0); // the source: each conversion selects its own file
        const auto dest = root.getChildFile (c.name);
        ModalUser user;
        juce::File suggestion;
        // The order matters: the convention dialog comes first, then the save chooser, whose
        // suggested file is captured for the check below.
        user.then (chooseConvention (c.choice));
        user.then (saveAs (dest, &suggestion));
        ASSERT_TRUE (runFlow (user));

        // The suggestion is the source's name plus _FuMa or _Ambix, in the library folder rather
        // than the folder of the output just chosen.
        EXPECT_EQ (suggestion,
                   libraryFolder.getChildFile (c.choice == AmbiConvertDialogComponent::resultFuMa ? "rec01_FuMa.wav"
                                                                                                  : "rec01_Ambix.wav"));
        EXPECT_TRUE (user.outputWasOffInChooser) << "playback is silent while the chooser is open";
        EXPECT_TRUE (audioOutputEnabled.load ()) << "and audible again afterwards";

        const auto output = readFrames (dest);
        ASSERT_EQ (output.channels, 4);
        ASSERT_EQ (output.samples.size (), input.samples.size ());
        double worst = 0.0;
        for (size_t i = 0; i < input.samples.size (); ++i)
        {
            const auto& f = input.samples[i];
            const double a = f[0], b = f[1], cc = f[2], d = f[3];
            // For a=1, b=c=d=0 this gives w=0.40831938 and x=y=z=1. For a=b=c=d=1 it gives
            // w=1.63327752 and x=y=z=0.
            const double w = 0.40831938 * (a + b + cc + d);
            const double x = a + b - cc - d, y = a - b + cc - d, z = a - b - cc + d;
            // FuMa is expected in the order W, X, Y, Z. AmbiX is expected in the order W, Y, Z, X,
            // with W multiplied by 1.4125376.
            const std::vector<double> expected = c.choice == AmbiConvertDialogComponent::resultFuMa
                                                     ? std::vector<double>{w, x, y, z}
                                                     : std::vector<double>{w * 1.4125376, y, z, x};
            for (size_t ch = 0; ch < 4; ++ch)
                worst = std::max (worst, std::abs (output.samples[i][ch] - expected[ch]));
        }
        // The absolute tolerance allows for float rounding in the written WAV.
        EXPECT_LT (worst, 1.0e-5) << "largest difference from the conversion rules";
    }
    // The source plus the two outputs.
    EXPECT_EQ (list->getNumRows (), 3) << "each converted file is listed";
}

namespace
{
    /** In the framework's own save dialog: presses Save on the suggested name. */
    ModalUser::Step acceptSuggestion ()
    {
        return [] (juce::Component& modal)
        {
            // Returns false until the framework's own file chooser is the modal and its Save
            // button is present and enabled; TRANS matches the label in the current language.
            if (dynamic_cast<juce::FileChooserDialogBox*> (&modal) == nullptr)
                return false;
            auto* save = findChild<juce::TextButton> (modal, [] (juce::TextButton& b)
                                                      { return b.getButtonText () == TRANS ("Save"); });
            if (save == nullptr || !save->isEnabled ())
                return false;
            save->triggerClick ();
            return true;
        };
    }

    bool isWavWithChannels (const juce::File& file, int channels)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        // A file that does not open as WAV counts as a mismatch.
        return reader != nullptr && (int)reader->numChannels == channels;
    }
} // namespace

TEST_F (ConvertFlow, ANameWithoutTheExtensionGetsItAndTheConvertedFileIsListedAndSelected)
{
    // Each case runs on the library left by the ones before it (the source is row 0).
    const struct
    {
        const char* what;
        std::function<ModalUser::Step ()> save;
        const char* written; // relative to root; empty when nothing may be written
        int rows, selectedRow;
    } cases[] = {
        {"the suggested name", [] { return acceptSuggestion (); }, "Library/rec01_FuMa.wav", 2, 1},
        {"a typed name without extension", [this] { return saveAs (root.getChildFile ("typed")); }, "typed.wav", 3, 2},
        {"a typed name with another case of the extension", [this] { return saveAs (root.getChildFile ("upper.WAV")); },
         "upper.WAV", 4, 3},
        {"a file already listed: its row, not a second one", [this] { return saveAs (root.getChildFile ("typed")); },
         "typed.wav", 4, 2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto written = root.getChildFile (c.written);
        if (written.existsAsFile ())
        {
            ASSERT_TRUE (written.replaceWithText ("stale")); // so that the replacement shows
        }
        ModalUser user;
        user.then (chooseConvention (AmbiConvertDialogComponent::resultFuMa));
        user.then (c.save ());
        ASSERT_TRUE (runFlow (user));
        // Another flush, so that list and library updates posted after the flow ends are seen.
        flushMessages ();

        EXPECT_TRUE (isWavWithChannels (written, 4)) << written.getFullPathName ();
        // Stripping the extension names the file a save without ".wav" would have produced, such
        // as "typed".
        EXPECT_FALSE (written.withFileExtension ("").existsAsFile ()) << "a file without the extension was written";
        EXPECT_EQ (list->getNumRows (), c.rows);
        EXPECT_EQ (list->getListBox ().getLastRowSelected (), c.selectedRow);
        EXPECT_EQ (list->getSelectedFilePath (), written.getFullPathName ());
        EXPECT_EQ (list->getLibrary ().getChild (c.selectedRow)["format"].toString (), "FuMa");
        // The library is read back from disk, so this checks the saved row count, not the one in
        // memory.
        EXPECT_EQ (AssetLibraryStore::load (libraryFolder.getChildFile ("Assets.db")).getNumChildren (), c.rows)
            << "the library is saved";
        // Back to the A-format source for the next conversion.
        list->getListBox ().selectRow (0);
    }
}

TEST_F (ConvertFlow, TheSourcesNameTypedWithoutTheExtensionIsRefusedAsTheSourceItself)
{
    const auto before = source.getLastModificationTime ();
    ModalUser user;
    juce::String title;
    user.then (chooseConvention (AmbiConvertDialogComponent::resultFuMa));
    // Typed without ".wav", the name gains the extension and becomes the source itself; the flow
    // refuses it with an alert.
    user.then (saveAs (source.withFileExtension ("")));
    user.then (answerAlert (0, &title));
    ASSERT_TRUE (runFlow (user));
    EXPECT_EQ (title, "Unable to export");
    // An unchanged modification time shows the source was not written.
    EXPECT_EQ (source.getLastModificationTime (), before);
    EXPECT_FALSE (source.withFileExtension ("").exists ());
    EXPECT_EQ (list->getNumRows (), 1);
}

TEST_F (ConvertFlow, EscapeInTheDialogEndsTheFlowWithoutAChooserOrSilence)
{
    ModalUser user;
    user.then (chooseConvention (AmbiConvertDialogComponent::resultCancelled));
    ASSERT_TRUE (runFlow (user));
    // Cancelling in the dialog opens no chooser and never switches output off.
    EXPECT_EQ (user.chooserOpenings, 0);
    EXPECT_FALSE (user.outputWasEverOff);
    EXPECT_TRUE (audioOutputEnabled.load ());

    // The dialog on its own: Escape gives 0.
    ModalUser escape;
    // This step answers the dialog that showConvertDialog opens directly below, which returns the
    // result as its value.
    escape.then (chooseConvention (AmbiConvertDialogComponent::resultCancelled));
    EXPECT_EQ (AmbiConvertDialogComponent::showConvertDialog (new AmbiConvertDialogComponent ()), 0);
}

TEST_F (ConvertFlow, EveryWayOutTurnsPlaybackBackOnAndTheSourceIsNeverOverwritten)
{
    // Copied before any attempt, so a write over the source shows as different bytes.
    const auto sourceBytes = [this]
    {
        juce::MemoryBlock b;
        source.loadFileAsData (b);
        return b;
    }();

    // Choosing the source itself: the framework asks whether to overwrite, then the flow refuses.
    {
        ModalUser user;
        juce::String title;
        user.then (chooseConvention (AmbiConvertDialogComponent::resultFuMa));
        user.then (saveAs (source));
        user.then (answerAlert (1));         // "Overwrite"
        user.then (answerAlert (0, &title)); // the refusal
        ASSERT_TRUE (runFlow (user));
        EXPECT_EQ (title, "Unable to export");
        EXPECT_TRUE (audioOutputEnabled.load ());
        juce::MemoryBlock after;
        source.loadFileAsData (after);
        EXPECT_EQ (after, sourceBytes);
    }

    // Cancelling the chooser.
    {
        ModalUser user;
        user.then (chooseConvention (AmbiConvertDialogComponent::resultAmbiX));
        // An empty file answers the chooser as a cancellation; output is off while the chooser is
        // open and on again after.
        user.then (saveAs ({}));
        ASSERT_TRUE (runFlow (user));
        EXPECT_TRUE (user.outputWasEverOff);
        EXPECT_TRUE (audioOutputEnabled.load ());
    }

    // A destination that cannot be written: a warning instead of silence.
    {
        ModalUser user;
        juce::String title;
        user.then (chooseConvention (AmbiConvertDialogComponent::resultFuMa));
        // The parent folder does not exist, so the write fails and an alert follows.
        user.then (saveAs (root.getChildFile ("no such folder/out.wav")));
        user.then (answerAlert (0, &title));
        ASSERT_TRUE (runFlow (user));
        EXPECT_EQ (title, "Unable to export");
        EXPECT_TRUE (audioOutputEnabled.load ());
    }

    // The source went missing: the listener hears of it, no chooser opens.
    {
        // The source is moved away before the flow starts. The list tells its listeners instead of
        // opening a chooser.
        source.moveFileTo (root.getChildFile ("moved.wav"));
        ChangeCounter changes (*list);
        ModalUser user;
        user.then (chooseConvention (AmbiConvertDialogComponent::resultFuMa));
        ASSERT_TRUE (runFlow (user));
        EXPECT_EQ (user.chooserOpenings, 0);
        EXPECT_GE (changes.messages, 1);
        EXPECT_TRUE (audioOutputEnabled.load ());
    }
}

TEST_F (ConvertFlow, AddFilesChoosesSeveralRecordingsInTheFrameworksOwnDialog)
{
    // The step below looks for the framework's FileBrowserComponent; if this program is installed,
    // another chooser may open instead, and that step would never be taken.
    ASSERT_TRUE (juce::File ("/usr/bin/zenity").exists () == false) << "this test is about the framework's own dialog";
    const auto folder = root.getChildFile ("chosen");
    writeRecording (folder.getChildFile ("one.wav"), 44100.0);
    writeRecording (folder.getChildFile ("two.WAV"), 96000.0);
    writeRecording (folder.getChildFile ("three.wav"), 32000.0); // refused: its rate
    folder.getChildFile ("notes.txt").replaceWithText ("not shown: the pattern");

    bool selectedAll = false;
    ModalUser user;
    user.then (
        [&] (juce::Component& modal)
        {
            auto* browser = findChild<juce::FileBrowserComponent> (modal);
            if (browser == nullptr)
                return false;
            if (browser->getRoot () != folder)
                browser->setRoot (folder); // as typing the folder into the dialog's path box does
            auto* files = findChild<juce::FileListComponent> (*browser);
            if (files == nullptr || files->directoryContentsList.isStillLoading () || files->getModel () == nullptr ||
                files->getModel ()->getNumRows () < 3)
                return false; // still reading the folder: a refresh would drop a selection made now
            // Selects every listed row, including three.wav, which the list must then refuse by
            // its rate.
            files->selectRangeOfRows (0, files->getModel ()->getNumRows () - 1);
            if (browser->getNumSelectedFiles () < 3)
                return false; // the browser has not taken the whole selection yet: try again
            auto* open = findChild<juce::TextButton> (modal, [] (juce::TextButton& b)
                                                      { return b.getButtonText () == TRANS ("Open"); });
            if (open == nullptr || !open->isEnabled ())
                return false;
            selectedAll = true;
            open->triggerClick ();
            return true;
        });

    // The step runs while the chooser is open; selectedAll shows it reached the Open button.
    list->browseForFiles ();
    ASSERT_TRUE (selectedAll);
    flushMessages ();

    juce::StringArray added;
    // Row 0 is the source, so only the rows added here are read.
    for (int row = 1; row < list->getNumRows (); ++row)
        added.add (list->getLibrary ().getChild (row)["filename"].toString ());
    added.sort (false);
    // Filenames are stored without their extension, so "two.WAV" appears as "two", and three.wav
    // is missing because its rate was refused.
    EXPECT_EQ (added, juce::StringArray ("one", "two"));
    EXPECT_EQ (list->getListBox ().getLastRowSelected (), list->getNumRows () - 1) << "the last added row is selected";
    EXPECT_TRUE (list->getSelectedFilePath ().startsWith (folder.getFullPathName ())) << "absolute paths";
}
