#include "cli/CliCommands.h"

#include <iostream>

int runExportCommand (const juce::StringArray&)
{
    std::cerr << "velorane export: not available in this build\n";
    return 2;
}
