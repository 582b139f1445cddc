#pragma once

#include <atomic>

class VLFile;

/** Turns one chunk of a file's four ambisonic channels into the selected output.
    Implemented by the main component (and by the command line's player); reached by media files
    only through activeFileDelegate. Called on the audio thread: must not lock or allocate. */
class VLFileDelegate
{
public:
    virtual ~VLFileDelegate () = default;

    /** input: numFrames (<= 64) frames of 4 interleaved floats in the file's own convention.
        output: 64 frames of 6 interleaved floats.
        Returns the number of output channels written (2 or 6), or 0 when nothing was written. */
    virtual int decodeBlock (VLFile& file, const float* input, float* output, bool correctionFilterOn,
                             int numFrames) = 0;
};

/** The process-wide delegate; null when none is installed. */
extern std::atomic<VLFileDelegate*> activeFileDelegate;

/** False while an offline render uses the shared signal-processing state: live output is silent then. */
extern std::atomic<bool> audioOutputEnabled;
