#include "app/AppServices.h"
#include "app/Localisation.h"
#include "app/SettingsKeys.h"

namespace
{
    // The store must exist before main(); the application adopts it at start and deletes it at shutdown.
    juce::ApplicationProperties* sharedProperties = new juce::ApplicationProperties();
    std::unique_ptr<juce::ApplicationCommandManager> sharedCommandManager;

    juce::File documentsFolder()
    {
#if JUCE_LINUX || JUCE_BSD
        // XDG_DOCUMENTS_DIR from the user's dirs file wins; JUCE's answer falls back to ~/Documents.
        const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DOCUMENTS_DIR", {});
        if (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
            return juce::File (xdg);
#endif
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    }
}

juce::ApplicationProperties* getAppProperties()
{
    if (sharedProperties == nullptr)
        sharedProperties = new juce::ApplicationProperties();
    return sharedProperties;
}

std::unique_ptr<juce::ApplicationProperties> adoptAppProperties()
{
    std::unique_ptr<juce::ApplicationProperties> owned (getAppProperties());
    sharedProperties = owned.get();
    return owned;
}

void forgetAppProperties()
{
    sharedProperties = nullptr;
}

juce::ApplicationCommandManager* getCommandManager()
{
    if (sharedCommandManager == nullptr)
        sharedCommandManager = std::make_unique<juce::ApplicationCommandManager>();
    return sharedCommandManager.get();
}

void deleteCommandManager()
{
    sharedCommandManager.reset();
}

juce::PropertiesFile::Options makeSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Trevant Velorane";
    options.filenameSuffix = "settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::String defaultLibraryPath()
{
    return documentsFolder().getFullPathName() + "/Trevant Velorane/";
}

juce::String settleStartupSettings (juce::PropertySet& settings)
{
    if (! settings.containsKey (SettingsKeys::libraryPath))
        settings.setValue (SettingsKeys::libraryPath, defaultLibraryPath());

    auto language = settings.getValue (SettingsKeys::language, SettingsKeys::missingLanguage);
    if (language == SettingsKeys::missingLanguage)
        language = juce::String (getDefaultLanguage());
    settings.setValue (SettingsKeys::language, language);
    return language;
}

bool isVersionCheckEnabled (const juce::PropertySet& settings)
{
    return settings.getBoolValue (SettingsKeys::notifyNewApp, true);
}
