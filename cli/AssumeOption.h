#pragma once

#include "cli/CommandLine.h"
#include "media/FormatAssumption.h"

class VLFile;

/** The option's help lines, a string literal so that each command's help text takes it in place. */
#define VL_ASSUME_OPTION_HELP                                                                                          \
    "  --assume KIND           what a 4-channel recording holds when its own metadata does not say:\n"                 \
    "                          fuma, ambix (SN3D), ambix-n3d, or a-format:POSITION (POSITION upright,\n"               \
    "                          upside-down, endfire or endfire-invert); ignored, with a warning, for a\n"              \
    "                          recording that is identified\n"

/** `--assume fuma|ambix|ambix-n3d|a-format:POSITION`, the same on info, export, convert and play: what a
    four-channel recording holds when nothing in the file says so. Main thread only. */
class AssumeOption final
{
public:
    /** Declares --assume on commandLine; its value goes to assumption. A value that names no choice is a usage
        error. */
    static void add (CommandLine& commandLine, FormatAssumption& assumption);

    /** Applies assumption to file; returns the warning to show when it is ignored ("" when applied or none
        was given). */
    static juce::String apply (VLFile& file, const FormatAssumption& assumption);

    AssumeOption () = delete;
};
