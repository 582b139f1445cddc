/*
 * Loads the HRTF set named by a path relative to the working directory, checked through this
 * program's own --check-sofa command.
 */
#include "cli/CliCommands.h"

#include "media/SofaFile.h"

std::shared_ptr<const HrtfSet> loadHrtfOption (const juce::String& path, juce::String& error)
{
    return SofaFile::loadCheckedHrtfSet (juce::File::getCurrentWorkingDirectory ().getChildFile (path),
                                         SofaFile::ownCommand ("--check-sofa"), error);
}
