// EXPORT through the toolbar on real recordings, with the real save dialog, busy window and message boxes driven
// the way a user would answer them, while the JACK dummy device plays the file.
#include "ToolbarTestSupport.h"
#include "app/AppServices.h"
#include "app/SettingsKeys.h"
#include "media/VLFile.h"
#include "player/CorrectionFilterForConversion.h"

#include <sys/resource.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

using namespace toolbartest;

namespace
{
    template <typename T> T* findDescendant (juce::Component& parent)
    {
        for (auto* c : parent.getChildren ())
        {
            if (auto* found = dynamic_cast<T*> (c))
                return found;
            if (auto* found = findDescendant<T> (*c))
                return found;
        }
        return nullptr;
    }

    juce::TextButton* buttonWithText (juce::Component& parent, const juce::String& text)
    {
        for (auto* c : parent.getChildren ())
        {
            if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText () == text)
                return b;
            if (auto* found = buttonWithText (*c, text))
                return found;
        }
        return nullptr;
    }

    /** Answers the modal windows as they come up, as a user would: the save dialog gets a folder and a name
        and is confirmed, an overwrite question is answered yes, message boxes are noted and closed. The busy
        window is noted (with whether it has a progress bar) and left alone. */
    class ModalDriver final : private juce::Timer
    {
    public:
        ModalDriver (juce::File folder, juce::String name)
            : saveFolder (std::move (folder)), saveName (std::move (name))
        {
            startTimer (10);
        }
        ~ModalDriver () override { stopTimer (); }

        juce::StringArray messageBoxes; // titles, in order
        juce::StringArray messageTexts; // what each box says, after its title and ". "
        juce::File proposed;            // what the save dialog offered
        juce::String filterShown;
        int dialogs = 0;
        bool busyWindowSeen = false, busyWindowHadProgressBar = false;

    private:
        void timerCallback () override
        {
            auto* modal = juce::Component::getCurrentlyModalComponent ();
            if (modal == nullptr)
                return;
            if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (modal))
                return answerSaveDialog (*dialog);
            if (modal->getName () == TRANS ("busy..."))
            {
                busyWindowSeen = true;
                busyWindowHadProgressBar = busyWindowHadProgressBar || findDescendant<juce::ProgressBar> (*modal);
                return;
            }
            if (modal->getName () == TRANS ("File already exists"))
                return modal->exitModalState (1); // Overwrite
            messageBoxes.add (modal->getName ());
            // A message box tells assistive technology its title and text; that is where its text can be read.
            messageTexts.add (modal->getDescription ().fromFirstOccurrenceOf (modal->getName () + ". ", false, false));
            modal->exitModalState (0);
        }

        void answerSaveDialog (juce::FileChooserDialogBox& dialog)
        {
            auto* browser = findDescendant<juce::FileBrowserComponent> (dialog);
            auto* save = buttonWithText (dialog, TRANS ("Save"));
            if (browser == nullptr || save == nullptr || answered == &dialog)
                return;
            answered = &dialog;
            ++dialogs;
            proposed = browser->getSelectedFile (0);
            browser->setRoot (saveFolder);
            browser->setFileName (saveName);
            save->triggerClick ();
        }

        juce::File saveFolder;
        juce::String saveName;
        juce::Component* answered = nullptr;
    };

    /** The process's settings in a folder of the test's own, with the library folder set. */
    void useLibraryFolder (const juce::File& library)
    {
        const auto config = PlayerTestSupport::freshFolder ("toolbar-export-config");
        setenv ("XDG_CONFIG_HOME", config.getFullPathName ().toRawUTF8 (), 1);
        getAppProperties ()->setStorageParameters (makeSettingsOptions ());
        getAppProperties ()->getUserSettings ()->setValue (SettingsKeys::libraryPath, library.getFullPathName ());
    }

    /** While it lives (when asked for), no file of this process may grow: writes fail with EFBIG instead of
        raising SIGXFSZ. */
    class FileSizeLimit final
    {
    public:
        explicit FileSizeLimit (bool wanted) : active (wanted)
        {
            if (!active)
                return;
            ::getrlimit (RLIMIT_FSIZE, &before);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit none = before;
            none.rlim_cur = 0;
            ::setrlimit (RLIMIT_FSIZE, &none);
        }
        ~FileSizeLimit ()
        {
            if (!active)
                return;
            ::setrlimit (RLIMIT_FSIZE, &before);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        bool active;
        rlimit before{};
        void (*previousHandler) (int) = SIG_DFL;
    };

    void clickExport (ToolbarComponent& toolbar, ModalDriver& driver, int expectedBoxes)
    {
        child<BRImageButton> (toolbar, "exportButton").triggerClick ();
        PlayerTestSupport::pumpUntil ([&] { return driver.messageBoxes.size () >= expectedBoxes; }, 30000);
        PlayerTestSupport::pumpFor (100);
    }
} // namespace

TEST (ToolbarExport, ZeroLengthSelectionWarnsAndAsksForNothing)
{
    const auto library = PlayerTestSupport::freshFolder ("toolbar-export-zero");
    useLibraryFolder (library);
    Rig rig (writeRecording (PlayerTestSupport::freshFolder ("toolbar-export-zero-source").getChildFile ("Take 1.wav"),
                             4, 2.0, "Rec Mode=FuMa;"));
    rig.player.setEnd (1.0);
    rig.player.setStart (1.0);

    ModalDriver driver (library, "never");
    clickExport (rig.toolbar, driver, 1);
    EXPECT_EQ (driver.messageBoxes, juce::StringArray ("Error"));
    EXPECT_EQ (driver.dialogs, 0);
    EXPECT_EQ (library.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (ToolbarExport, WritesTheAlignedRangeDecodedWhilePlaybackGoesOn)
{
    const auto library = PlayerTestSupport::freshFolder ("toolbar-export-library");
    useLibraryFolder (library);
    const auto source = writeRecording (
        PlayerTestSupport::freshFolder ("toolbar-export-source").getChildFile ("Take 1.wav"), 4, 3.0,
        "A=PCM,F=48000,W=24,M=multi,T=Trevant Q8-XT;Rec Mode=FuMa        ;Correction Filter=Off ;", "Trevant Q8-XT");
    Rig rig (source);
    PlayerTestSupport::JackOutput output (rig.player, 60);
    if (!output.isOpen ())
        GTEST_SKIP () << "no JACK server: " << output.error ();

    child<BRImageButton> (rig.toolbar, "playButton").triggerClick ();
    ASSERT_TRUE (output.captureMore (4800));

    // 0.5 s .. 2.01 s at 48 kHz: 72480 frames, widened to 1133 whole chunks of 64.
    rig.player.setStart (0.5);
    rig.player.setEnd (2.01);
    const juce::int64 length = 1133 * 64;

    const struct
    {
        OutputMode mode;
        const char* suffix;
        int channels;
        FileFormat written;
    } cases[] = {{OutputMode::Binaural, "_Binaural.wav", 2, Binaural},
                 {OutputMode::Surround51, "_51ch.wav", 6, Surround},
                 {OutputMode::CustomStereo, "_CustomLR.wav", 2, Stereo}}; // a microphone pair is a stereo file
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.suffix);
        rig.toolbar.setOutputMode (c.mode);
        const juce::String name = juce::String ("export") + c.suffix;
        ModalDriver driver (library, name.upToLastOccurrenceOf (".wav", false, false)); // ".wav" is appended
        child<BRImageButton> (rig.toolbar, "exportButton").triggerClick ();
        const auto target = library.getChildFile (name);
        ASSERT_TRUE (
            PlayerTestSupport::pumpUntil ([&] { return driver.dialogs == 1 && target.existsAsFile (); }, 60000));
        PlayerTestSupport::pumpFor (200);

        EXPECT_EQ (driver.proposed, library.getChildFile (juce::String ("Take 1") + c.suffix));
        EXPECT_TRUE (driver.busyWindowSeen);
        EXPECT_TRUE (driver.busyWindowHadProgressBar);
        EXPECT_TRUE (driver.messageBoxes.isEmpty ()) << driver.messageBoxes.joinIntoString (", ");

        juce::AudioFormatManager formats;
        formats.registerBasicFormats ();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int)reader->numChannels, c.channels);
        EXPECT_EQ (reader->lengthInSamples, length);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        const auto history = reader->metadataValues.getValue ("bwav coding history", {});
        // The recorder's fields rewritten for the decoded file, its columns kept.
        EXPECT_TRUE (history.contains (("Rec Mode=" + formatNames[c.written] + ";").paddedRight (' ', 22))) << history;
        EXPECT_TRUE (history.contains (c.channels == 6 ? "M=multi," : "M=stereo,")) << history;
        EXPECT_EQ (VLFile (target, false).info.format, c.written);

        // Playback is audible again without a click on play.
        const auto before = output.tap ().captured ();
        ASSERT_TRUE (output.captureMore (9600));
        const auto end = output.tap ().captured ();
        EXPECT_GT (PlayerTestSupport::rms (output.tap ().channel (0) + end - 4800, 4800), 1e-3) << before;
        EXPECT_TRUE (rig.player.isPlaying ());
    }
}

TEST (ToolbarExport, SavingOverTheSourceOrWhereNothingCanBeWrittenWarnsWithTheReason)
{
    const auto library = PlayerTestSupport::freshFolder ("toolbar-export-refused");
    useLibraryFolder (library);
    const auto source = writeRecording (library.getChildFile ("Take 2.wav"), 4, 1.0, "Rec Mode=FuMa;");
    juce::MemoryBlock sourceBytes, bytesAfter;
    source.loadFileAsData (sourceBytes);
    Rig rig (source);

    // The system's own words for what goes wrong, asked of it here rather than taken from the program.
    const auto sysReason = []
    {
        errno = 0;
        const bool created = std::fopen ("/sys/velorane-export-probe", "w") != nullptr;
        return created ? juce::String ("(created)") : juce::String (std::strerror (errno));
    }();
    const auto missingFolder = library.getChildFile ("no such folder");

    struct Case
    {
        const char* name;
        juce::File folder;
        juce::String fileName; // typed into the save dialog; ".wav" is appended
        juce::String expected; // the box's text
        bool rendered;         // whether the busy window came up
        bool japanese = false;
        bool noRoomForFiles = false; // files may not grow at all while it renders (RLIMIT_FSIZE 0)
    };
    const Case cases[] = {
        // The source itself, once ".wav" is appended: that really is a file in use.
        {"source", library, "Take 2", "File in use. Please save the file with a different name.", false},
        // sysfs takes no new files, not even from root.
        {"sysfs", juce::File ("/sys"), "velorane-export-test",
         "\"velorane-export-test.wav\" was not exported: cannot write in /sys: " + sysReason + ".", true},
        {"missing folder", library, "no such folder/take",
         "\"take.wav\" was not exported: the folder " + missingFolder.getFullPathName () + " does not exist.", true},
        {"missing folder in Japanese", library, "no such folder/take",
         juce::String::fromUTF8 ("「take.wav」は書き出せませんでした: フォルダ ") + missingFolder.getFullPathName () +
             juce::String::fromUTF8 (" がありません。"),
         true, true},
        // A write the system refuses: here because files may not grow, as on a full disk.
        {"write refused", library, "take",
         "\"take.wav\" was not exported: writing " + library.getChildFile ("take.wav").getFullPathName () +
             " failed: " + juce::String (std::strerror (EFBIG)) + ".",
         true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.japanese)
            juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
                juce::File (VL_SOURCE_DIR).getChildFile ("resources/Localize/strings.trans"), false));
        ModalDriver driver (c.folder, c.fileName);
        {
            const FileSizeLimit limit (c.noRoomForFiles);
            clickExport (rig.toolbar, driver, 1);
        }
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        EXPECT_EQ (driver.dialogs, 1);
        EXPECT_EQ (driver.messageBoxes,
                   juce::StringArray (c.japanese ? juce::String::fromUTF8 ("書き出しできません") : "Unable to export"));
        EXPECT_EQ (driver.messageTexts.joinIntoString ("\n"), c.expected);
        EXPECT_EQ (driver.busyWindowSeen, c.rendered);
    }
    EXPECT_FALSE (juce::File ("/sys/velorane-export-test.wav").exists ());
    EXPECT_FALSE (missingFolder.exists ());
    source.loadFileAsData (bytesAfter);
    EXPECT_TRUE (bytesAfter == sourceBytes);
    EXPECT_EQ (library.getNumberOfChildFiles (juce::File::findFiles), 1);
}

namespace
{
    /** The stereo decode written out: two cardioids at +-45 degrees, -9 dB on 2W + X +- Y. */
    std::array<float, 2> stereoOf (const std::vector<std::vector<float>>& fuma, size_t i)
    {
        const double t = 2.0 * fuma[0][i] + fuma[1][i];
        return {(float)((t + fuma[2][i]) * 0.3548134), (float)((t - fuma[2][i]) * 0.3548134)};
    }

    /** The largest difference between the stereo channels and the decode of fuma from frame `first` on, for n
        frames. */
    double worstAgainstStereo (const std::function<const float*(int)>& channel,
                               const std::vector<std::vector<float>>& fuma, juce::int64 first, int n)
    {
        double worst = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const auto expected = stereoOf (fuma, (size_t)(first + i));
            for (int c = 0; c < 2; ++c)
                worst = std::max (worst, (double)std::abs (channel (c)[i] - expected[(size_t)c]));
        }
        return worst;
    }
} // namespace

// The correction switched on for a recording without it is not applied again to a recording that already carries
// it: playback and EXPORT give the plain decode of that recording, and the export says it carries the correction.
TEST (ToolbarExport, ACorrectionSwitchedOnElsewhereIsNeverAppliedAgainToARecordingThatCarriesIt)
{
    const auto library = PlayerTestSupport::freshFolder ("toolbar-export-corrected");
    useLibraryFolder (library);
    const auto folder = PlayerTestSupport::freshFolder ("toolbar-export-corrected-source");
    const auto plain =
        writeRecording (folder.getChildFile ("plain.wav"), 4, 1.0, "Rec Mode=FuMa;Correction Filter=Off;");
    const auto corrected =
        writeRecording (folder.getChildFile ("corrected.wav"), 4, 1.0, "Rec Mode=FuMa;Correction Filter=On;");
    const auto fuma = PlayerTestSupport::readWav (corrected);

    DecodeChain chain; // the stereo decode, as the main component's delegate decodes
    const PlayerTestSupport::DelegateInstalled delegate (chain);
    Rig rig (plain);
    auto& toggle = child<BRImageButton> (rig.toolbar, "correctionFilterButton");
    ASSERT_TRUE (toggle.isVisible ());
    toggle.triggerClick ();
    ASSERT_TRUE (PlayerTestSupport::pumpUntil ([&] { return rig.player.getCorrectionFilter (); }, 2000));

    ASSERT_TRUE (rig.player.loadFile (corrected.getFullPathName ()));
    rig.toolbar.setPlayer (&rig.player);
    EXPECT_FALSE (toggle.isVisible ()) << "a recording that carries the correction has no switch";

    // Playback on the JACK dummy device.
    PlayerTestSupport::JackOutput output (rig.player, 10);
    if (output.isOpen ())
    {
        auto& tap = output.tap ();
        const int from = tap.captured ();
        child<BRImageButton> (rig.toolbar, "playButton").triggerClick ();
        ASSERT_TRUE (output.captureMore ((int)(1.2 * 48000)));
        rig.player.stop ();
        int start = -1;
        for (int i = from; i < tap.captured () && start < 0; ++i)
            if (tap.channel (0)[i] != 0.0f)
                start = i;
        ASSERT_GE (start, 0) << "nothing played";
        const int n = 24000;
        ASSERT_GE (tap.captured (), start + n);
        const auto worst = worstAgainstStereo ([&] (int c) { return tap.channel (c) + start; }, fuma, 0, n);
        std::cout << "playback against the plain stereo decode: largest difference " << worst << "\n";
        EXPECT_LT (worst, 1e-5);
    }
    else
    {
        std::cout << "no JACK server (" << output.error () << "): playback not checked\n";
    }

    // EXPORT of 0.25 s .. 0.75 s in stereo.
    rig.player.setEnd (0.75);
    rig.player.setStart (0.25);
    rig.toolbar.setOutputMode (OutputMode::Stereo);
    ModalDriver driver (library, "corrected_Stereo");
    child<BRImageButton> (rig.toolbar, "exportButton").triggerClick ();
    const auto target = library.getChildFile ("corrected_Stereo.wav");
    ASSERT_TRUE (PlayerTestSupport::pumpUntil ([&] { return driver.dialogs == 1 && target.existsAsFile (); }, 60000));
    PlayerTestSupport::pumpFor (200);
    EXPECT_TRUE (driver.messageBoxes.isEmpty ()) << driver.messageBoxes.joinIntoString (", ");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats ();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
    ASSERT_NE (reader, nullptr);
    const auto n = (int)reader->lengthInSamples;
    ASSERT_EQ (n, 24000);
    juce::AudioBuffer<float> written (2, n);
    reader->read (&written, 0, n, 0, true, true);
    const auto worst =
        worstAgainstStereo ([&] (int c) { return written.getReadPointer (c); }, fuma, (juce::int64) (0.25 * 48000), n);
    std::cout << "export against the plain stereo decode: largest difference " << worst << "\n";
    EXPECT_LT (worst, 1e-5) << "the export is the plain decode";
    const auto history = reader->metadataValues.getValue ("bwav coding history", {});
    EXPECT_TRUE (history.contains ("Correction Filter=On")) << history;
    EXPECT_TRUE (VLFile (target, false).info.correctionFilterApplied);
    correctionFilterForConversion = false;
}
