#pragma once

/** Keys of the user settings file. */
namespace SettingsKeys
{
    inline constexpr const char* notifyNewApp = "notifyNewApp";
    inline constexpr const char* libraryPath = "libraryPath";
    inline constexpr const char* language = "language";
    /** Read as the language's default when the key is missing. */
    inline constexpr const char* missingLanguage = "<nonexist>";
} // namespace SettingsKeys
