#include "cli/CliCommands.h"
#include "cli/CommandLine.h"
#include "media/SofaFile.h"

#include <iostream>
#include <sstream>

namespace
{
    /** Every command: the usage text, the dispatch and the listing for completion and manual pages read this. */
    struct Command
    {
        const char* name;
        const char* summary;
        int (*run) (const juce::StringArray& args);
    };

    const Command commands[]{
        {"info", "print each recording's facts and the recorder's metadata", runInfoCommand},
        {"export", "decode recordings to Stereo, Binaural, 5.1 or a custom stereo pair", runExportCommand},
        {"convert", "convert A-format (or AmbiX/FuMa) recordings to B-format FuMa or AmbiX", runConvertCommand},
        {"play", "play a recording through an audio device", runPlayCommand},
        {"map", "picture where the sound of recordings comes from", runMapCommand},
    };

    std::string usage ()
    {
        std::ostringstream text;
        text << "usage: velorane COMMAND [OPTIONS] FILE...\n"
                "       velorane --help | --version\n"
                "\n"
                "Commands:\n";
        for (const auto& command : commands)
            text << "  " << juce::String (command.name).paddedRight (' ', 10) << command.summary << "\n";
        text << "\n"
                "Run 'velorane COMMAND --help' for the options of a command.\n";
        return text.str ();
    }

    /** Not for users: the lines of CommandLine::listDeclarations for every command, after a line per command
        ("velorane<TAB>command<TAB>NAME<TAB>SUMMARY") and the options of velorane itself. The build makes the
        shell completion and the manual page from them. */
    int listCommands ()
    {
        std::cout << "velorane\toption\t--help\tflag\nvelorane\toption\t--version\tflag\n";
        for (const auto& command : commands)
            std::cout << "velorane\tcommand\t" << command.name << "\t" << command.summary << "\n";
        for (const auto& command : commands)
        {
            CommandLine::listDeclarations (std::cout, command.name);
            try
            {
                command.run ({});
                std::cerr << "velorane: " << command.name << " declared no options\n";
                return 1;
            }
            catch (const CommandLine::Listed&)
            {
            }
        }
        return 0;
    }
} // namespace

int main (int argc, char* argv[])
{

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty ())
    {
        std::cerr << usage ();
        return 2;
    }

    const auto name = args[0];
    args.remove (0);

    if (name == "--help" || name == "-h" || name == "help")
    {
        std::cout << usage ();
        return 0;
    }
    if (name == "--version")
    {
        std::cout << "velorane " << VL_VERSION << "\n";
        return 0;
    }
    // Not for users: reads one SOFA file and answers with SofaFile::checkHere's exit status, so that a file
    // that crashes or hangs the reader stops this child, not the program that asked (SofaFile::ownCommand).
    if (name == "--check-sofa")
        return args.size () == 1
                   ? SofaFile::checkHere (juce::File::getCurrentWorkingDirectory ().getChildFile (args[0]))
                   : 2;
    if (name == "--list-commands")
        return listCommands ();
    for (const auto& command : commands)
        if (name == command.name)
            return command.run (args);

    std::cerr << "velorane: unknown command '" << name << "'\n\n" << usage ();
    return 2;
}
