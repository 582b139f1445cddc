#include "app/AppServices.h"
#include "app/Localisation.h"
#include "app/SettingsKeys.h"

namespace
{
    // The store must exist before main(); the application adopts it at start and deletes it at shutdown.
    juce::ApplicationProperties* sharedProperties = new juce::ApplicationProperties ();
    std::unique_ptr<juce::ApplicationCommandManager> sharedCommandManager;

    // The user's documents folder: the desktop sets it in its user-dirs file, which JUCE reads.
    juce::File documentsFolder ()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    }

#if JUCE_LINUX || JUCE_BSD
    // The application-data folder of the XDG base-directory rules: $XDG_CONFIG_HOME, ignored when empty or not
    // absolute, else ~/.config. (JUCE's userApplicationDataDirectory looks for it in the user-dirs file instead.)
    juce::File configHome ()
    {
        const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        if (juce::File::isAbsolutePath (fromEnvironment))
            return juce::File (fromEnvironment);
        return juce::File ("~/.config");
    }
#endif
} // namespace

juce::ApplicationProperties* getAppProperties ()
{
    if (sharedProperties == nullptr)
        sharedProperties = new juce::ApplicationProperties ();
    return sharedProperties;
}

std::unique_ptr<juce::ApplicationProperties> adoptAppProperties ()
{
    std::unique_ptr<juce::ApplicationProperties> owned (getAppProperties ());
    sharedProperties = owned.get ();
    return owned;
}

void forgetAppProperties ()
{
    sharedProperties = nullptr;
}

juce::ApplicationCommandManager* getCommandManager ()
{
    if (sharedCommandManager == nullptr)
        sharedCommandManager = std::make_unique<juce::ApplicationCommandManager> ();
    return sharedCommandManager.get ();
}

void deleteCommandManager ()
{
    sharedCommandManager.reset ();
}

juce::PropertiesFile::Options makeSettingsOptions ()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Trevant Velorane";
    options.filenameSuffix = "settings";
#if JUCE_LINUX || JUCE_BSD
    // An absolute folder name replaces JUCE's ~/.<applicationName> on Linux.
    options.folderName = configHome ().getChildFile (options.applicationName).getFullPathName ();
#else
    options.folderName = "";
#endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::String defaultLibraryPath ()
{
    return documentsFolder ().getFullPathName () + "/Trevant Velorane/";
}

juce::String settleStartupSettings (juce::PropertySet& settings)
{
    if (!settings.containsKey (SettingsKeys::libraryPath))
        settings.setValue (SettingsKeys::libraryPath, defaultLibraryPath ());

    auto language = settings.getValue (SettingsKeys::language, SettingsKeys::missingLanguage);
    if (language == SettingsKeys::missingLanguage)
        language = juce::String (getDefaultLanguage ());
    settings.setValue (SettingsKeys::language, language);
    return language;
}

BinauralRendering storedBinauralRendering (const juce::PropertySet& settings)
{
    auto rendering = BinauralRendering::standard;
    BinauralRenderingNames::fromString (settings.getValue (SettingsKeys::binauralRendering), rendering);
    return rendering;
}

bool isVersionCheckEnabled (const juce::PropertySet& settings)
{
    return settings.getBoolValue (SettingsKeys::notifyNewApp, true);
}
