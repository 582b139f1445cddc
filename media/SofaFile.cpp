#include "media/SofaFile.h"

// Placeholder until the reader lands: every file is refused.
std::shared_ptr<const HrtfSet> SofaFile::loadHrtfSet (const juce::File& file, juce::String& error)
{
    error = juce::translate ("The file \"<file>\" could not be read as a SOFA file.")
                .replace ("<file>", file.getFileName ());
    return nullptr;
}

juce::Result SofaFile::readFacts (const juce::File& file, HrtfSet::Facts&)
{
    return juce::Result::fail (juce::translate ("The file \"<file>\" could not be read as a SOFA file.")
                                   .replace ("<file>", file.getFileName ()));
}
