#pragma once

#include <juce_core/juce_core.h>
#include <initializer_list>
#include <string>

/** The installer's values and the translation file's location.
    On Windows the values come from HKEY_LOCAL_MACHINE\Software\Trevant\Ambisonics. Elsewhere "InstallPath"
    is the folder of the program file (symbolic links resolved, however the program was started) and "language"
    is "ja" when the user's locale is Japanese.
    Every lookup answers "" when nothing is known. */
std::string readMachineRegistryString (const std::string& valueName);

/** The installer's language, or "en". */
std::string getDefaultLanguage ();
std::string getInstallPath ();
/** <install path>/Localize/strings.trans */
std::string getTranslationFilePath ();

/** Appends each component with the platform's separator (a backslash on Windows), adding none after a
    path that already ends in a separator. */
std::string joinPathComponents (std::string base, std::initializer_list<std::string> components);

/** Installs the Japanese translation for "ja" when the file exists, none otherwise. Returns whether one was installed.
 */
bool installTranslation (const juce::String& language);
