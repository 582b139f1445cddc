// The real program started in Japanese (the language stored, as after a restart) on the test display, with a
// recording open: its window is photographed and read by an OCR program (tesseract, English) that must find none
// of the English words the window shows in English. The same reading of the English window must find most of them,
// which shows the reading works on this screen.
#include "MainWindowTestSupport.h"

#include "tests/support/PlayerTestSupport.h"
#include "tests/support/ProgramDriver.h"

#include <gtest/gtest.h>

using namespace MainWindowTestSupport;
using namespace ProgramDriver;

namespace
{
    // The window's English texts (captions, buttons, menus, column heads), as whole words.
    const juce::StringArray englishWords{
        "STEREO",     "BINAURAL", "SURROUND", "CUSTOM", "EXPORT", "HORIZONTAL", "VERTICAL", "ROLL",   "AMBISONIC",
        "CORRECTION", "FILTER",   "Files",    "Left",   "Right",  "Unknown",    "NAME",     "FORMAT", "CURRENT",
        "REMAINING",  "START",    "END",      "File",   "Edit",   "Help",       "Device"};

    /** The words of the window's picture as the OCR program reads them (the picture enlarged three times, which
        small captions need). */
    juce::StringArray readWords (const juce::File& shot)
    {
        const auto big = shot.withFileExtension (".x3.png");
        runArgs ({"convert", shot.getFullPathName (), "-resize", "300%", big.getFullPathName ()});
        const auto text = runArgs ({"tesseract", big.getFullPathName (), "stdout", "-l", "eng", "--psm", "11"});
        shot.withFileExtension (".ocr.txt").replaceWithText (text);
        juce::StringArray words;
        words.addTokens (text, " \t\r\n.,:;!?/()[]{}\"'|-_", "");
        words.removeEmptyStrings ();
        return words;
    }

    juce::StringArray englishFound (const juce::StringArray& words)
    {
        juce::StringArray found;
        for (const auto& word : englishWords)
            if (words.contains (word, true))
                found.addIfNotAlreadyThere (word);
        return found;
    }

    class JapaneseWindow : public ::testing::Test
    {
    protected:
        void SetUp () override
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty ())
                GTEST_SKIP () << "no display";
            if (runArgs ({"tesseract", "--version"}).isEmpty ())
                GTEST_SKIP () << "no tesseract (scripts/install-deps installs it)";
            folder = freshFolder ("JapaneseWindow");
            const std::vector<std::vector<float>> fuma (4, PlayerTestSupport::noise (48000, 0.3f, 5));
            // No recorder metadata: the list shows its format as unknown.
            plain = PlayerTestSupport::writeWav (folder.getChildFile ("take1.wav"), 48000.0, fuma, "");
            take = PlayerTestSupport::writeWav (folder.getChildFile ("take2.wav"), 48000.0, fuma, "Rec Mode=FuMa;");
        }

        void TearDown () override
        {
            if (program.isRunning ())
                program.kill ();
        }

        /** Starts the program in the language with both recordings (the last one selected); its window's id. */
        juce::String start (const juce::String& language)
        {
            const auto config = folder.getChildFile ("config-" + language);
            ProgramDriver::writeSettings (
                config, {{"libraryPath", folder.getChildFile ("Library-" + language).getFullPathName () + "/"},
                         {"language", language},
                         {"notifyNewApp", "0"}});

            const ScopedEnvironment configHome ("XDG_CONFIG_HOME", config.getFullPathName ());
            if (!program.start (juce::StringArray{VL_PROGRAM, plain.getFullPathName (), take.getFullPathName ()}, 0))
                return {};
            return waitForMainWindow ();
        }

        /** The words read from the window once the toolbar shows (the recording is open), photographed as name. */
        juce::StringArray wordsOf (const juce::String& window, const juce::String& name)
        {
            const auto file = artefactFolder ().getChildFile ("japanese-window-" + name + ".png");
            // The toolbar's white times show once the recording is open and the window painted.
            pumpUntil (
                [&]
                {
                    const auto shot = screenshot (window, file);
                    return shot.isValid () && countPixels (shot, {296, 560, 728, 80}, juce::Colours::white) > 100;
                },
                10000);
            return readWords (file);
        }

        /** Clicks the CUSTOM LR mode button (the fourth of the navigation bar) of the 1024 x 640 window. */
        void chooseCustomStereo (const juce::String& window)
        {
            click (window, {789, 63});
            pumpUntil ([] { return false; }, 1500);
        }

        juce::File folder, plain, take;
        juce::ChildProcess program;
    };
} // namespace

TEST_F (JapaneseWindow, NoEnglishWordIsLeftInTheJapaneseWindow)
{
    juce::StringArray seenInEnglish;
    for (const juce::String language : {"en", "ja"})
    {
        SCOPED_TRACE (language);
        const auto window = start (language);
        ASSERT_TRUE (window.isNotEmpty ()) << "the window did not appear";
        auto words = wordsOf (window, language + "-stereo");
        chooseCustomStereo (window);
        words.addArray (wordsOf (window, language + "-custom-lr"));
        const auto found = englishFound (words);
        if (language == "en")
        {
            // The reading works here: it finds most of the English texts of the English window.
            seenInEnglish = found;
            EXPECT_GE (found.size (), englishWords.size () * 2 / 3) << found.joinIntoString (" ");
        }
        else
        {
            EXPECT_TRUE (found.isEmpty ()) << "English in the Japanese window: " << found.joinIntoString (" ")
                                           << " (see japanese-window-ja-*.png and their .ocr.txt)";
        }
        program.kill ();
        program.waitForProcessToFinish (5000);
    }
}
