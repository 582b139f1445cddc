/*
 * Tests the application shell: how startup settles the stored language, library path and
 * version-check key in a property set, where the settings file and the default library folder are
 * found from HOME and the XDG variables, and how quitting works with open modal components and
 * with SIGINT and SIGTERM. The helpers in the anonymous namespace change the process-wide
 * environment for one scope only: ScopedEnvironment sets or removes a variable and restores it on
 * destruction, and TemporaryHome uses it to point HOME at a fresh folder. The quit tests first
 * create a GUI initialiser and an application object, then pump the message loop with
 * waitForQuitRequest until a stop message is sent or the time runs out.
 */
#include "app/AppServices.h"
#include "app/Localisation.h"
#include "app/QuitSignalWatcher.h"
#include "app/SettingsKeys.h"
#include "app/VeloraneApplication.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>

namespace
{
    // One row of the startup table: the settings stored before start, the language that settling
    // must both return and write back, and whether the library path must then be the default one
    // rather than the stored one.
    struct StartupCase
    {
        const char* name;
        juce::StringPairArray stored;
        juce::String expectedLanguage;
        bool expectDefaultLibrary;
    };

    // Builds a StringPairArray from literal pairs so that table rows can be written inline. A
    // repeated key keeps only its last value, because set replaces an existing entry.
    juce::StringPairArray pairs (std::initializer_list<std::pair<const char*, const char*>> list)
    {
        juce::StringPairArray a;
        for (auto& [k, v] : list)
            a.set (k, v);
        return a;
    }

    /** Sets (or, with nullopt, removes) an environment variable for the scope and puts the old value back. */
    class ScopedEnvironment final
    {
    public:
        // The old value is copied into a String before apply runs, because the pointer returned by
        // getenv may not stay valid after the following setenv or unsetenv. When the variable was
        // unset, previous stays nullopt, so the destructor removes the variable again instead of
        // leaving an empty one.
        ScopedEnvironment (const char* variableName, std::optional<juce::String> value) : name (variableName)
        {
            if (const char* old = std::getenv (name))
                previous = juce::String (old);
            apply (value);
        }
        ~ScopedEnvironment () { apply (previous); }

    private:
        // With a value, setenv with overwrite flag 1 replaces any existing value. With nullopt the
        // variable is removed, which is not the same as setting it to an empty string; the
        // settings-file table tests these two cases separately.
        void apply (const std::optional<juce::String>& value)
        {
            if (value)
                setenv (name, value->toRawUTF8 (), 1);
            else
                unsetenv (name);
        }

        // The caller's pointer is kept without a copy, so it must outlive the object; every use
        // here passes a string literal.
        const char* name;
        std::optional<juce::String> previous;
    };

    /** A fresh home folder for the test, removed at the end. */
    struct TemporaryHome
    {
        // The members are initialised in declaration order: path is taken from folder, and HOME
        // from path. Reordering them would read members that are not yet initialised.
        juce::TemporaryFile folder{"home"};
        juce::File path = folder.getFile ();
        // For the object's lifetime, anything that resolves the user's home folder resolves to the
        // temporary folder.
        ScopedEnvironment home{"HOME", path.getFullPathName ()};

        TemporaryHome () { path.createDirectory (); }
        // The destructor body runs before the members are destroyed, so the folder is deleted
        // while HOME still names it, and HOME is restored afterwards by the ScopedEnvironment
        // member.
        ~TemporaryHome () { path.deleteRecursively (); }
    };

    // Returns true as soon as a stop message has been sent, and false once timeoutMs has passed
    // without one. Each pass dispatches for up to 20 ms, so a 5000 ms timeout allows about 250
    // passes, and timers and posted callbacks run on this thread in between.
    bool waitForQuitRequest (int timeoutMs)
    {
        auto* messages = juce::MessageManager::getInstance ();
        const auto deadline = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
        while (!messages->hasStopMessageBeenSent () && juce::Time::getMillisecondCounter () < deadline)
            messages->runDispatchLoopUntil (20);
        return messages->hasStopMessageBeenSent ();
    }
} // namespace

// Each case seeds a fresh PropertySet and calls settleStartupSettings once. The placeholder
// language counts as no choice and is replaced by the installer's language, a real choice such as
// "ja" is kept, and the library path is filled in only when none was stored.
TEST (StartupSettings, FirstStartAndKeptValues)
{
    const juce::String installerLanguage (getDefaultLanguage ());
    const StartupCase cases[] = {
        {"first start", {}, installerLanguage, true},
        {"placeholder language", pairs ({{SettingsKeys::language, SettingsKeys::missingLanguage}}), installerLanguage,
         true},
        {"japanese kept", pairs ({{SettingsKeys::language, "ja"}}), "ja", true},
        {"library kept", pairs ({{SettingsKeys::libraryPath, "/music/lib/"}, {SettingsKeys::language, "en"}}), "en",
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::PropertySet settings;
        for (auto& key : c.stored.getAllKeys ())
            settings.setValue (key, c.stored[key]);

        // The language is both returned and written back into the settings, so both are checked.
        EXPECT_EQ (settleStartupSettings (settings), c.expectedLanguage);
        EXPECT_EQ (settings.getValue (SettingsKeys::language), c.expectedLanguage);
        if (c.expectDefaultLibrary)
        {
            EXPECT_EQ (settings.getValue (SettingsKeys::libraryPath), defaultLibraryPath ());
            // The default path ends with the application's own folder name followed by a trailing
            // slash.
            EXPECT_TRUE (defaultLibraryPath ().endsWith ("/Trevant Velorane/"));
        }
        else
        {
            // A stored library path is kept exactly as stored, trailing slash included.
            EXPECT_EQ (settings.getValue (SettingsKeys::libraryPath), c.stored[SettingsKeys::libraryPath]);
        }
        EXPECT_FALSE (settings.containsKey (SettingsKeys::notifyNewApp))
            << "the version-check key is never written at start";
    }
}

TEST (StartupSettings, VersionCheckFollowsNotifyKey)
{
    juce::PropertySet settings;
    // A missing key counts as enabled, so a first start still checks for a newer version; after
    // that, only the stored boolean decides.
    EXPECT_TRUE (isVersionCheckEnabled (settings)) << "a missing key counts as true";
    settings.setValue (SettingsKeys::notifyNewApp, false);
    EXPECT_FALSE (isVersionCheckEnabled (settings));
    settings.setValue (SettingsKeys::notifyNewApp, true);
    EXPECT_TRUE (isVersionCheckEnabled (settings));
}

TEST (StartupSettings, JapaneseWithoutTranslationFileStaysJapaneseAndUntranslated)
{
    // A language of "ja" is kept even when no translation can be installed; texts then stay English.
    juce::PropertySet settings;
    settings.setValue (SettingsKeys::language, "ja");
    const auto language = settleStartupSettings (settings);
    EXPECT_EQ (language, "ja");

    // Whether a translation file exists depends on the machine, so the result is compared with the
    // file's existence rather than with a fixed value.
    const bool installed = installTranslation (language);
    EXPECT_EQ (installed, juce::File (juce::String (getTranslationFilePath ())).existsAsFile ());
    // Installing "en" must clear whatever mappings were installed just before, leaving TRANS to
    // return its argument. Without this, later tests would see translated texts.
    installTranslation ("en");
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings (), nullptr);
    EXPECT_EQ (TRANS ("About"), "About");
}

TEST (Quit, ModalDialogsAreDismissedBeforeQuitting)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VeloraneApplication app;

    juce::Component first, second;
    first.setSize (100, 100);
    second.setSize (100, 100);
    // Passing false means the component does not take keyboard focus. Both components are still
    // counted by the modal manager, as the assertion below requires.
    first.enterModalState (false);
    second.enterModalState (false);
    ASSERT_EQ (juce::ModalComponentManager::getInstance ()->getNumModalComponents (), 2);

    // The quit request must dismiss every modal component at once, but it must leave the actual
    // stop to a later tick of the message loop.
    app.systemRequestedQuit ();
    EXPECT_FALSE (first.isCurrentlyModal (false));
    EXPECT_FALSE (second.isCurrentlyModal (false));
    EXPECT_FALSE (juce::MessageManager::getInstance ()->hasStopMessageBeenSent ()) << "quits only on a later tick";

    // The retrier asks again after 200 ms; with no modal left the message loop is told to stop.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (600);
    EXPECT_TRUE (juce::MessageManager::getInstance ()->hasStopMessageBeenSent ());
}

TEST (SettingsFile, LivesInTheApplicationDataFolder)
{
    TemporaryHome home;
    // Every expected path lies below the temporary HOME, so the results do not depend on the real
    // user's folders.
    const auto homePath = home.path.getFullPathName ();
    struct Case
    {
        const char* name;
        std::optional<juce::String> configHome;
        juce::String expected;
    };
    // XDG_CONFIG_HOME is honoured only when it is set, non-empty and absolute. In the other three
    // cases the file falls back to HOME/.config; for example, "cfg" is relative and is therefore
    // ignored.
    const Case cases[] = {
        {"XDG_CONFIG_HOME unset", std::nullopt, homePath + "/.config/Trevant Velorane/Trevant Velorane.settings"},
        {"XDG_CONFIG_HOME empty", juce::String (), homePath + "/.config/Trevant Velorane/Trevant Velorane.settings"},
        {"XDG_CONFIG_HOME relative (ignored)", juce::String ("cfg"),
         homePath + "/.config/Trevant Velorane/Trevant Velorane.settings"},
        {"XDG_CONFIG_HOME set", homePath + "/settings here",
         homePath + "/settings here/Trevant Velorane/Trevant Velorane.settings"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The variable is restored at the end of each iteration, so each case starts from the
        // runner's original environment.
        ScopedEnvironment configHome ("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ (makeSettingsOptions ().getDefaultFile ().getFullPathName (), c.expected);
    }
}

TEST (SettingsFile, IsWrittenWhereExpectedAndReadBack)
{
    TemporaryHome home;
    ScopedEnvironment configHome ("XDG_CONFIG_HOME", home.path.getChildFile ("conf").getFullPathName ());
    // Pointing XDG_CONFIG_HOME at a subfolder of the temporary home keeps the written file inside
    // the folder that TemporaryHome deletes.
    const auto expected = home.path.getChildFile ("conf/Trevant Velorane/Trevant Velorane.settings");
    {
        juce::ApplicationProperties store;
        store.setStorageParameters (makeSettingsOptions ());
        store.getUserSettings ()->setValue (SettingsKeys::language, "ja");
    } // deleting the store saves it
    ASSERT_TRUE (expected.existsAsFile ());
    // No hidden folder named after the application is created directly in HOME.
    EXPECT_FALSE (home.path.getChildFile (".Trevant Velorane").exists ());

    // A second store built with the same options must find the file written above and read the
    // value back from it.
    juce::ApplicationProperties store;
    store.setStorageParameters (makeSettingsOptions ());
    EXPECT_EQ (store.getUserSettings ()->getValue (SettingsKeys::language), "ja");
}

// Each case builds a fresh home that contains a Papers folder. Only the user-dirs line may select
// it; the environment variable is ignored. The expected library is HOME, then the chosen folder,
// then the application's folder with a trailing slash.
TEST (StartupSettings, DocumentsFolderComesFromTheUserDirsFile)
{
    // Desktops name the documents folder in ~/.config/user-dirs.dirs; a variable of the same name in the
    // environment is not how it is set and must not be taken for it.
    struct Case
    {
        const char* name;
        const char* userDirsLine; // nullptr: no user-dirs file
        const char* environmentValue;
        const char* expectedBelowHome;
    };
    const Case cases[] = {
        {"user-dirs file, no variable", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"", nullptr, "Papers"},
        {"user-dirs file and a variable", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"", "/tmp/elsewhere", "Papers"},
        {"a variable only", nullptr, "/tmp/elsewhere", "Documents"},
        {"neither", nullptr, nullptr, "Documents"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryHome home;
        // Papers exists in every case, so the Documents result in the last two cases shows that
        // the folder is not chosen merely because it exists.
        home.path.getChildFile ("Papers").createDirectory ();
        if (c.userDirsLine != nullptr)
        {
            const auto userDirs = home.path.getChildFile (".config/user-dirs.dirs");
            // File::create also creates the missing .config parent folder. ASSERT stops the case
            // if the file cannot be written.
            ASSERT_TRUE (userDirs.create ().wasOk () && userDirs.replaceWithText (c.userDirsLine));
        }
        // nullopt removes any variable inherited from the runner, so the "neither" case is not
        // affected by the real environment.
        ScopedEnvironment documents ("XDG_DOCUMENTS_DIR", c.environmentValue != nullptr
                                                              ? std::optional<juce::String> (c.environmentValue)
                                                              : std::nullopt);

        EXPECT_EQ (defaultLibraryPath (),
                   home.path.getFullPathName () + "/" + c.expectedBelowHome + "/Trevant Velorane/");
    }
}

TEST (QuitSignals, WhileWatchedTheyAskTheApplicationToQuit)
{
    for (const int signalNumber : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE (signalNumber);
        // The initialiser, application and watcher are created inside the loop, so each signal
        // gets a fresh message manager whose stop flag is not yet set. They are destroyed in
        // reverse order at the end of each pass.
        juce::ScopedJuceInitialiser_GUI gui;
        VeloraneApplication app;
        QuitSignalWatcher watcher;

        std::raise (signalNumber); // without the watcher's handler this would end the test
        // The quit request only shows once the message loop runs, hence the polling helper instead
        // of an immediate check.
        EXPECT_TRUE (waitForQuitRequest (5000));
    }
}

TEST (QuitSignalsDeathTest, AfterTheWatcherEndsTheyEndTheProcess)
{
    // During shutdown nobody polls the flag any more; the signals must act as they do by default again.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (const int signalNumber : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE (signalNumber);
        // The child creates and destroys a watcher, then raises the signal. _Exit(0) is reached
        // only if the signal did not end the process; its status 0 then fails KilledBySignal, and
        // it skips destructors and atexit handlers.
        EXPECT_EXIT (
            {
                juce::ScopedJuceInitialiser_GUI gui;
                std::make_unique<QuitSignalWatcher> ().reset ();
                std::raise (signalNumber);
                std::_Exit (0);
            },
            ::testing::KilledBySignal (signalNumber), "");
    }
}
