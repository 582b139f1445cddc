#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reading and writing the library file "Assets.db": one "AssetLibrary" tree of "FileAsset" entries in JUCE's
    binary value-tree stream (juce::ValueTree::writeToStream, uncompressed, no header).

    The file is never lost: a save writes a complete temporary file beside it and only then replaces it, and a
    file that holds no readable tree is kept aside as "Assets.db.damaged" before an empty library takes its place.
    GUI-free; message thread only (nothing here is shared with other threads). */
class AssetLibraryStore final
{
public:
    AssetLibraryStore () = delete;

    static constexpr const char* fileName = "Assets.db";
    static constexpr const char* damagedFileName = "Assets.db.damaged";
    static constexpr const char* rootType = "AssetLibrary";
    static constexpr const char* entryType = "FileAsset";

    /** Files larger than this are not read (a library of 10,000 entries takes about 2 MB). */
    static constexpr juce::int64 maxFileBytes = 256 * 1024 * 1024;
    /** Deepest nesting of trees and arrays accepted (the library itself nests two levels). */
    static constexpr int maxNesting = 32;

    /** A fresh library root without entries. */
    static juce::ValueTree makeEmptyLibrary ();

    /** "Assets.db" in folderPath; an invalid juce::File when folderPath is empty or not absolute (the library
        then lives in memory only). */
    static juce::File libraryFileIn (const juce::String& folderPath);

    /** The tree held by the bytes, or an invalid tree unless they hold one complete, well-formed tree with a
        non-empty type. Time, memory and stack stay proportional to size whatever the bytes are. */
    static juce::ValueTree parse (const void* data, size_t size);

    /** Reads the library at file. A missing file is created holding an empty library (folders included); a file
        (or folder) of that name without a readable tree is renamed aside (see damagedFileName; a numbered name
        when that exists) and an empty library is written in its place. Never returns an invalid tree. */
    static juce::ValueTree load (const juce::File& file);

    /** Writes library to file: the folder is created when missing, the tree goes to a temporary file in the same
        folder, which is flushed to disk and then moved over file. On any failure the old file stays as it was.
        Returns false when nothing was replaced (also for an invalid file). */
    static bool save (const juce::ValueTree& library, const juce::File& file);

private:
    static bool keepDamagedFileAside (const juce::File& file);
};
