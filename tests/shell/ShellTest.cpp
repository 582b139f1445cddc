#include "app/AppServices.h"
#include "app/Localisation.h"
#include "app/SettingsKeys.h"
#include "app/VeloraneApplication.h"

#include <gtest/gtest.h>

namespace
{
    struct StartupCase
    {
        const char* name;
        juce::StringPairArray stored;
        juce::String expectedLanguage;
        bool expectDefaultLibrary;
    };

    juce::StringPairArray pairs (std::initializer_list<std::pair<const char*, const char*>> list)
    {
        juce::StringPairArray a;
        for (auto& [k, v] : list)
            a.set (k, v);
        return a;
    }
}

TEST (StartupSettings, FirstStartAndKeptValues)
{
    const juce::String installerLanguage (getDefaultLanguage());
    const StartupCase cases[] = {
        { "first start", {}, installerLanguage, true },
        { "placeholder language", pairs ({ { SettingsKeys::language, SettingsKeys::missingLanguage } }), installerLanguage, true },
        { "japanese kept", pairs ({ { SettingsKeys::language, "ja" } }), "ja", true },
        { "library kept", pairs ({ { SettingsKeys::libraryPath, "/music/lib/" }, { SettingsKeys::language, "en" } }), "en", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::PropertySet settings;
        for (auto& key : c.stored.getAllKeys())
            settings.setValue (key, c.stored[key]);

        EXPECT_EQ (settleStartupSettings (settings), c.expectedLanguage);
        EXPECT_EQ (settings.getValue (SettingsKeys::language), c.expectedLanguage);
        if (c.expectDefaultLibrary)
        {
            EXPECT_EQ (settings.getValue (SettingsKeys::libraryPath), defaultLibraryPath());
            EXPECT_TRUE (defaultLibraryPath().endsWith ("/Trevant Velorane/"));
        }
        else
        {
            EXPECT_EQ (settings.getValue (SettingsKeys::libraryPath), c.stored[SettingsKeys::libraryPath]);
        }
        EXPECT_FALSE (settings.containsKey (SettingsKeys::notifyNewApp)) << "the version-check key is never written at start";
    }
}

TEST (StartupSettings, VersionCheckFollowsNotifyKey)
{
    juce::PropertySet settings;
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

    const bool installed = installTranslation (language);
    EXPECT_EQ (installed, juce::File (juce::String (getTranslationFilePath())).existsAsFile());
    installTranslation ("en");
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    EXPECT_EQ (TRANS ("About"), "About");
}

TEST (Quit, ModalDialogsAreDismissedBeforeQuitting)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VeloraneApplication app;

    juce::Component first, second;
    first.setSize (100, 100);
    second.setSize (100, 100);
    first.enterModalState (false);
    second.enterModalState (false);
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 2);

    app.systemRequestedQuit();
    EXPECT_FALSE (first.isCurrentlyModal (false));
    EXPECT_FALSE (second.isCurrentlyModal (false));
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "quits only on a later tick";

    // The retrier asks again after 200 ms; with no modal left the message loop is told to stop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
    EXPECT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}
