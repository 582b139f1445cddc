#pragma once

#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "media/VLFileDelegate.h"
#include "media/VLFileInfo.h"
#include "player/OutputMode.h"

#include <atomic>

/** The per-chunk processing of live playback: the file's four ambisonic channels are brought to FuMa
    (A-format with the file's microphone position, or AmbiX), the correction filter runs when on, the rotation
    is applied (not in custom stereo, whose decoder uses its own microphone directions), the focus (when on,
    AmbiProcessor::focus) lifts its direction, and the output mode's decoder writes 2 or 6 interleaved channels.

    The output mode is an atomic int (OutputMode values) set from any thread; a change takes effect at the
    next chunk. decodeBlock runs on the audio thread: it never locks, allocates or logs. It works on one
    AmbiProcessor (by default the process-wide one, shared with the offline renders), so only one thread may
    decode with it at a time (see audioOutputEnabled). */
class DecodeChain final : public VLFileDelegate
{
public:
    explicit DecodeChain (AmbiProcessor& processorToUse = AmbiDsp::shared ()) : processor (processorToUse) {}

    void setOutputMode (OutputMode mode) noexcept { outputMode = static_cast<int> (mode); }
    OutputMode getOutputMode () const noexcept { return toOutputMode (outputMode); }

    /** input: numFrames (<= 64) frames of 4 floats in the file's convention; output: 6-float frames.
        Returns 2 or 6 (channels written), or 0 for a format that is not ambisonic. */
    int decodeBlock (VLFile& file, const float* input, float* output, bool correctionFilterOn, int numFrames) override;

    /** The same chain for a given format, microphone position and mode: what a delegate with its own idea
        of the current mode (the main component's nav bar) calls. */
    static int process (AmbiProcessor& processor, FileFormat format, MicPosition micPosition, OutputMode mode,
                        const float* input, float* output, bool correctionFilterOn, int numFrames) noexcept;

private:
    AmbiProcessor& processor;
    std::atomic<int> outputMode{static_cast<int> (OutputMode::Stereo)};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecodeChain)
};
