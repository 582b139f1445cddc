#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The collection of drawn images, in the order they were made. Each image is ARGB, cleared to transparent when
    added; painters draw into the returned image (juce::Image shares its pixels between copies).
    Not thread-safe. */
class ArtworkSet final
{
public:
    ArtworkSet () = default;

    /** Adds an empty image called `name` (the file name without ".png"). `doubleResolution` marks art that the
        program draws at half its pixel size; the contact sheet then shows it at that size too. */
    juce::Image add (const juce::String& name, int width, int height, bool doubleResolution);

    /** Writes every image as <name>.png into `folder` (created if missing). Returns false on the first failure. */
    bool writeAll (const juce::File& folder) const;

    /** All images on the panel colour with their names and sizes, 2x art also at half size. */
    juce::Image makeContactSheet () const;

    /** The image called `name`, or an invalid image. */
    juce::Image find (const juce::String& name) const;

    int size () const { return (int)entries.size (); }

private:
    struct Entry
    {
        juce::String name;
        juce::Image image;
        bool doubleResolution = false;
    };

    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtworkSet)
};
