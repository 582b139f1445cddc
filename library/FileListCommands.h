#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Application commands the file list offers in its right-click menu. The main component registers and performs
    them under these IDs (its CommandIDs take them from here); the list invokes them through the command manager. */
namespace FileListCommands
{
    /** "File Info": the current recording's facts in a window. */
    constexpr juce::CommandID showFileInfo = 0x2103;
} // namespace FileListCommands
