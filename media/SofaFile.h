#pragma once

#include "dsp/HrtfSet.h"

#include <juce_core/juce_core.h>

#include <memory>

/** A measured head-related impulse response set in a SOFA file (AES69, netCDF-4), turned into the binaural
    decoder's filters.

    Thread-safety: every function may run on any thread except the audio thread (they read the disk, allocate
    and take up to some hundreds of milliseconds). */
class SofaFile final
{
public:
    /** Reads the file and designs its binaural filters. On failure returns nullptr and sets `error` to a
        message for the user (translated with juce::translate, naming the file). */
    static std::shared_ptr<const HrtfSet> loadHrtfSet (const juce::File& file, juce::String& error);

    /** Reads only the file's facts (no design). On failure, a message as loadHrtfSet's. */
    static juce::Result readFacts (const juce::File& file, HrtfSet::Facts& facts);

private:
    SofaFile () = delete;
};
