#pragma once

#include <juce_core/juce_core.h>

/** Each command of the velorane command line: args are the words after the command's name.
    Returns the process exit status (0 success, 1 a file failed, 2 usage error). */
int runInfoCommand (const juce::StringArray& args);
int runExportCommand (const juce::StringArray& args);
int runConvertCommand (const juce::StringArray& args);
int runPlayCommand (const juce::StringArray& args);
