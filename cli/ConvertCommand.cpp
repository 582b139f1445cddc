#include "cli/CliCommands.h"

#include <iostream>

int runConvertCommand (const juce::StringArray&)
{
    std::cerr << "velorane convert: not available in this build\n";
    return 2;
}
