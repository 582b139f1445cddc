#pragma once

#include "cli/CommandLine.h"
#include "dsp/BinauralRendering.h"
#include "player/OutputMode.h"

/** The completion hints that several commands' options share, taken from the same tables as their parsers. */
namespace CompletionWords
{
    /** --mode: the output modes' command-line words. */
    inline CommandLine::Completion modes ()
    {
        CommandLine::Completion completion;
        for (const auto& names : outputModeNames)
            completion.words.add (names.option);
        return completion;
    }

    /** --binaural: the binaural renderings' names. */
    inline CommandLine::Completion binauralRenderings ()
    {
        return {{BinauralRenderingNames::toString (BinauralRendering::standard),
                 BinauralRenderingNames::toString (BinauralRendering::parametric)},
                {}};
    }

    inline CommandLine::Completion onOff ()
    {
        return {{"on", "off"}, {}};
    }

    /** --hrtf: a measured head. */
    inline CommandLine::Completion sofaFiles ()
    {
        return {{}, "sofa"};
    }

    inline CommandLine::Completion folders ()
    {
        return {{}, "dir"};
    }
} // namespace CompletionWords
