/*
 * Tests that AssetLibraryStore loads, saves and recovers the library file, comparing saved bytes
 * with a value-tree stream that TreeBytes builds by hand. Each test works under a fresh, not yet
 * created temporary root from the fixture. Loading a missing file creates the folder and an empty
 * library. Loading an unreadable file moves it aside under a sibling name ending in ".damaged" and
 * writes an empty library in its place. A save that fails must leave the old file as it was and no
 * temporary file behind.
 */
#include "library/AssetLibraryStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
    /** The value-tree stream written out by hand from its published layout, independent of JUCE's writer. */
    struct TreeBytes
    {
        // Every builder method appends here and returns *this, so chained calls write the stream
        // in the order they are written.
        juce::MemoryOutputStream out;

        // A string is its UTF-8 bytes and a zero terminator, with no length before it; type names,
        // property names and text values all take this form.
        TreeBytes& string (const juce::String& s)
        {
            out.write (s.toRawUTF8 (), s.getNumBytesAsUTF8 ());
            out.writeByte (0);
            return *this;
        }

        /** Bytes as they are (not necessarily UTF-8), and a zero byte. */
        TreeBytes& raw (const char* bytes)
        {
            // strlen stops at the first zero byte, so the +1 also writes that terminator; nothing
            // checks the bytes, which is how the malformed texts below get into the stream.
            out.write (bytes, strlen (bytes) + 1);
            return *this;
        }

        // A packed integer: one byte giving how many bytes follow, then those bytes, least
        // significant first. With the default width the fewest bytes are used: 3 becomes 01 03,
        // 0x7fffffff becomes 04 ff ff ff 7f, and 0 is the single byte 00.
        TreeBytes& count (juce::uint32 n, int numBytes = -1)
        {
            // An explicit numBytes forces the width, which lets the cases below write 0xffffffff
            // as four bytes or a count that claims five.
            if (numBytes < 0)
                numBytes = n == 0 ? 0 : n < 0x100 ? 1 : n < 0x10000 ? 2 : n < 0x1000000 ? 3 : 4;
            out.writeByte ((char)numBytes);
            for (int i = 0; i < numBytes; ++i)
                out.writeByte ((char)((n >> (8 * i)) & 0xff));
            return *this;
        }

        // A property value is its size and then the value itself; for a string the size also
        // counts the marker byte 5 and the terminator. For example, "FuMa" is 4 + 2 = 6.
        TreeBytes& stringValue (const juce::String& s)
        {
            count ((juce::uint32)s.getNumBytesAsUTF8 () + 2);
            out.writeByte (5);
            return string (s);
        }

        // One child tree: type FileAsset, three properties each written as a name and a string
        // value, then a child count of zero. The property order matches the entry() helper below,
        // so saved entries compare byte for byte.
        TreeBytes& entry (const juce::String& path, const juce::String& name, const juce::String& format)
        {
            string ("FileAsset").count (3);
            string ("path").stringValue (path);
            string ("filename").stringValue (name);
            string ("format").stringValue (format);
            return count (0);
        }

        juce::MemoryBlock block () const { return out.getMemoryBlock (); }
    };

    // The block starts empty, so a file that cannot be read compares as no bytes at all.
    juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }

    // Properties are set in the order path, filename, format, without an undo manager; that is the
    // order TreeBytes::entry writes them.
    juce::ValueTree entry (const juce::String& path, const juce::String& name, const juce::String& format)
    {
        juce::ValueTree e (AssetLibraryStore::entryType);
        e.setProperty ("path", path, nullptr);
        e.setProperty ("filename", name, nullptr);
        e.setProperty ("format", format, nullptr);
        return e;
    }

    class AssetLibraryStoreTest : public ::testing::Test
    {
    protected:
        // The read-only flag is cleared recursively first, because a test may leave the folder
        // locked, and the recursive delete would then fail.
        void TearDown () override
        {
            root.setReadOnly (false, true);
            root.deleteRecursively ();
        }

        // createTempFile only names a unique path; the root and everything under it exist only
        // once a test or the store creates them.
        juce::File root = juce::File::createTempFile ("velorane-library");
        juce::File folder = root.getChildFile ("Trevant Velorane");
        // The recovery checks below look for the sibling "Assets.db.damaged", so this is the file
        // those names derive from.
        juce::File db = AssetLibraryStore::libraryFileIn (folder.getFullPathName ());
    };
} // namespace

TEST_F (AssetLibraryStoreTest, FirstStartCreatesTheFolderAndAnEmptyLibrary)
{
    ASSERT_FALSE (folder.exists ());
    // Loading must create the missing folder and the file itself, not just return an empty tree.
    const auto library = AssetLibraryStore::load (db);

    EXPECT_TRUE (library.hasType ("AssetLibrary"));
    EXPECT_EQ (library.getNumChildren (), 0);
    ASSERT_TRUE (db.existsAsFile ());
    // The type name, then one 00 byte for zero properties and one 00 byte for zero children.
    const auto expected = TreeBytes ().string ("AssetLibrary").count (0).count (0).block ();
    EXPECT_EQ (bytesOf (db), expected);
    EXPECT_EQ (expected.getSize (), 15u); // "AssetLibrary", its zero byte, no properties, no children
    // Only the database is in the new folder, so nothing the store wrote along the way is left
    // over.
    EXPECT_EQ (
        folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size (),
        1)
        << "no temporary file is left behind";
}

TEST_F (AssetLibraryStoreTest, SavedEntriesHaveTheStreamLayoutAndReadBackInOrder)
{
    auto library = AssetLibraryStore::makeEmptyLibrary ();
    // The same entry appears twice: the store keeps duplicates, in the order they were appended.
    library.appendChild (entry ("/rec/a.b.wav", "a.b", "Ambisonics A"), nullptr);
    // A path and name of multi-byte UTF-8 check that text is written as raw UTF-8 and reads back
    // unchanged.
    library.appendChild (entry (juce::CharPointer_UTF8 ("/rec/\xe9\x8c\xb2\xe9\x9f\xb3.wav"),
                                juce::CharPointer_UTF8 ("\xe9\x8c\xb2\xe9\x9f\xb3"), "FuMa"),
                         nullptr);
    library.appendChild (entry ("/rec/a.b.wav", "a.b", "Ambisonics A"), nullptr);
    ASSERT_TRUE (AssetLibraryStore::save (library, db));

    TreeBytes expected;
    // The root has no properties and three children, which follow in append order.
    expected.string ("AssetLibrary").count (0).count (3);
    expected.entry ("/rec/a.b.wav", "a.b", "Ambisonics A");
    expected.entry (juce::CharPointer_UTF8 ("/rec/\xe9\x8c\xb2\xe9\x9f\xb3.wav"),
                    juce::CharPointer_UTF8 ("\xe9\x8c\xb2\xe9\x9f\xb3"), "FuMa");
    expected.entry ("/rec/a.b.wav", "a.b", "Ambisonics A");
    EXPECT_EQ (bytesOf (db), expected.block ());

    const auto reread = AssetLibraryStore::load (db);
    EXPECT_TRUE (reread.isEquivalentTo (library));
    // A clean load moves nothing aside.
    EXPECT_FALSE (db.getSiblingFile (AssetLibraryStore::damagedFileName).exists ());
}

// A readable file whose root has another type is returned as it stands, with its children, rather
// than replaced by an empty library.
TEST_F (AssetLibraryStoreTest, ARootOfAnotherTypeIsKeptWithItsEntries)
{
    folder.createDirectory ();
    TreeBytes bytes;
    bytes.string ("OldLibrary").count (0).count (1).entry ("/x/y.wav", "y", "AmbiX");
    db.replaceWithData (bytes.block ().getData (), bytes.block ().getSize ());

    const auto library = AssetLibraryStore::load (db);
    EXPECT_TRUE (library.hasType ("OldLibrary"));
    ASSERT_EQ (library.getNumChildren (), 1);
    EXPECT_EQ (library.getChild (0)["path"].toString (), "/x/y.wav");
    EXPECT_EQ (bytesOf (db), bytes.block ()) << "a readable file is not rewritten by loading";
}

TEST_F (AssetLibraryStoreTest, AFileWithoutAReadableTreeIsKeptAsideAndTheLibraryStartsEmpty)
{
    const auto good = []
    {
        TreeBytes b;
        b.string ("AssetLibrary").count (0).count (2).entry ("/a.wav", "a", "FuMa").entry ("/b.wav", "b", "AmbiX");
        return b.block ();
    }();
    // The last 9 bytes are the second entry's whole format value (01 07 05 "AmbiX" 00) and its
    // child count 00, so the stream now ends just after the name "format".
    const auto truncated = juce::MemoryBlock (good.getData (), good.getSize () - 9);
    // The count claims 0x7fffffff children, but no bytes follow.
    const auto hugeChildCount = TreeBytes ().string ("AssetLibrary").count (0).count (0x7fffffff).block ();
    // The count is forced to four bytes ff ff ff ff, which the case calls a negative child count.
    const auto negativeChildCount = TreeBytes ().string ("AssetLibrary").count (0).count (0xffffffffu, 4).block ();
    const auto hugeBinaryValue = []
    {
        TreeBytes b;
        // One property whose value size claims 0x7ffffff0 bytes; only the marker 8 and a zero
        // child count follow.
        b.string ("AssetLibrary").count (1).string ("blob").count (0x7ffffff0);
        b.out.writeByte (8);
        b.count (0);
        return b.block ();
    }();
    const auto hugeArray = []
    {
        TreeBytes b;
        // The value size of 2 is followed by marker 7 and an element count of 0x7fffffff that no
        // data backs.
        b.string ("AssetLibrary").count (1).string ("list").count (2);
        b.out.writeByte (7);
        b.count (0x7fffffff).count (0);
        return b.block ();
    }();
    const auto deepNesting = []
    {
        TreeBytes b;
        b.string ("AssetLibrary").count (0).count (1);
        // Each level is type "n" with no properties and one child, so the stream opens 100000
        // nested trees and ends without finishing any of them.
        for (int i = 0; i < 100000; ++i)
            b.string ("n").count (0).count (1);
        return b.block ();
    }();
    // A root type of no characters.
    const auto emptyType = TreeBytes ().string ("").count (0).count (0).block ();
    // Texts that are not UTF-8 would save back as something else, which the next start could not read.
    const auto invalidUtf8Type = TreeBytes ().raw ("Asset\xc1\xc1Library").count (0).count (0).block ();
    const auto surrogateInPath = []
    {
        TreeBytes b;
        b.string ("AssetLibrary").count (0).count (1).string ("FileAsset").count (1).string ("path");
        b.count (10).out.writeByte (5); // marker, 8 bytes, zero
        b.raw ("/\xed\xa0\x80.wav");
        b.count (0);
        return b.block ();
    }();
    const auto emptyBinaryValue = []
    {
        TreeBytes b;
        // A value size of 1 covers only the marker 8, leaving the binary value with no length or
        // data.
        b.string ("AssetLibrary").count (1).string ("blob").count (1);
        b.out.writeByte (8);
        return b.count (0).block ();
    }();
    // The framework's reader has no case of its own for an undefined value: it skips the bytes the value
    // claims, and reads the child count only after them.
    const auto undefinedValueHidingAHugeChildCount = []
    {
        TreeBytes b;
        // A value size of 9 covers marker 9 and eight zero bytes, all of which are skipped, so the
        // next thing read is the huge child count.
        b.string ("AssetLibrary").count (1).string ("u").count (9);
        b.out.writeByte (9);
        for (int i = 0; i < 8; ++i)
            b.out.writeByte (0);
        return b.count (0x7fffffff).block ();
    }();
    // The byte 05 is followed by five zero bytes, which is wider than a 32-bit count.
    const auto oversizedCountByte = TreeBytes ().string ("AssetLibrary").count (0, 5).block ();

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        {"empty file", {}},
        {"cut inside the second entry", truncated},
        {"child count beyond the data", hugeChildCount},
        {"negative child count", negativeChildCount},
        {"binary value longer than the file", hugeBinaryValue},
        {"array count beyond the data", hugeArray},
        {"nesting 100000 levels deep", deepNesting},
        {"empty root type", emptyType},
        {"count of five bytes", oversizedCountByte},
        {"binary value of no bytes", emptyBinaryValue},
        {"undefined value skipping to a huge child count", undefinedValueHidingAHugeChildCount},
        {"type that is not UTF-8", invalidUtf8Type},
        {"path with a UTF-16 surrogate", surrogateInPath},
        {"text", juce::MemoryBlock ("not a library\n", 14)},
    };

    // The folder is rebuilt for each case, so the aside file left by one case never stands in for
    // the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively ();
        folder.createDirectory ();
        db.replaceWithData (c.bytes.getData (), c.bytes.getSize ());
        // An empty block does not leave an empty file behind, so create() makes one for the "empty
        // file" case.
        if (c.bytes.isEmpty ())
            db.create ();

        const auto library = AssetLibraryStore::load (db);

        EXPECT_TRUE (library.hasType ("AssetLibrary"));
        EXPECT_EQ (library.getNumChildren (), 0);
        // For every case the damaged bytes survive unchanged under the sibling name, and the
        // database is rewritten as exactly the empty library.
        const auto aside = db.getSiblingFile ("Assets.db.damaged");
        ASSERT_TRUE (aside.existsAsFile ());
        EXPECT_EQ (bytesOf (aside), c.bytes) << "the damaged file is kept unchanged";
        EXPECT_EQ (bytesOf (db), TreeBytes ().string ("AssetLibrary").count (0).count (0).block ());
    }
}

TEST_F (AssetLibraryStoreTest, AFolderNamedLikeTheFileAndEarlierDamagedFilesAreAllKept)
{
    // A directory holding a file sits where the database belongs; loading moves the whole
    // directory aside under the damaged name.
    db.createDirectory ();
    db.getChildFile ("inside.txt").replaceWithText ("kept");
    auto library = AssetLibraryStore::load (db);
    EXPECT_EQ (library.getNumChildren (), 0);
    EXPECT_EQ (folder.getChildFile ("Assets.db.damaged/inside.txt").loadFileAsString (), "kept");
    ASSERT_TRUE (db.existsAsFile ());

    // A second damaged file does not replace the first one kept aside.
    db.replaceWithText ("garbage");
    library = AssetLibraryStore::load (db);
    EXPECT_TRUE (library.hasType ("AssetLibrary"));
    EXPECT_EQ (folder.getChildFile ("Assets.db.damaged/inside.txt").loadFileAsString (), "kept");
    // findFiles skips the directory kept first, so the single match is the second damaged file,
    // kept under a name of its own that still fits the pattern.
    const auto kept =
        folder.findChildFiles (juce::File::findFiles, false, "Assets.db*.damaged*", juce::File::FollowSymlinks::no);
    ASSERT_EQ (kept.size (), 1);
    EXPECT_EQ (kept[0].loadFileAsString (), "garbage");
}

TEST_F (AssetLibraryStoreTest, SavingCreatesAMissingFolderAndRefusesAFolderInTheFilesPlace)
{
    auto library = AssetLibraryStore::makeEmptyLibrary ();
    library.appendChild (entry ("/a.wav", "a", "FuMa"), nullptr);

    // Two missing folder levels: save creates them.
    const auto moved = AssetLibraryStore::libraryFileIn (root.getChildFile ("gone/deeper").getFullPathName ());
    ASSERT_TRUE (AssetLibraryStore::save (library, moved));
    EXPECT_TRUE (AssetLibraryStore::load (moved).isEquivalentTo (library));

    // A directory in the file's place makes save return false, and what is inside it is left
    // alone.
    db.createDirectory ();
    db.getChildFile ("x").replaceWithText ("x");
    EXPECT_FALSE (AssetLibraryStore::save (library, db));
    EXPECT_TRUE (db.getChildFile ("x").existsAsFile ());

    // An empty folder name and a relative one both make save return false.
    EXPECT_FALSE (AssetLibraryStore::save (library, AssetLibraryStore::libraryFileIn ("")));
    EXPECT_FALSE (AssetLibraryStore::save (library, AssetLibraryStore::libraryFileIn ("relative/folder")));
}

TEST_F (AssetLibraryStoreTest, ASaveThatFailsLeavesTheOldFileIntact)
{
    auto before = AssetLibraryStore::makeEmptyLibrary ();
    before.appendChild (entry ("/old.wav", "old", "FuMa"), nullptr);
    ASSERT_TRUE (AssetLibraryStore::save (before, db));
    const auto oldBytes = bytesOf (db);

    auto after = before.createCopy ();
    // Fifty extra entries make the new stream far larger than the old file plus 100 bytes, so
    // writing it must cross the limit set below.
    for (int i = 0; i < 50; ++i)
        after.appendChild (entry ("/new" + juce::String (i) + ".wav", "new", "AmbiX"), nullptr);

    // A full disk: writes past a size limit fail (this works for every user, root included).
    {
        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing
        // the test process.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit old{};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        // The limit lets a file the size of the old one be written, but not the new stream.
        small.rlim_cur = (rlim_t)oldBytes.getSize () + 100;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
        const bool saved = AssetLibraryStore::save (after, db);
        // The limit and the handler are restored before the checks, so nothing after this block is
        // held to the small size.
        setrlimit (RLIMIT_FSIZE, &old);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_FALSE (saved);
        // The old file is unchanged, so the failed save never wrote over it in place.
        EXPECT_EQ (bytesOf (db), oldBytes);
    }

    // A read-only folder (root may write there anyway).
    if (geteuid () != 0)
    {
        // Only the folder is made read-only, not the file, so a save that writes new files in the
        // folder fails.
        folder.setReadOnly (true, false);
        EXPECT_FALSE (AssetLibraryStore::save (after, db));
        folder.setReadOnly (false, false);
        EXPECT_EQ (bytesOf (db), oldBytes);
    }

    // The recursive search finds only the database, so neither failed save left a temporary file.
    EXPECT_EQ (
        folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).size (),
        1)
        << "the failed saves left no temporary file";
}
