#include "library/AssetLibraryStore.h"

namespace
{
    // Well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF). Texts that are not
    // would read as something else than what a save writes back.
    bool isWellFormedUtf8 (const juce::uint8* p, const juce::uint8* end)
    {
        while (p < end)
        {
            const auto lead = *p++;
            if (lead < 0x80)
                continue;
            int extra = 0;
            juce::uint32 min = 0, cp = 0;
            if ((lead & 0xe0) == 0xc0)
                extra = 1, min = 0x80, cp = lead & 0x1fu;
            else if ((lead & 0xf0) == 0xe0)
                extra = 2, min = 0x800, cp = lead & 0x0fu;
            else if ((lead & 0xf8) == 0xf0)
                extra = 3, min = 0x10000, cp = lead & 0x07u;
            else
                return false;
            if (end - p < extra)
                return false;
            for (int i = 0; i < extra; ++i, ++p)
            {
                if ((*p & 0xc0) != 0x80)
                    return false;
                cp = (cp << 6) | (*p & 0x3fu);
            }
            if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                return false;
        }
        return true;
    }

    // Walks the bytes exactly as juce::ValueTree::readFromStream and juce::var::readFromStream consume them,
    // without building anything, and refuses what would make those readers allocate or recurse beyond the data:
    // a count larger than the bytes left, a truncated value, nesting deeper than the limit.
    class TreeBytesChecker
    {
    public:
        TreeBytesChecker (const juce::uint8* bytes, size_t size) : data (bytes), end (bytes + size) {}

        bool isOneTree ()
        {
            if (!readNonEmptyString ())
                return false;
            return readTreeBody (1);
        }

    private:
        size_t remaining () const { return (size_t)(end - data); }

        bool skip (size_t n)
        {
            if (n > remaining ())
                return false;
            data += n;
            return true;
        }

        // The stream's compressed int: a count byte (bit 7 = negative), then up to 4 little-endian bytes.
        bool readCompressedInt (int& value)
        {
            if (remaining () < 1)
                return false;
            const auto sizeByte = *data++;
            const int numBytes = sizeByte & 0x7f;
            if (numBytes > 4 || (size_t)numBytes > remaining ())
                return false;
            juce::uint32 magnitude = 0;
            for (int i = 0; i < numBytes; ++i)
                magnitude |= (juce::uint32)data[i] << (8 * i);
            data += numBytes;
            const auto num = (int)magnitude;
            value = (sizeByte & 0x80) != 0 ? -num : num;
            return true;
        }

        // A count that the data can hold: every counted item takes at least one byte.
        bool readCount (int& count) { return readCompressedInt (count) && count >= 0 && (size_t)count <= remaining (); }

        bool readString (bool& isEmpty)
        {
            const auto* terminator = std::find (data, end, juce::uint8 (0));
            if (terminator == end || !isWellFormedUtf8 (data, terminator))
                return false;
            isEmpty = terminator == data;
            data = terminator + 1;
            return true;
        }

        // The text up to its first zero byte (or all of it) must be UTF-8.
        bool readStringValue (size_t n)
        {
            if (n > remaining ())
                return false;
            const auto* textEnd = std::find (data, data + n, juce::uint8 (0));
            if (!isWellFormedUtf8 (data, textEnd))
                return false;
            data += n;
            return true;
        }

        bool readNonEmptyString ()
        {
            bool isEmpty = true;
            return readString (isEmpty) && !isEmpty;
        }

        bool readTreeBody (int depth)
        {
            if (depth > AssetLibraryStore::maxNesting)
                return false;

            int numProperties = 0;
            if (!readCount (numProperties))
                return false;
            for (int i = 0; i < numProperties; ++i)
                if (!readNonEmptyString () || !readValue (depth))
                    return false;

            int numChildren = 0;
            if (!readCount (numChildren))
                return false;
            for (int i = 0; i < numChildren; ++i)
                if (!readNonEmptyString () || !readTreeBody (depth + 1))
                    return false;
            return true;
        }

        bool readValue (int depth)
        {
            int numBytes = 0;
            if (!readCompressedInt (numBytes))
                return false;
            if (numBytes <= 0)
                return numBytes == 0;
            if (remaining () < 1)
                return false;
            const auto marker = *data++;
            switch (marker)
            {
                case 1:
                    return skip (4); // int
                case 6:
                    return skip (8); // int64
                case 4:
                    return skip (8); // double
                case 2:
                case 3:
                    return true; // true, false
                // Undefined (9) has no case of its own in the framework's reader: like any other marker it
                // skips the rest of the value's bytes.
                case 5:
                    return readStringValue ((size_t)numBytes - 1);
                case 8: // binary block; the framework cannot copy an empty one (a library never holds any)
                    return numBytes > 1 && skip ((size_t)numBytes - 1);
                case 7: // array
                {
                    if (depth + 1 > AssetLibraryStore::maxNesting)
                        return false;
                    int numElements = 0;
                    if (!readCount (numElements))
                        return false;
                    for (int i = 0; i < numElements; ++i)
                        if (!readValue (depth + 1))
                            return false;
                    return true;
                }
                default:
                    return skip ((size_t)numBytes - 1);
            }
        }

        const juce::uint8* data;
        const juce::uint8* const end;
    };
} // namespace

juce::ValueTree AssetLibraryStore::makeEmptyLibrary ()
{
    return juce::ValueTree (rootType);
}

juce::File AssetLibraryStore::libraryFileIn (const juce::String& folderPath)
{
    if (!juce::File::isAbsolutePath (folderPath))
        return {};
    return juce::File (folderPath).getChildFile (fileName);
}

juce::ValueTree AssetLibraryStore::parse (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    if (!TreeBytesChecker (static_cast<const juce::uint8*> (data), size).isOneTree ())
        return {};
    return juce::ValueTree::readFromData (data, size);
}

juce::ValueTree AssetLibraryStore::load (const juce::File& file)
{
    if (file == juce::File ())
        return makeEmptyLibrary ();

    if (file.existsAsFile () && file.getSize () <= maxFileBytes)
    {
        juce::MemoryBlock bytes;
        if (file.loadFileAsData (bytes))
        {
            auto tree = parse (bytes.getData (), bytes.getSize ());
            if (tree.isValid ())
                return tree;
        }
    }

    // Missing, or nothing readable there: start empty, but never write over what the user may still need.
    if (file.exists () && !keepDamagedFileAside (file))
        return makeEmptyLibrary ();

    auto library = makeEmptyLibrary ();
    save (library, file);
    return library;
}

bool AssetLibraryStore::keepDamagedFileAside (const juce::File& file)
{
    auto aside = file.getSiblingFile (damagedFileName);
    if (aside.exists ())
        aside = aside.getNonexistentSibling (false);
    return file.moveFileTo (aside);
}

bool AssetLibraryStore::save (const juce::ValueTree& library, const juce::File& file)
{
    if (file == juce::File () || file.isDirectory ())
        return false;
    if (!file.getParentDirectory ().createDirectory ())
        return false;

    juce::MemoryOutputStream bytes;
    library.writeToStream (bytes);

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile (), 16384);
        if (!out.openedOk ())
            return false;
        out.write (bytes.getData (), bytes.getDataSize ());
        out.flush (); // also syncs the data to the disk before the rename makes it the library
        if (out.getStatus ().failed ())
            return false;
    }
    // A write cut short by a full disk or a size limit reports no error through the stream: check the size.
    if (temporary.getFile ().getSize () != (juce::int64)bytes.getDataSize ())
        return false;
    return temporary.overwriteTargetFileWithTemporary ();
}
