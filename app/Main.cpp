#include "app/AppServices.h"
#include "app/HrtfChoice.h"
#include "app/InstanceChannel.h"
#include "app/Localisation.h"
#include "app/SettingsKeys.h"
#include "app/VeloraneApplication.h"
#include "media/SofaFile.h"

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    constexpr const char* usageText = "Usage: trevant-velorane [FILE...]\n"
                                      "       trevant-velorane --help | --version\n"
                                      "\n"
                                      "Plays and converts ambisonic WAV/BWF recordings. Each FILE is added to the\n"
                                      "library. The command line converter is velorane (velorane --help).\n"
                                      "\n"
                                      "  -h, --help  print this text and exit\n"
                                      "  --version   print the version and exit\n";

    enum class OptionOutcome
    {
        start,
        exitSuccess,
        exitUsageError
    };

    /** Answers --help and --version and refuses other options, before anything needs a display: a desktop
        program is asked these from terminals and package scripts where no X server runs. Words not starting
        with '-' are recordings and stay for the application; a lone "-" and anything after "--" are too. */
    OptionOutcome handleOptions (int argc, char* argv[])
    {
        for (int i = 1; i < argc; ++i)
        {
            const char* word = argv[i];
            if (std::strcmp (word, "--") == 0)
                break;
            if (word[0] != '-' || word[1] == 0)
                continue;
            if (std::strcmp (word, "--help") == 0 || std::strcmp (word, "-h") == 0)
            {
                std::fputs (usageText, stdout);
                return OptionOutcome::exitSuccess;
            }
            if (std::strcmp (word, "--version") == 0)
            {
                std::printf ("trevant-velorane %s\n", VeloraneApplication ().getApplicationVersion ().toRawUTF8 ());
                return OptionOutcome::exitSuccess;
            }
            std::fprintf (stderr, "trevant-velorane: unknown option \"%s\"\n%s", word, usageText);
            return OptionOutcome::exitUsageError;
        }
        return OptionOutcome::start;
    }

    /** Not for users: the running program starts itself with this option to read a SOFA file in a child process
        before reading it in its own (HrtfChoice::setCheckCommand). */
    constexpr const char* checkSofaOption = "--check-sofa";

    /** The child's side: reads the file and answers with SofaFile::checkHere's exit status (2 for a wrong
        call). Runs before the instance hand-over and the display check: it needs neither, and must not give the
        file to a running instance. Its message is in the user's language, as the program would show it. */
    int checkSofa (int argc, char* argv[])
    {
        if (argc != 3)
            return 2;
        {
            auto options = makeSettingsOptions ();
            options.doNotSave = true; // only read: the running program owns the file
            juce::PropertiesFile settings (options);
            auto language = settings.getValue (SettingsKeys::language, SettingsKeys::missingLanguage);
            if (language == SettingsKeys::missingLanguage)
                language = juce::String (getDefaultLanguage ());
            installTranslation (language);
        }
        const int status = SofaFile::checkHere (
            juce::File::getCurrentWorkingDirectory ().getChildFile (juce::CharPointer_UTF8 (argv[2])));
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        return status;
    }

    /** Why the program cannot show a window, or an empty string when an X display answers. Asked before the
        framework starts: without a display it would build the main window anyway and crash while centring it. */
    std::string missingDisplayReason ()
    {
#if JUCE_LINUX || JUCE_BSD
        const char* name = std::getenv ("DISPLAY");
        if (name == nullptr || *name == 0)
            return "no X display, DISPLAY is not set";
        auto* display = XOpenDisplay (name);
        if (display == nullptr)
            return "cannot open the X display \"" + std::string (name) + "\"";
        XCloseDisplay (display);
#endif
        return {};
    }
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (VeloraneApplication)

int main (int argc, char* argv[])
{
    if (argc > 1 && std::strcmp (argv[1], checkSofaOption) == 0)
        return checkSofa (argc, argv);
    HrtfChoice::setCheckCommand (SofaFile::ownCommand (checkSofaOption));

    if (const auto outcome = handleOptions (argc, argv); outcome != OptionOutcome::start)
        return outcome == OptionOutcome::exitSuccess ? 0 : 2;

    // A running instance of this user on this display takes the files and comes to the front; this start has
    // nothing more to do.
    {
        juce::StringArray arguments;
        for (int i = 1; i < argc; ++i)
            arguments.add (juce::CharPointer_UTF8 (argv[i]));
        if (InstanceChannel::handOver (InstanceChannel::pathsFromArguments (arguments)))
            return 0;
    }

    if (const auto reason = missingDisplayReason (); !reason.empty ())
    {
        std::fprintf (stderr,
                      "trevant-velorane: %s; set DISPLAY to a running X display, or run under Xvfb as the README "
                      "shows (Xvfb :9 & DISPLAY=:9 trevant-velorane)\n",
                      reason.c_str ());
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**)argv);
}
