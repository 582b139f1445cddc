#include "cli/CliCommands.h"

#include <iostream>

int runInfoCommand (const juce::StringArray&)
{
    std::cerr << "velorane info: not available in this build\n";
    return 2;
}
