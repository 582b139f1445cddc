#pragma once

#include <string>

/** Where the maker's web site lives: the latest-version text that the start-up check fetches, and the online
    help page. Both are served over https from the one domain. */
namespace MakerSite
{
    inline constexpr const char* domain = "trevant-audio.example";
    inline constexpr const char* versionTextPath = "/archive/velorane/Trevant_Velorane_Win.txt";
    inline constexpr const char* helpPath = "/docs/q8-xt";

    /** The https address of the latest-version text. */
    inline std::string versionTextUrl ()
    {
        return std::string ("https://") + domain + versionTextPath;
    }
} // namespace MakerSite
