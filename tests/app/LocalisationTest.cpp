/*
 * Tests the localisation helpers: joining path components, where the translation file sits
 * relative to the executable, picking a language from the locale variables, the shipped Japanese
 * translation's coverage, and installing or dropping that translation as the current mappings.
 * ScopedLocale temporarily sets the three locale variables so each language case starts from a
 * known environment and leaves the process as it found it. The two text tables act as a checklist:
 * every translated text must have a non-empty entry, the untranslated ones must have none, and the
 * file must hold no entries beyond the list.
 */
#include "app/Localisation.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>

namespace
{
    /** Sets the locale variables for one test and restores them afterwards. */
    class ScopedLocale final
    {
    public:
        // A null argument unsets that variable rather than setting it to an empty string, so the
        // language cases can tell an absent variable from an empty one.
        ScopedLocale (const char* lcAll, const char* lcMessages, const char* lang)
        {
            // The previous values are read before anything is set, in the same order as names, so
            // the destructor can restore each one by index.
            for (const auto* name : names)
            {
                const auto* value = std::getenv (name);
                // An absent variable is stored as nullopt rather than an empty string, so
                // restoring it unsets it instead of leaving an empty variable behind.
                saved.push_back (value != nullptr ? std::optional<std::string> (value) : std::nullopt);
            }
            // LC_ALL is written first, but the order does not matter here; each call only replaces
            // its own variable.
            set ("LC_ALL", lcAll);
            set ("LC_MESSAGES", lcMessages);
            set ("LANG", lang);
        }

        // Restores all three variables, including unsetting those that were absent, so one
        // language case cannot leak into the next or into later tests.
        ~ScopedLocale ()
        {
            for (size_t i = 0; i < saved.size (); ++i)
                set (names[i], saved[i] ? saved[i]->c_str () : nullptr);
        }

    private:
        // setenv with overwrite 1 replaces an existing value; a null value removes the variable
        // entirely.
        static void set (const char* name, const char* value)
        {
            if (value != nullptr)
                setenv (name, value, 1);
            else
                unsetenv (name);
        }

        // The order here must match the order in which the constructor fills saved, because the
        // destructor pairs them by index.
        static constexpr const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        // One entry per name, filled once in the constructor and only read afterwards.
        std::vector<std::optional<std::string>> saved;
    };

    /** Every text of the program that goes through the translation. */
    const char* const translatedTexts[] = {
        // commands and dialog titles
        "Fullscreen",
        "About",
        "Preferences...",
        "Preferences",
        "Help",
        "File Info",
        // version check
        "Version",
        "is now available",
        "New version available:",
        // export
        "busy...",
        "Error",
        "Unable to export zero-length file.",
        "Save",
        "Unable to export",
        "File in use. Please save the file with a different name.",
        "Exporting",
        // toolbar
        "CURRENT/REMAINING",
        "START",
        "END",
        "EXPORT",
        "Right",
        // file list
        "NAME",
        "FORMAT",
        "Select a file",
        "Remove from list",
        "Convert to Ambisonics B...",
        // start and missing-file pages
        "Let's Get Started!",
        "To add your Ambisonics-compatible files\n1. Click the Add Files... button in the File List on the left or\n"
        "2. Drag and drop your files into the App",
        "Where did my files go?",
        "If your files went missing since the last time you launched the application, it could have been caused by two "
        "things:",
        "1. Did you recently change the Default Folder Location in Preferences? If so, you'll need to add/re-add your "
        "files, or restore the previous location. The default path is: <folder>\n\n2. "
        "Did "
        "you move all your files after adding them to the App? If so, you'll need to re-add them to the list.",
        "File Not Found",
        "The selected file could not be opened because the original file could not be found.",
        "Suggestions",
        "1. If the file added was located on an external drive, try reconnecting that drive and try selecting it "
        "again.",
        "2. Remove the file from the File List and re-add the file from its new location.",
        // convert dialog
        "AmbiX",
        "OK",
        "Cancel",
        "SELECT AN AMBISONICS B-FORMAT:",
        "The converted file could not be written.",
        // files given on the command line or by a second start
        "Files not added",
        "These files were not added to the library:",
        "the file does not exist",
        "not a WAV recording at 44.1, 48 or 96 kHz",
        "Trevant Velorane",
        // file info
        "FILE NAME",
        "WHERE",
        "CREATED",
        "FILE SIZE",
        "LENGTH",
        "SAMPLE RATE",
        "BIT DEPTH",
        "AUDIO FORMAT",
        "MIC POSITION",
        "NOTE",
        // settings
        "DEFAULT EXPORT FOLDER",
        "OPTIONS",
        "Notify me when a new version of Velorane is available",
        "Change...",
        "Japanese",
        "Default path",
        "If you change the Default Folder Location, the files currently in Velorane's Library will no longer be "
        "visible "
        "until you add them again.",
        "Select a folder",
        "Language",
        "Changing language requires application restart to take affect",
        // the SOFA loader's refusals
        "The file \"<file>\" does not exist.",
        "The file \"<file>\" cannot be read.",
        "The file \"<file>\" is too large for a SOFA file (more than 256 MB).",
        "The file \"<file>\" is not a SOFA file (it is not a netCDF-4 file).",
        "The SOFA file \"<file>\" is damaged or cannot be read (libmysofa error <code>).",
        "The SOFA file \"<file>\" has no listener or receiver positions.",
        "The SOFA file \"<file>\" holds responses that cannot be used (silent, or not finite numbers).",
        "The SOFA file \"<file>\" has <count> receivers; a head-related set has two, one per ear.",
        "The SOFA file \"<file>\" has a sample rate of <rate> Hz, which cannot be used (8 to 192 kHz).",
        "The SOFA file \"<file>\" is not a head-related impulse response set that can be used (libmysofa error "
        "<code>).",
        "The SOFA file \"<file>\" has too few directions: nothing is measured within <degrees> degrees of "
        "<directions>.",
        "azimuth <azimuth> degrees, elevation <elevation> degrees",
        "The SOFA file \"<file>\" is incomplete: it should be <expected> bytes long but has <actual>.",
        "The SOFA file \"<file>\" is damaged: the SOFA reader crashed on it.",
        "The SOFA file \"<file>\" is damaged: the SOFA reader did not finish reading it within <seconds> seconds.",
        "The SOFA file \"<file>\" was not read: it could not be checked first (the checking program did not run).",
        // the binaural head: Preferences row, About box, boxes
        "HEADPHONES",
        "Binaural:",
        "Built-in",
        "SOFA file...",
        "Loading <name>...",
        "Choose a SOFA file",
        "SOFA file",
        "Binaural",
        "The set chosen for binaural sound could not be loaded:",
        "Binaural sound uses the built-in set again. Choose the file in Preferences once it is back.",
        // the binaural rendering: Preferences row
        "Binaural rendering:",
        "Standard",
        "Sharp",
        // export failures and files that cannot be read
        "\"<file>\" was not exported: <reason>.",
        "exports are decoded to Binaural, Stereo, 5.1 or custom stereo",
        "the range to export is empty",
        "it is not a readable WAV file",
        "the range to export starts outside the recording (0 to <frames> frames)",
        "reading <file> failed",
        "the folder <folder> does not exist",
        "cannot write in <folder>: <reason>",
        "cannot write WAV files with <bits> bits per sample",
        "nothing was written",
        "writing <file> failed",
        "writing <file> failed: <reason>",
        "writing <file> failed (disk full?)",
        "writing the iXML chunk of <file> failed",
        "cannot replace <file>",
        "Permission denied",
        "Operation not permitted",
        "No such file or directory",
        "No space left on device",
        "Disk quota exceeded",
        "File too large",
        "Read-only file system",
        "Input/output error",
        "Is a directory",
        "Not a directory",
        "File name too long",
        "Too many open files",
        "File Cannot Be Read",
        "The selected file exists, but it could not be read:",
        "1. Check that the file is a complete WAV recording and that you may read it.",
        "2. Remove the file from the File List, or replace the file with a copy that can be read.",
        "The file cannot be opened for reading: <reason>",
        "Not a recording: it has more than <count> chunks",
        "Not a WAV file: it has no RIFF or RF64 WAVE header",
        "Not a WAV file this program can read",
        "Not a WAV file this program can read: <problem>",
        "it has no format chunk",
        "its format chunk is cut short",
        "it declares no channels",
        "its sample rate is 0",
        "its sample rate cannot be read",
        "its data size cannot be read",
        "its format chunk cannot be read",
        // Captions the program writes over its artwork, and the window's other texts.
        "STEREO",
        "BINAURAL",
        "5.1 SURROUND",
        "CUSTOM LR",
        "AMBISONIC CORRECTION FILTER",
        "Left",
        "HORIZONTAL",
        "VERTICAL",
        "ROLL",
        "Add Files...",
        "Unknown",
        "No Device",
        "File",
        "Edit",
        "Go to Beginning",
        // Head tracking.
        "HEAD TRACKING",
        "Follow a head tracker (OSC)",
        "UDP port:",
        "Preset:",
        "Recenter",
        "Head tracking",
        "tracking",
        "no tracker",
        "The head-tracking port must be between 1 and 65535.",
        "UDP port PORT is in use by another program: head tracking is off.",
        "IEM (yaw left, pitch down, roll right)",
        "IEM inverted",
        "SPARTA (yaw left, pitch up, roll left)",
        "SPARTA inverted",
        "Treat as",
        "Not set",
        "A-format, <position>",
        "Upright",
        "Upside Down",
        "Endfire",
        "Endfire Invert",
        "This is a 4-channel recording whose format is unknown: it plays its channels as they are.",
        "If it is first-order ambisonics, right-click it in the file list and choose Treat as (or use File Info).",
        "TREAT AS",
        // energy map
        "ENERGY",
        // focus
        "FOCUS",
        "WIDTH",
        "DEPTH",
    };

    /** Texts the program shows untranslated. */
    const char* const untranslatedTexts[] = {"English", "FuMa", "Quit"};

    // The translation file as kept in the source tree under VL_SOURCE_DIR, not the installed copy
    // beside the executable.
    juce::File shippedTranslation ()
    {
        return juce::File (VL_SOURCE_DIR).getChildFile ("resources/Localize/strings.trans");
    }
} // namespace

// The expected paths use '/' as the separator, and a trailing slash on the base does not produce a
// doubled separator.
TEST (Localisation, JoinPathComponentsUsesThePlatformSeparator)
{
    const struct
    {
        std::string base;
        std::string expected;
    } cases[] = {
        {"/opt/velorane", "/opt/velorane/Localize/strings.trans"},
        {"/opt/velorane/", "/opt/velorane/Localize/strings.trans"},
        {"", "/Localize/strings.trans"},
        {"/", "/Localize/strings.trans"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (joinPathComponents (c.base, {"Localize", "strings.trans"}), c.expected) << c.base;
    // With no components to add, the base comes back unchanged, with no separator appended.
    EXPECT_EQ (joinPathComponents ("a", {}), "a");
}

TEST (Localisation, TranslationFileSitsBesideTheExecutable)
{
    const auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory ();
    // The install path is the folder holding the running test executable, and the translation file
    // is Localize/strings.trans inside it.
    EXPECT_EQ (getInstallPath (), exeFolder.getFullPathName ().toStdString ());
    EXPECT_EQ (getTranslationFilePath (),
               exeFolder.getChildFile ("Localize/strings.trans").getFullPathName ().toStdString ());
}

// Precedence is LC_ALL, then LC_MESSAGES, then LANG, with empty variables skipped. Only a Japanese
// locale gives "ja"; "C" and any other language fall back to "en". For example, LC_MESSAGES set to
// ja_JP.UTF-8 wins over LANG en_GB.UTF-8.
TEST (Localisation, LanguageComesFromTheLocaleWithEnglishAsFallback)
{
    const struct
    {
        const char *lcAll, *lcMessages, *lang;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", "ja"},
        {nullptr, "ja_JP.UTF-8", "en_GB.UTF-8", "ja"},
        {"en_US.UTF-8", nullptr, "ja_JP.UTF-8", "en"}, // LC_ALL wins
        {nullptr, nullptr, "C", "en"},
        {nullptr, nullptr, "de_DE.UTF-8", "en"},
        {"", "", "ja", "ja"}, // empty variables are skipped
    };
    for (const auto& c : cases)
    {
        // Scoped inside the loop, so each case's variables are restored before the next case sets
        // its own.
        ScopedLocale locale (c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ (getDefaultLanguage (), c.expected) << (c.lang != nullptr ? c.lang : "");
    }
}

TEST (Localisation, ShippedTranslationCoversEveryTranslatedText)
{
    const auto file = shippedTranslation ();
    ASSERT_TRUE (file.existsAsFile ());
    // The second argument leaves key matching case-sensitive. That matters because the list holds
    // pairs that differ only in case, such as "Binaural" and "BINAURAL", and each needs its own
    // entry.
    const juce::LocalisedStrings strings (file, false);
    EXPECT_EQ (strings.getLanguageName (), "Japanese");
    EXPECT_TRUE (strings.getCountryCodes ().contains ("jp"));

    // A marker returned by translate when a text has no entry, so a missing entry can be told
    // apart from one whose translation happens to equal the English text.
    const juce::String missing ("\x01missing");
    for (const auto* text : translatedTexts)
    {
        // Texts are decoded as UTF-8 before lookup, so the key compared is the same string the
        // program passes to the translation.
        const auto translated = strings.translate (juce::String (juce::CharPointer_UTF8 (text)), missing);
        EXPECT_NE (translated, missing) << "no translation for: " << text;
        EXPECT_TRUE (translated.isNotEmpty ());
    }
    // These three must stay English; an entry for any of them would make the check fail.
    for (const auto* text : untranslatedTexts)
        EXPECT_EQ (strings.translate (text, missing), missing) << text;

    // Every entry belongs to a program text: nothing stale or misspelt is shipped.
    const auto keys = strings.getMappings ().getAllKeys ();
    for (const auto& key : keys)
    {
        bool known = false;
        for (const auto* text : translatedTexts)
            known = known || key == juce::String (juce::CharPointer_UTF8 (text));
        EXPECT_TRUE (known) << "entry for an unknown text: " << key;
    }
    // With every key known, an equal count means each listed text has exactly one entry. This
    // holds as long as the list contains no duplicates.
    EXPECT_EQ (keys.size (), (int)std::size (translatedTexts));
}

TEST (Localisation, InstallTranslationOnlyForJapaneseWithAFile)
{
    const auto target = juce::File (getTranslationFilePath ());
    const bool existedBefore = target.existsAsFile ();
    const bool folderExistedBefore = target.getParentDirectory ().isDirectory ();
    // createDirectory also succeeds when the folder already exists, so the assertion only fails if
    // the folder cannot be made.
    ASSERT_TRUE (target.getParentDirectory ().createDirectory ());
    // The shipped file is copied beside the executable, because installTranslation reads it from
    // there.
    ASSERT_TRUE (shippedTranslation ().copyFileTo (target));

    // Returns true and installs the mappings, so TRANS uses the Japanese text from here on.
    EXPECT_TRUE (installTranslation ("ja"));
    EXPECT_EQ (TRANS ("Cancel"),
               juce::String (juce::CharPointer_UTF8 ("\xe3\x82\xad\xe3\x83\xa3\xe3\x83\xb3\xe3\x82\xbb\xe3\x83\xab")));
    // A text with no entry passes through TRANS unchanged.
    EXPECT_EQ (TRANS ("Quit"), "Quit");

    // English installs nothing and returns false. TRANS then gives back the English text, which
    // shows that the earlier mappings were dropped.
    EXPECT_FALSE (installTranslation ("en"));
    EXPECT_EQ (TRANS ("Cancel"), "Cancel");

    // The copy is removed only when the test created it, so a file that was already present stays
    // in place.
    if (!existedBefore)
        target.deleteFile ();
    // With the file gone, Japanese can no longer be installed; if the file had existed before, it
    // is still there and installing succeeds.
    EXPECT_EQ (installTranslation ("ja"), existedBefore);
    if (!existedBefore)
    {
        EXPECT_EQ (TRANS ("Cancel"), "Cancel");
    }
    // Clears whatever mappings are left, so later tests see untranslated texts.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    // The Localize folder is removed only when this test created it.
    if (!folderExistedBefore)
        target.getParentDirectory ().deleteRecursively ();
}
