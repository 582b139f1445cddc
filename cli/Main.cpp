#include "cli/CliCommands.h"
#include "media/SofaFile.h"

#include <iostream>

namespace
{
    const char* usage = "usage: velorane COMMAND [OPTIONS] FILE...\n"
                        "\n"
                        "Commands:\n"
                        "  info      print each recording's facts and the recorder's metadata\n"
                        "  export    decode recordings to Stereo, Binaural, 5.1 or a custom stereo pair\n"
                        "  convert   convert A-format (or AmbiX/FuMa) recordings to B-format FuMa or AmbiX\n"
                        "  play      play a recording through an audio device\n"
                        "  map       picture where the sound of recordings comes from\n"
                        "\n"
                        "Run 'velorane COMMAND --help' for the options of a command.\n";
}

int main (int argc, char* argv[])
{

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty ())
    {
        std::cerr << usage;
        return 2;
    }

    const auto command = args[0];
    args.remove (0);

    if (command == "--help" || command == "-h" || command == "help")
    {
        std::cout << usage;
        return 0;
    }
    // Not for users: reads one SOFA file and answers with SofaFile::checkHere's exit status, so that a file
    // that crashes or hangs the reader stops this child, not the program that asked (SofaFile::ownCommand).
    if (command == "--check-sofa")
        return args.size () == 1
                   ? SofaFile::checkHere (juce::File::getCurrentWorkingDirectory ().getChildFile (args[0]))
                   : 2;
    if (command == "info")
        return runInfoCommand (args);
    if (command == "export")
        return runExportCommand (args);
    if (command == "convert")
        return runConvertCommand (args);
    if (command == "play")
        return runPlayCommand (args);
    if (command == "map")
        return runMapCommand (args);

    std::cerr << "velorane: unknown command '" << command << "'\n\n" << usage;
    return 2;
}
