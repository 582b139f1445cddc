/*
 * Looks up the installer's values and installs the translation. On Windows,
 * readMachineRegistryString reads a string value from a machine-wide registry key. Elsewhere it
 * derives the two values it knows: the install folder from the resolved program file, and the
 * language from the locale variables. getDefaultLanguage, getInstallPath and
 * getTranslationFilePath build on that lookup, and installTranslation uses the last one to load or
 * clear the process-wide localised strings.
 */
#include "app/Localisation.h"

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace
{
#if !JUCE_WINDOWS
    bool localeIsJapanese ()
    {
        // The first non-empty variable decides, checked in POSIX precedence order. For example,
        // with LC_ALL unset, LC_MESSAGES="en_US.UTF-8" and LANG="ja_JP" the answer is false,
        // because LANG is never read.
        for (auto* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        {
            const juce::String value (juce::SystemStats::getEnvironmentVariable (var, {}));
            if (value.isNotEmpty ())
                return value.startsWithIgnoreCase ("ja");
        }
        return juce::SystemStats::getUserLanguage ().startsWithIgnoreCase ("ja");
    }

    /** The program file itself, with symbolic links resolved. The framework's own answer is the name the
        program was started by: a bare name when started through PATH (taken relative to the working folder)
        and the link itself when started through the link an installation puts in bin/. */
    juce::File installedExecutable ()
    {
#if JUCE_LINUX || JUCE_BSD
        // /proc/self/exe names the running binary however it was started, so it is tried first.
        const auto target = juce::File ("/proc/self/exe").getLinkedTarget ();
        if (target.existsAsFile ())
            return target;
#endif
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getLinkedTarget ();
    }
#endif
} // namespace

std::string readMachineRegistryString (const std::string& valueName)
{
#if JUCE_WINDOWS
    HKEY key = nullptr;
    if (RegCreateKeyExA (HKEY_LOCAL_MACHINE, "Software\\Trevant\\Ambisonics", 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_READ, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return {};
    char buffer[260] = {};
    // One byte less than the zeroed buffer is offered, so a value that fills it still ends in a
    // terminating zero.
    DWORD size = sizeof (buffer) - 1;
    const auto result =
        RegQueryValueExA (key, valueName.c_str (), nullptr, nullptr, reinterpret_cast<LPBYTE> (buffer), &size);
    RegCloseKey (key);
    if (result != ERROR_SUCCESS || size == 0)
        return {};
    return std::string (buffer);
#else
    if (valueName == "InstallPath")
        return installedExecutable ().getParentDirectory ().getFullPathName ().toStdString ();
    if (valueName == "language")
        return localeIsJapanese () ? "ja" : "";
    return {};
#endif
}

std::string getDefaultLanguage ()
{
    auto language = readMachineRegistryString ("language");
    return language.empty () ? "en" : language;
}

std::string getInstallPath ()
{
    return readMachineRegistryString ("InstallPath");
}

std::string getTranslationFilePath ()
{
    return joinPathComponents (getInstallPath (), {"Localize", "strings.trans"});
}

std::string joinPathComponents (std::string base, std::initializer_list<std::string> components)
{
#if JUCE_WINDOWS
    const char separator = '\\';
    const auto endsWithSeparator = [] (const std::string& p) { return p.back () == '/' || p.back () == '\\'; };
#else
    const char separator = '/';
    const auto endsWithSeparator = [] (const std::string& p) { return p.back () == '/'; };
#endif
    for (const auto& component : components)
    {
        // The emptiness test comes first, so back() is never called on an empty string. For
        // example, "/opt/app" with {"Localize", "strings.trans"} gives
        // "/opt/app/Localize/strings.trans".
        if (base.empty () || !endsWithSeparator (base))
            base += separator;
        base += component;
    }
    return base;
}

bool installTranslation (const juce::String& language)
{
    if (language == "ja")
    {
        const auto path = getTranslationFilePath ();
        const juce::String pathText (path);
        // A relative path becomes a default File, which never exists, so it falls through to
        // clearing.
        const juce::File file (juce::File::isAbsolutePath (pathText) ? juce::File (pathText) : juce::File ());
        if (!path.empty () && file.existsAsFile ())
        {
            juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file, false));
            return true;
        }
    }
    // Clearing drops any earlier translation when the language changes away from Japanese.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    return false;
}
