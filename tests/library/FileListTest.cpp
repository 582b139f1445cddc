/*
 * Drives AmbiFileBrowserComponent through its public calls and checks both its in-memory library
 * tree and the Assets.db that AssetLibraryStore reads back from the library folder. Each test gets
 * LibraryFixture's temporary settings and folder and writes real WAV files through recording().
 * LibraryWriteWatch counts how often the kernel sees Assets.db written, so that batch operations
 * such as drops can be held to a single save. Effects that travel through the message loop are
 * checked only after flushMessages. The pixel cases assume a 32-pixel header above 28-pixel rows
 * in the 280 x 512 list that makeList builds.
 */
#include "library/AmbiFileBrowserComponent.h"
#include "library/AssetLibraryStore.h"
#include "tests/library/LibraryTestSupport.h"
#include "tests/look/LookTestSupport.h"

#include <sys/inotify.h>
#include <unistd.h>

using namespace librarytest;

namespace
{
    /** Counts how often "Assets.db" in a folder is replaced or written, as the kernel reports it. */
    class LibraryWriteWatch final
    {
    public:
        explicit LibraryWriteWatch (const juce::File& folder)
        {
            // Non-blocking, so count() gets a failing read instead of waiting once no event is
            // queued; a failed init leaves fd at -1, which isWatching reports.
            fd = inotify_init1 (IN_NONBLOCK);
            // IN_MOVED_TO sees a file renamed over Assets.db and IN_CLOSE_WRITE one written in
            // place, so either way of saving is counted; events for other names are filtered out
            // in count().
            watch = inotify_add_watch (fd, folder.getFullPathName ().toRawUTF8 (), IN_MOVED_TO | IN_CLOSE_WRITE);
        }
        ~LibraryWriteWatch () { close (fd); }

        // Both calls must have succeeded; inotify_add_watch fails on a folder that does not exist
        // when the watch is built.
        bool isWatching () const { return fd >= 0 && watch >= 0; }

        // Drains every queued event into a running total, so each call returns the count since
        // construction rather than since the previous call.
        int count ()
        {
            // Aligned for inotify_event so the casts below read valid headers; the outer loop
            // repeats the read until the queue is empty, however many events there are.
            alignas (inotify_event) char buffer[8192];
            for (;;)
            {
                const auto n = read (fd, buffer, sizeof (buffer));
                // With IN_NONBLOCK an empty queue makes read fail instead of block, which ends the
                // drain and returns the total.
                if (n <= 0)
                    return writes;
                for (char* p = buffer; p < buffer + n;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*> (p);
                    // A zero len means the event carries no name; otherwise the name is
                    // NUL-terminated inside its len bytes, so it converts directly.
                    if (event->len > 0 && juce::String (event->name) == "Assets.db")
                        ++writes;
                    // Each record is the fixed header followed by len bytes of padded name, so
                    // this steps to the next record in the buffer.
                    p += sizeof (inotify_event) + event->len;
                }
            }
        }

    private:
        // writes survives between count() calls, which is what makes the totals cumulative.
        int fd = -1, watch = -1, writes = 0;
    };

    // Keeps child order, so comparing the result checks the row order as well as the names.
    juce::StringArray names (const juce::ValueTree& library)
    {
        juce::StringArray result;
        for (const auto& entry : library)
            result.add (entry["filename"].toString ());
        return result;
    }

    // Reads the file back from disk, so the check sees what was actually saved rather than the
    // component's in-memory tree.
    juce::StringArray storedNames (const juce::File& folder)
    {
        return names (AssetLibraryStore::load (folder.getChildFile ("Assets.db")));
    }

    class FileList : public LibraryFixture
    {
    protected:
        std::unique_ptr<AmbiFileBrowserComponent> makeList ()
        {
            auto list = std::make_unique<AmbiFileBrowserComponent> ();
            // The fixed size sets the geometry from which the tests' pointer positions and
            // insertion indices are computed.
            list->setBounds (0, 0, 280, 512);
            return list;
        }

        /** A list with rows named r0, r1, ... (all the same recording). */
        std::unique_ptr<AmbiFileBrowserComponent> makeListWithRows (int n)
        {
            auto list = makeList ();
            // The /rec paths are never created on disk; each row is given its path, display name
            // and format directly.
            for (int i = 0; i < n; ++i)
                list->addFileAsset ("/rec/r" + juce::String (i) + ".wav", "r" + juce::String (i), "FuMa");
            // Saving and refreshing here means the rows exist before a test selects or drags them,
            // and a watch started afterwards counts only the test's own saves.
            list->saveLibrary ();
            list->getListBox ().updateContent ();
            return list;
        }
    };
} // namespace

// The rates 44100, 48000 and 96000 are admitted exactly, while 47999 shows that a near miss is
// refused; text in a .wav file, a directory named .wav and a missing path are refused too.
TEST_F (FileList, AdmitsReadableRecordingsAtExactly44k1_48kAnd96kOnly)
{
    const auto notWav = root.getChildFile ("text.wav");
    notWav.replaceWithText ("this is not a recording");
    const auto folderNamedWav = root.getChildFile ("takes.wav");
    folderNamedWav.createDirectory ();

    const struct
    {
        juce::File file;
        bool admitted;
        const char* format;
    } cases[] = {
        {recording ("a44.wav", 44100.0, 4, "Rec Mode=Ambisonics A;"), true, "Ambisonics A"},
        {recording ("b48.wav", 48000.0, 4, "Rec Mode=AmbiX;"), true, "AmbiX"},
        {recording ("c96.wav", 96000.0, 4, "Rec Mode=FuMa;"), true, "FuMa"},
        {recording ("stereo.wav", 48000.0, 2, "Rec Mode=Binaural;"), true, "Binaural"},
        {recording ("d22.wav", 22050.0), false, ""},
        {recording ("e88.wav", 88200.0), false, ""},
        {recording ("f192.wav", 192000.0), false, ""},
        {recording ("g47999.wav", 47999.0), false, ""},
        {notWav, false, ""},
        {folderNamedWav, false, ""},
        {root.getChildFile ("missing.wav"), false, ""},
    };

    auto list = makeList ();
    int expectedRows = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName ());
        // A refused file must add no row, which the running expectedRows count catches at the next
        // admitted file.
        EXPECT_EQ (list->addFile (c.file), c.admitted);
        if (!c.admitted)
            continue;
        ++expectedRows;
        ASSERT_EQ (list->getNumRows (), expectedRows);
        // Admitted files are appended, so the newest entry is the last child.
        const auto entry = list->getLibrary ().getChild (expectedRows - 1);
        EXPECT_EQ (entry["path"].toString (), c.file.getFullPathName ());
        EXPECT_EQ (entry["format"].toString (), c.format);
        EXPECT_EQ (list->getListBox ().getLastRowSelected (), expectedRows - 1) << "the added row is selected";
        EXPECT_EQ (list->getSelectedFilePath (), c.file.getFullPathName ());
    }
    // Only the four admitted names reach Assets.db, in order of addition and without the .wav
    // extension.
    EXPECT_EQ (storedNames (libraryFolder), juce::StringArray ("a44", "b48", "c96", "stereo"));
}

// take.one.wav is stored as take.one, so only the text after the last dot is dropped; adding the
// same file twice is not deduplicated.
TEST_F (FileList, StoresTheNameUpToTheLastDotAndAddsTheSameFileTwice)
{
    const auto twoDots = recording ("take.one.wav", 48000.0);
    auto list = makeList ();
    ASSERT_TRUE (list->addFile (twoDots));
    ASSERT_TRUE (list->addFile (twoDots));

    const auto stored = AssetLibraryStore::load (libraryFolder.getChildFile ("Assets.db"));
    ASSERT_EQ (stored.getNumChildren (), 2);
    for (const auto& entry : stored)
    {
        EXPECT_EQ (entry["filename"].toString (), "take.one");
        EXPECT_EQ (entry["path"].toString (), twoDots.getFullPathName ());
    }
    // isEquivalentTo compares every property, so the two entries carry nothing, such as an id,
    // that tells them apart.
    EXPECT_TRUE (stored.getChild (0).isEquivalentTo (stored.getChild (1)));
}

// The first list is destroyed at the end of its block, so the second list must read the two
// entries from disk when it is constructed.
TEST_F (FileList, AfterTheLibraryFolderChangesTheNextSaveWritesEveryEntryThere)
{
    {
        auto list = makeList ();
        ASSERT_TRUE (list->addFile (recording ("old1.wav", 48000.0)));
        ASSERT_TRUE (list->addFile (recording ("old2.wav", 48000.0)));
    }
    const auto oldBytes = libraryBytes ();

    auto list = makeList ();
    ASSERT_EQ (list->getNumRows (), 2) << "the library is read at construction";
    const auto newFolder = root.getChildFile ("Moved/Library");
    // The folder changes after construction, and the next save writes all three entries there,
    // including the two read from the old folder.
    setLibraryFolder (newFolder);
    ASSERT_TRUE (list->addFile (recording ("new.wav", 96000.0)));

    EXPECT_EQ (storedNames (newFolder), juce::StringArray ("old1", "old2", "new"));
    // libraryBytes still reads the fixture's original libraryFolder, so this compares the old file
    // before and after.
    EXPECT_EQ (libraryBytes (), oldBytes) << "the old folder's file is left as it was";
}

// Three dropped paths with an unsupported 32000 Hz file in the middle.
TEST_F (FileList, ADropWithABadFileInTheMiddleAddsTheOthersWithOneSave)
{
    auto list = makeList ();
    // Started after the list exists, so nothing written during construction is counted.
    LibraryWriteWatch watch (libraryFolder);
    ASSERT_TRUE (watch.isWatching ());
    ChangeCounter changes (*list);

    const auto first = recording ("first.wav", 48000.0);
    const auto bad = recording ("bad.wav", 32000.0);
    const auto third = recording ("third.wav", 44100.0, 4, "Rec Mode=Ambisonics A;");
    const juce::StringArray paths{first.getFullPathName (), bad.getFullPathName (), third.getFullPathName ()};

    ASSERT_TRUE (list->isInterestedInFileDrag (paths));
    // Entering turns on the drag outline, which the drop must turn off again.
    list->fileDragEnter (paths, 10, 10);
    EXPECT_TRUE (list->isShowingFileDragOutline ());
    list->filesDropped (paths, 10, 10);
    flushMessages ();

    EXPECT_EQ (watch.count (), 1) << "one save for the whole drop";
    EXPECT_EQ (names (list->getLibrary ()), juce::StringArray ("first", "third"));
    EXPECT_EQ (storedNames (libraryFolder), juce::StringArray ("first", "third"));
    EXPECT_EQ (list->getListBox ().getLastRowSelected (), 1);
    // third.wav, the last admitted file, is A-format and becomes the selection, which is why the
    // convert button shows.
    EXPECT_TRUE (list->getConvertButton ().isVisible ()) << "the selected row is an A-format file";
    EXPECT_FALSE (list->isShowingFileDragOutline ());
    EXPECT_GE (changes.messages, 1);

    // Nothing admitted: no save at all.
    list->filesDropped ({bad.getFullPathName (), root.getChildFile ("folder.wav").getFullPathName ()}, 10, 10);
    // Still 1, because count() is cumulative and the drop with nothing admitted adds no write.
    EXPECT_EQ (watch.count (), 1);
}

// The /a paths do not exist, yet lists of .wav names in any letter case are accepted, so only the
// names decide; an empty list is accepted, and a bare name "wav" is not.
TEST_F (FileList, AcceptsADragOnlyWhenEveryFileIsNamedWav)
{
    auto list = makeList ();
    const struct
    {
        juce::StringArray paths;
        bool accepted;
    } cases[] = {
        {{}, true},
        {{"/a/x.wav", "/a/y.WAV", "/a/z.Wav"}, true},
        {{"/a/x.wav", "/a/notes.txt"}, false},
        {{"/a/folder", "/a/x.wav"}, false},
        {{"/a/x.wav.bak"}, false},
        {{"/a/wav"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (list->isInterestedInFileDrag (c.paths), c.accepted) << c.paths.joinIntoString (", ");
}

// Each case drops one of five rows at a pointer y and expects the nearest boundary: y 75 is list y
// 43, which is 15 from boundary 1 at 28 and 13 from boundary 2 at 56, so r0 lands before r2;
// dropping on a row's own place or the boundary just after it keeps the order.
TEST_F (FileList, ReorderingMovesTheDraggedRowToTheRowBoundaryNearestThePointer)
{
    // y is relative to the component; the rows start below the 32-pixel header, so boundary k lies at 32 + 28 k.
    const struct
    {
        int selected, y;
        const char* order;
    } cases[] = {
        {4, 5, "r4 r0 r1 r2 r3"},   // over the header: the top
        {4, 32, "r4 r0 r1 r2 r3"},  // list y 0: boundary 0
        {4, 45, "r4 r0 r1 r2 r3"},  // 13: still boundary 0
        {0, 32, "r0 r1 r2 r3 r4"},  // 0: before itself
        {0, 46, "r0 r1 r2 r3 r4"},  // 14: boundary 1, after itself
        {0, 75, "r1 r0 r2 r3 r4"},  // 43: boundary 2 (56)
        {0, 79, "r1 r0 r2 r3 r4"},  // 47: boundary 2
        {0, 500, "r1 r2 r3 r4 r0"}, // past the last row: the end
        {4, 107, "r0 r1 r2 r4 r3"}, // 75: boundary 3 (84)
        {4, 125, "r0 r1 r2 r4 r3"}, // 93: boundary 3
        {4, 130, "r0 r1 r2 r3 r4"}, // 98: boundary 4, its own place
        {2, 116, "r0 r1 r2 r3 r4"}, // 84: boundary 3, right after itself
        {2, 88, "r0 r1 r2 r3 r4"},  // 56: boundary 2, its own place
        {3, 60, "r0 r3 r1 r2 r4"},  // 28: boundary 1
        {3, 50, "r0 r3 r1 r2 r4"},  // 18: nearer boundary 1 than 0
        {3, 44, "r3 r0 r1 r2 r4"},  // 12: nearer boundary 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.selected) + " to y " + juce::String (c.y));
        // Each new list reads the library at construction, so deleting the folder starts every
        // case from an empty library instead of the previous case's rows.
        libraryFolder.deleteRecursively ();
        auto list = makeListWithRows (5);
        list->getListBox ().selectRow (c.selected);
        // Created after makeListWithRows has saved, so the folder exists and only the drop's write
        // is counted.
        LibraryWriteWatch watch (libraryFolder);

        // The source is the list box itself with the row-drag description; {40, y} is in component
        // coordinates, header included.
        const juce::DragAndDropTarget::SourceDetails details (AmbiFileBrowserComponent::rowDragDescription,
                                                              &list->getListBox (), {40, c.y});
        ASSERT_TRUE (list->isInterestedInDragSource (details));
        list->itemDragEnter (details);
        // As in a real drag, itemDragEnter comes before the drop; afterwards getDropInsertIndex
        // must be back at -1.
        list->itemDropped (details);

        const auto expected = juce::StringArray::fromTokens (c.order, false);
        EXPECT_EQ (names (list->getLibrary ()), expected);
        EXPECT_EQ (storedNames (libraryFolder), expected);
        EXPECT_EQ (watch.count (), 1) << "the library is written even when the order stays";
        EXPECT_EQ (list->getSelectedFilePath (), "/rec/r" + juce::String (c.selected) + ".wav")
            << "the moved row stays selected";
        EXPECT_EQ (list->getDropInsertIndex (), -1);
    }
}

// insertionIndexAt maps a component point to a row boundary including the scroll offset, and gives
// -1 for an x outside 0 to 279.
TEST_F (FileList, InsertionIndexFollowsScrollingAndIsNoneOutsideTheListsWidth)
{
    auto list = makeListWithRows (100);
    EXPECT_EQ (list->insertionIndexAt ({-1, 50}), -1);
    EXPECT_EQ (list->insertionIndexAt ({280, 50}), -1);
    EXPECT_EQ (list->insertionIndexAt ({279, 50}), 1);
    list->getListBox ().scrollToEnsureRowIsOnscreen (99);
    const auto scrolled = list->getListBox ().getViewport ()->getViewPositionY ();
    ASSERT_GT (scrolled, 0);
    // Pointer 50 px below the component's top is 18 px into the visible list.
    EXPECT_EQ (list->insertionIndexAt ({10, 50}), juce::jmin (100, (scrolled + 18 + 14) / 28));
    // A point far below every row lands on the end boundary, 100.
    EXPECT_EQ (list->insertionIndexAt ({10, 100000}), 100);
}

// The selection moves to the row before the removed one, or to the new first row when row 0 was
// removed; an emptied list selects nothing, so -1.
TEST_F (FileList, RemovalSelectsTheRowBeforeOrTheNewFirstRow)
{
    const struct
    {
        int rows, selected;
        const char* remaining;
        int selectedAfter;
    } cases[] = {
        {6, 0, "r1 r2 r3 r4 r5", 0},
        {6, 5, "r0 r1 r2 r3 r4", 4},
        {6, 3, "r0 r1 r2 r4 r5", 2},
        {1, 0, "", -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rows) + " rows, removing " + juce::String (c.selected));
        libraryFolder.deleteRecursively ();
        auto list = makeListWithRows (c.rows);
        list->getListBox ().selectRow (c.selected);
        // Flushing before the counter is attached lets the selection's own notifications pass, so
        // only those that follow the removal are counted.
        flushMessages ();
        ChangeCounter changes (*list);

        list->removeSelected ();
        flushMessages ();

        const auto expected = juce::StringArray::fromTokens (c.remaining, false);
        EXPECT_EQ (names (list->getLibrary ()), expected);
        EXPECT_EQ (storedNames (libraryFolder), expected);
        EXPECT_EQ (list->getListBox ().getLastRowSelected (), c.selectedAfter);
        EXPECT_GE (changes.messages, 1);
    }
}

// Unlike removeSelected, the Delete key keeps the same index selected and falls back to the new
// last row; the listener must hear exactly one change.
TEST_F (FileList, TheDeleteKeyRemovesTheSelectedRowAndSelectsTheNextOrTheNewLast)
{
    const struct
    {
        int rows, selected;
        const char* remaining;
        int selectedAfter;
    } cases[] = {
        {3, 1, "r0 r2", 1}, // the next row moves up into the selection
        {3, 0, "r1 r2", 0}, // the first row: the same
        {3, 2, "r0 r1", 1}, // the bottom row: the new last row
        {2, 1, "r0", 0},    // the bottom row of two
        {1, 0, "", -1},     // nothing left to select
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rows) + " rows, deleting " + juce::String (c.selected));
        libraryFolder.deleteRecursively ();
        auto list = makeListWithRows (c.rows);
        list->getListBox ().selectRow (c.selected);
        flushMessages ();
        ChangeCounter changes (*list);

        // keyPressed returns true only when the list box handled the key.
        EXPECT_TRUE (list->getListBox ().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
        flushMessages ();

        const auto expected = juce::StringArray::fromTokens (c.remaining, false);
        EXPECT_EQ (names (list->getLibrary ()), expected);
        EXPECT_EQ (storedNames (libraryFolder), expected);
        EXPECT_EQ (list->getListBox ().getLastRowSelected (), c.selectedAfter);
        EXPECT_EQ (changes.messages, 1) << "the listener hears once, after the selection is settled";
    }
}

namespace
{
    /** Stands in for the main component's file-info command. */
    struct FileInfoCommand final : juce::ApplicationCommandTarget
    {
        // Read by getCommandInfo each time the manager asks, so setting it later changes the menu
        // item's enabled state.
        bool active = true;
        // A null next target ends the command chain here.
        juce::ApplicationCommandTarget* getNextCommandTarget () override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& c) override
        {
            c.add (AmbiFileBrowserComponent::fileInfoCommandId);
        }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("File Info", "", "", 0);
            info.commandID = id;
            info.setActive (active);
        }
        // Does nothing; the test needs the command only to be registered and queried.
        bool perform (const InvocationInfo&) override { return true; }
    };
} // namespace

// Six rows differ only in format: the exact string Ambisonics A enables convert, and the
// lower-case variant does not, so the match is case-sensitive.
TEST_F (FileList, TheConvertItemAndButtonAreOfferedOnlyForAFormatEntries)
{
    FileInfoCommand command;
    // With the target registered and first in line, createRowMenu can ask the command manager
    // whether File Info is enabled.
    getCommandManager ()->registerAllCommandsForTarget (&command);
    getCommandManager ()->setFirstCommandTarget (&command);
    auto list = makeList ();
    for (const auto* format : {"FuMa", "AmbiX", "Ambisonics A", "Binaural", "Unknown", "ambisonics a"})
        list->addFileAsset ("/rec/x.wav", format, format);
    list->getListBox ().updateContent ();

    for (int row = 0; row < list->getNumRows (); ++row)
    {
        const auto format = list->getLibrary ().getChild (row)["format"].toString ();
        SCOPED_TRACE (format);
        list->getListBox ().selectRow (row);
        const bool isA = format == "Ambisonics A";
        EXPECT_EQ (list->getConvertButton ().isVisible (), isA);

        auto menu = list->createRowMenu ();
        std::map<int, bool> enabled;
        // Keys each item's enabled flag by id, so that presence and state are checked separately
        // below.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
            enabled[it.getItem ().itemID] = it.getItem ().isEnabled;
        ASSERT_EQ (enabled.count (AmbiFileBrowserComponent::removeItemId), 1u);
        ASSERT_EQ (enabled.count (AmbiFileBrowserComponent::fileInfoCommandId), 1u);
        ASSERT_EQ (enabled.count (AmbiFileBrowserComponent::convertItemId), 1u);
        EXPECT_TRUE (enabled[AmbiFileBrowserComponent::removeItemId]);
        EXPECT_EQ (enabled[AmbiFileBrowserComponent::convertItemId], isA);
        EXPECT_TRUE (enabled[AmbiFileBrowserComponent::fileInfoCommandId]);
    }

    // The command manager decides whether File Info is enabled.
    command.active = false;
    std::map<int, bool> enabled;
    auto menu = list->createRowMenu ();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
        enabled[it.getItem ().itemID] = it.getItem ().isEnabled;
    EXPECT_FALSE (enabled[AmbiFileBrowserComponent::fileInfoCommandId]);

    // The command is local to this test, so the shared manager must drop its pointer and commands
    // before the test ends.
    getCommandManager ()->setFirstCommandTarget (nullptr);
    getCommandManager ()->clearCommands ();
}

// one.wav is not A-format, so with row 0 selected after loading, convert must stay hidden.
TEST_F (FileList, AStartWithALibraryListsItsEntriesAndSelectsTheFirst)
{
    {
        auto list = makeList ();
        list->addFile (recording ("one.wav", 48000.0));
        list->addFile (recording ("two.wav", 96000.0, 4, "Rec Mode=Ambisonics A;"));
    }
    auto list = makeList ();
    EXPECT_EQ (list->getNumRows (), 2);
    EXPECT_EQ (list->getListBox ().getLastRowSelected (), 0);
    EXPECT_EQ (list->getSelectedFilePath (), root.getChildFile ("rec/one.wav").getFullPathName ());
    EXPECT_FALSE (list->getConvertButton ().isVisible ());

    // The selected row is filled with the accent colour, the others show the list's background.
    list->addFileAsset ("/rec/a very long recording name that cannot fit.wav",
                        "a very long recording name that cannot fit", "Ambisonics A");
    list->getListBox ().updateContent ();
    list->getListBox ().selectRow (2);
    const auto image = looktest::render (*list);
    // FileOutputStream appends to an existing file, so the position reset and truncate replace any
    // earlier artefact.
    juce::FileOutputStream out (looktest::artefactFolder ().getChildFile ("file-list.png"));
    out.setPosition (0);
    out.truncate ();
    juce::PNGImageFormat ().writeImageToStream (image, out);
    // Row 2 spans y 88 to 116 (32 + 2 * 28 onward); more than half of its 280 x 28 pixels must be
    // within 2 of the selection colour.
    EXPECT_GT (looktest::countNear (image, {0, 32 + 2 * 28, 280, 28}, juce::Colour (0xff5c7a91), 2), 280 * 28 / 2);
    // Row 0 starts at y 32 and is not selected, so it must mostly show the background colour.
    EXPECT_GT (looktest::countNear (image, {0, 32, 280, 28}, juce::Colour (0xff202428), 2), 280 * 28 / 2);
    EXPECT_TRUE (list->getConvertButton ().isVisible ());
}

// addFiles returns one message per refused path, in input order and starting with the path and ":
// ", and saves once for all admitted files.
TEST_F (FileList, FilesFromTheDesktopAddTheAdmittedOnesWithOneSaveAndNameEachRefusedOne)
{
    auto list = makeList ();
    LibraryWriteWatch watch (libraryFolder);
    ASSERT_TRUE (watch.isWatching ());

    const auto first = recording ("first.wav", 48000.0);
    const auto last = recording ("last.wav", 96000.0);
    const auto wrongRate = recording ("wrongrate.wav", 32000.0);
    const auto notWav = root.getChildFile ("notes.wav");
    ASSERT_TRUE (notWav.replaceWithText ("not a recording"));
    const auto missing = root.getChildFile ("missing.wav");
    const auto folder = root.getChildFile ("folder.wav");
    ASSERT_TRUE (folder.createDirectory ());

    // Each refused kind, between and after the admitted ones; a relative path is refused too (only absolute
    // paths come from the desktop).
    const juce::StringArray refused{wrongRate.getFullPathName (), notWav.getFullPathName (), missing.getFullPathName (),
                                    folder.getFullPathName (), "relative.wav"};
    // Refused paths come first, between the admitted ones and last, so the refusals' order is
    // checked against the input order.
    const auto refusals = list->addFiles ({refused[0], first.getFullPathName (), refused[1], refused[2],
                                           last.getFullPathName (), refused[3], refused[4]});
    flushMessages ();

    EXPECT_EQ (watch.count (), 1) << "one save for all the files";
    EXPECT_EQ (names (list->getLibrary ()), juce::StringArray ("first", "last"));
    EXPECT_EQ (storedNames (libraryFolder), juce::StringArray ("first", "last"));
    EXPECT_EQ (list->getSelectedFilePath (), last.getFullPathName ()) << "the last admitted file is selected";
    ASSERT_EQ (refusals.size (), refused.size ());
    for (int i = 0; i < refused.size (); ++i)
        EXPECT_TRUE (refusals[i].startsWith (refused[i] + ": ")) << refusals[i];

    // Nothing admitted: no save, the selection stays.
    EXPECT_EQ (list->addFiles ({missing.getFullPathName ()}).size (), 1);
    // A batch with nothing admitted writes nothing, so the cumulative total is unchanged.
    EXPECT_EQ (watch.count (), 1);
    EXPECT_EQ (list->getSelectedFilePath (), last.getFullPathName ());
}
