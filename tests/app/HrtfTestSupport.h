#pragma once

#include "app/HrtfChoice.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

/** Measured heads for the tests of the head choice, made in memory instead of designed from a SOFA file. */
namespace hrtftest
{
    /** A set whose every filter is a single tap of 0.5, at 48 kHz, named `name`. */
    inline std::shared_ptr<const HrtfSet> memorySet (const juce::String& name, const juce::File& source = {})
    {
        HrtfSet::Facts facts;
        facts.name = name;
        facts.sourcePath = source.getFullPathName ();
        facts.directions = 1;
        facts.receivers = 2;
        facts.sampleRate = 48000.0;
        facts.filterLength = 1;
        BinauralFilters filters;
        filters.rate = 48000.0;
        for (auto& f : filters.left)
            f = {0.5f};
        return std::make_shared<const HrtfSet> (facts, filters);
    }

    /** Files for the choices in a temporary folder: a "head" file holds the word head, anything else is refused. */
    struct Files
    {
        juce::File folder = juce::File::createTempFile ("velorane-hrtf");
        Files () { folder.createDirectory (); }
        ~Files () { folder.deleteRecursively (); }

        juce::File head (const juce::String& name) const
        {
            auto f = folder.getChildFile (name + ".sofa");
            f.replaceWithText ("head");
            return f;
        }
        juce::File refused (const juce::String& name) const
        {
            auto f = folder.getChildFile (name + ".sofa");
            f.replaceWithText ("not a head");
            return f;
        }
        juce::File missing (const juce::String& name) const { return folder.getChildFile (name + ".sofa"); }
    };

    /** Reads the "head" files into memory sets named after the file and refuses others with "refused <file name>";
        counts its calls, and those made on the message thread (there should be none). */
    struct MemoryLoader
    {
        std::atomic<int> loads{0}, loadsOnTheMessageThread{0};

        HrtfChoice::Loader loader ()
        {
            return [this] (const juce::File& file, juce::String& error) -> std::shared_ptr<const HrtfSet>
            {
                ++loads;
                if (juce::MessageManager::getInstance ()->isThisTheMessageThread ())
                    ++loadsOnTheMessageThread;
                if (file.loadFileAsString () == "head")
                    return memorySet (file.getFileNameWithoutExtension (), file);
                error = "refused " + file.getFileName ();
                return nullptr;
            };
        }
    };
} // namespace hrtftest
