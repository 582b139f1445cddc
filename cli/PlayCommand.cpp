#include "cli/CliCommands.h"

#include <iostream>

int runPlayCommand (const juce::StringArray&)
{
    std::cerr << "velorane play: not available in this build\n";
    return 2;
}
