#pragma once

#include "dsp/HrtfSet.h"

#include <juce_core/juce_core.h>

#include <memory>

/** Each command of the velorane command line: args are the words after the command's name.
    Returns the process exit status (0 success, 1 a file failed, 2 usage error). */
int runInfoCommand (const juce::StringArray& args);
int runExportCommand (const juce::StringArray& args);
int runConvertCommand (const juce::StringArray& args);
int runPlayCommand (const juce::StringArray& args);
int runMapCommand (const juce::StringArray& args);

/** The measured head named by --hrtf (a path as given, relative to the working folder), read first by a child
    velorane (--check-sofa) so that a file that crashes or hangs the SOFA reader stops the child, not this
    command. nullptr with a message for the user when it cannot be used. */
std::shared_ptr<const HrtfSet> loadHrtfOption (const juce::String& path, juce::String& error);
