// The binaural head chosen by the user: loaded off the message thread, stored, refused, restored at start.
#include "app/HrtfChoice.h"
#include "app/SettingsKeys.h"
#include "media/SofaFile.h"
#include "tests/app/HrtfTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace hrtftest;

namespace
{
    /** The framework's runtime, a processor and a settings set of the test's own, and a log of the notices. */
    class HrtfChoiceTest : public ::testing::Test
    {
    protected:
        // Declared first so the framework's message manager exists before the members below are
        // built and outlives them, because members are constructed in declaration order and
        // destroyed in reverse; settle pumps this manager's queue.
        juce::ScopedJuceInitialiser_GUI gui;
        AmbiProcessor processor;
        juce::PropertySet settings;
        Files files;
        // Each text passed to the two notice callbacks, in arrival order. The fixture outlives
        // every HrtfChoice in a test, so tests that loop over cases clear these lists themselves.
        juce::StringArray refusals, fallbacks;
        // Counts every load it performs and how many of them ran on the message thread; the tests
        // expect the second count to stay zero.
        MemoryLoader memory;

        // Each call builds fresh callbacks that capture this and append to the fixture's lists, so
        // the fixture must outlive any HrtfChoice that holds them.
        HrtfChoice::Notices notices ()
        {
            HrtfChoice::Notices n;
            n.showRefusal = [this] (const juce::String& m) { refusals.add (m); };
            n.showFallback = [this] (const juce::String& m) { fallbacks.add (m); };
            return n;
        }

        HrtfChoice::Loader memoryLoader () { return memory.loader (); }

        // Waits up to 10 s for the load to end, then flushes queued messages so that work still
        // pending on the message thread runs before the checks. It returns false on a timeout or a
        // failed flush.
        static bool settle (HrtfChoice& choice)
        {
            return MessagePump::pumpUntil ([&] { return !choice.isLoading (); }, 10000) &&
                   MessagePump::flushMessages ();
        }

        // Reads the processor's set rather than HrtfChoice's view, so the checks see what the
        // audio uses; null becomes the same text the tables below use for the built-in head.
        juce::String nameInUse () const
        {
            const auto set = processor.hrtfSet ();
            return set == nullptr ? "(built-in)" : set->facts ().name;
        }
    };
} // namespace

TEST_F (HrtfChoiceTest, ChoicesAreStoredAndAppliedAndARefusalChangesNothing)
{
    HrtfChoice choice (settings, processor, notices (), memoryLoader ());
    const auto a = files.head ("alpha"), b = files.head ("beta"), bad = files.refused ("broken"),
               gone = files.missing ("gone");

    // One action and the state expected right after it. The refusals field is the whole list so
    // far, because the test never clears it, so each row repeats the earlier texts.
    struct Step
    {
        const juce::File* file; // nullptr: the built-in head
        const char* inUse;
        const juce::File* stored; // nullptr: no key
        juce::StringArray refusals;
    };
    // The rows in order: alpha loads; a refused file and then a missing one leave alpha in use and
    // stored; beta replaces it; the built-in head removes the key, twice to show that a repeat
    // changes nothing; a refused file then keeps the built-in head and adds a third refusal.
    const Step steps[] = {
        {&a, "alpha", &a, {}},
        {&bad, "alpha", &a, {"refused broken.sofa"}},
        {&gone, "alpha", &a, {"refused broken.sofa", "The file \"" + gone.getFullPathName () + "\" does not exist."}},
        {&b, "beta", &b, {"refused broken.sofa", "The file \"" + gone.getFullPathName () + "\" does not exist."}},
        {nullptr,
         "(built-in)",
         nullptr,
         {"refused broken.sofa", "The file \"" + gone.getFullPathName () + "\" does not exist."}},
        {nullptr,
         "(built-in)",
         nullptr,
         {"refused broken.sofa", "The file \"" + gone.getFullPathName () + "\" does not exist."}},
        {&bad,
         "(built-in)",
         nullptr,
         {"refused broken.sofa", "The file \"" + gone.getFullPathName () + "\" does not exist.",
          "refused broken.sofa"}},
    };
    int step = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE (++step);
        if (s.file == nullptr)
            choice.chooseBuiltIn ();
        else
            choice.chooseFile (*s.file);
        ASSERT_TRUE (settle (choice));
        EXPECT_EQ (nameInUse (), s.inUse);
        EXPECT_EQ (choice.setInUse (), processor.hrtfSet ());
        EXPECT_EQ (settings.getValue (SettingsKeys::binauralHrtfPath, "(none)"),
                   s.stored == nullptr ? "(none)" : s.stored->getFullPathName ());
        EXPECT_EQ (refusals, s.refusals);
        EXPECT_TRUE (fallbacks.isEmpty ());
    }
    // Five file choices but only four loads, so one of the refusals comes without a call to the
    // loader, and the built-in choices never load.
    EXPECT_EQ (memory.loads.load (), 4);
    EXPECT_EQ (memory.loadsOnTheMessageThread.load (), 0);
}

TEST_F (HrtfChoiceTest, LoadingNeverHoldsUpTheMessageThread)
{
    // Keeps the loader blocked on its worker until the in-between state has been checked; the 20 s
    // wait bounds the block if the test fails before the signal.
    juce::WaitableEvent release;
    std::atomic<bool> started{false};
    // The blocking loader below wraps this one, so the loads are still counted and the file is
    // still read once the wait ends.
    auto inner = memoryLoader ();
    HrtfChoice choice (settings, processor, notices (),
                       [&] (const juce::File& file, juce::String& error)
                       {
                           started = true;
                           release.wait (20000);
                           return inner (file, error);
                       });
    const auto a = files.head ("alpha");
    choice.chooseFile (a);

    // The call returned while the file is still being read; nothing has changed yet.
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return started.load (); }));
    // While the file is read, nothing is applied or stored, so a slow or failed load cannot leave
    // a half-made choice behind.
    EXPECT_TRUE (choice.isLoading ());
    EXPECT_EQ (choice.loadingFile (), a);
    EXPECT_EQ (choice.setInUse (), nullptr);
    EXPECT_FALSE (settings.containsKey (SettingsKeys::binauralHrtfPath));
    // The message loop keeps running meanwhile.
    EXPECT_TRUE (MessagePump::flushMessages ());

    // Only after the release can the load finish; settle then waits for the result to reach the
    // processor.
    release.signal ();
    ASSERT_TRUE (settle (choice));
    EXPECT_EQ (nameInUse (), "alpha");
    // Once the load is done, loadingFile goes back to an empty File.
    EXPECT_EQ (choice.loadingFile (), juce::File ());
    EXPECT_EQ (memory.loadsOnTheMessageThread.load (), 0);
}

TEST_F (HrtfChoiceTest, TheLastChoiceMadeIsTheOneInUse)
{
    const auto a = files.head ("alpha"), b = files.head ("beta"), bad = files.refused ("broken");
    // Every choice in a case is made before settle, so the later ones arrive while earlier loads
    // may still be running.
    struct Case
    {
        const char* name;
        std::vector<const juce::File*> choices; // nullptr: the built-in head
        const char* inUse;
        const juce::File* stored;
        int refusals;
    };
    // In the last row, broken is chosen after beta and is refused, so beta stays in use and
    // stored; that gives one refusal while alpha and the built-in head are simply superseded.
    const Case cases[] = {
        {"file then built-in", {&a, nullptr}, "(built-in)", nullptr, 0},
        {"built-in then file", {nullptr, &a}, "alpha", &a, 0},
        {"two files", {&a, &b}, "beta", &b, 0},
        {"file, built-in, file, refused", {&a, nullptr, &b, &bad}, "beta", &b, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The processor, settings and lists are shared across cases, so each case starts from no
        // set, no key and no refusals.
        processor.setHrtfSet (nullptr);
        settings.clear ();
        refusals.clear ();
        HrtfChoice choice (settings, processor, notices (), memoryLoader ());
        // All made before any has loaded.
        for (const auto* file : c.choices)
            file == nullptr ? choice.chooseBuiltIn () : choice.chooseFile (*file);
        ASSERT_TRUE (settle (choice));
        EXPECT_EQ (nameInUse (), c.inUse);
        EXPECT_EQ (settings.getValue (SettingsKeys::binauralHrtfPath, "(none)"),
                   c.stored == nullptr ? "(none)" : c.stored->getFullPathName ());
        EXPECT_EQ (refusals.size (), c.refusals);
    }
}

TEST_F (HrtfChoiceTest, RestoredAtStartOrBackToTheBuiltInHeadWithOneNotice)
{
    const auto a = files.head ("alpha"), bad = files.refused ("broken"), gone = files.missing ("gone");
    struct Case
    {
        const char* name;
        std::optional<juce::String> stored; // none: no key
        const char* inUse;
        bool keyKept;
        const char* reason; // in the one notice; nullptr: no notice
    };
    // An empty stored path is kept and gives the built-in head silently. A refused or missing
    // stored file removes the key and gives one fallback notice, never a refusal.
    const Case cases[] = {
        {"no key", std::nullopt, "(built-in)", false, nullptr},
        {"empty", juce::String (), "(built-in)", true, nullptr},
        {"a head", a.getFullPathName (), "alpha", true, nullptr},
        {"refused", bad.getFullPathName (), "(built-in)", false, "refused broken.sofa"},
        {"moved away", gone.getFullPathName (), "(built-in)", false, "does not exist."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.setHrtfSet (nullptr);
        settings.clear ();
        fallbacks.clear ();
        // With no value stored, the key stays absent, which is the first case.
        if (c.stored)
            settings.setValue (SettingsKeys::binauralHrtfPath, *c.stored);
        HrtfChoice choice (settings, processor, notices (), memoryLoader ());
        // restore reads the stored path rather than taking a file, and it reports failures through
        // showFallback instead of showRefusal.
        choice.restore ();
        ASSERT_TRUE (settle (choice));
        EXPECT_EQ (nameInUse (), c.inUse);
        EXPECT_EQ (settings.containsKey (SettingsKeys::binauralHrtfPath), c.keyKept);
        if (c.keyKept)
        {
            EXPECT_EQ (settings.getValue (SettingsKeys::binauralHrtfPath), *c.stored);
        }
        EXPECT_TRUE (refusals.isEmpty ());
        if (c.reason == nullptr)
        {
            EXPECT_TRUE (fallbacks.isEmpty ());
            continue;
        }
        // The single notice has to carry the reason, the stored file's name and the mention of the
        // built-in head.
        ASSERT_EQ (fallbacks.size (), 1);
        EXPECT_TRUE (fallbacks[0].contains (c.reason)) << fallbacks[0];
        EXPECT_TRUE (fallbacks[0].contains (juce::File (*c.stored).getFileName ())) << fallbacks[0];
        EXPECT_TRUE (fallbacks[0].contains ("built-in")) << fallbacks[0];
    }
    EXPECT_EQ (memory.loadsOnTheMessageThread.load (), 0);
}

TEST_F (HrtfChoiceTest, RealSofaFileAndAFileThatIsNone)
{
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
    ASSERT_TRUE (kemar.existsAsFile ()) << "libmysofa-dev provides the measured head";
    // A plain text file with the .sofa extension, so only its contents can get it refused.
    const auto text = files.folder.getChildFile ("notes.sofa");
    ASSERT_TRUE (text.replaceWithText ("these are notes, not a measured head"));

    // No loader is passed, so the constructor's default loader reads the real file.
    HrtfChoice choice (settings, processor, notices ());
    choice.chooseFile (kemar);
    ASSERT_TRUE (settle (choice));
    ASSERT_NE (processor.hrtfSet (), nullptr) << refusals.joinIntoString ("\n");
    EXPECT_EQ (processor.hrtfSet ()->facts ().name, "MIT_KEMAR_normal_pinna");
    EXPECT_EQ (processor.hrtfSet ()->facts ().sourcePath, kemar.getFullPathName ());
    EXPECT_EQ (settings.getValue (SettingsKeys::binauralHrtfPath), kemar.getFullPathName ());
    // Kept so that the later check compares the pointer, not just the name.
    const auto inUse = processor.hrtfSet ();

    choice.chooseFile (text);
    ASSERT_TRUE (settle (choice));
    ASSERT_EQ (refusals.size (), 1);
    EXPECT_TRUE (refusals[0].contains ("notes.sofa")) << refusals[0];
    // The same pointer as before, so the refused file neither replaced nor reloaded the set in
    // use.
    EXPECT_EQ (processor.hrtfSet (), inUse);
    EXPECT_EQ (settings.getValue (SettingsKeys::binauralHrtfPath), kemar.getFullPathName ());
}

namespace
{
    /** The program's own check: its hidden option reads the file in a child process. */
    const juce::StringArray programCheck{VL_PROGRAM, "--check-sofa"};
    // Taken from the source tree, so the count check below fails when a file is added without a
    // row for it.
    const juce::File findings = juce::File (VL_SOURCE_DIR).getChildFile ("fuzz/findings");

    /** Each damaged file in fuzz/findings/ and a part of the refusal it gets. */
    struct Finding
    {
        const char* name;
        const char* reason;
    };
    // The tests below rely on the order: entries 0 and 1 are the crash and the hang, and the
    // restore test uses only those two.
    const Finding everyFinding[] = {
        {"libmysofa-load-data-negative-memcpy.sofa", "is damaged: the SOFA reader crashed on it."},
        {"libmysofa-load-data-hang.sofa", "is damaged: the SOFA reader did not finish reading it within 2 seconds."},
        {"libmysofa-load-data-leak.sofa", "is damaged or cannot be read (libmysofa error"},
        {"libmysofa-truncated-kemar-1024.sofa", "is incomplete"},
    };
} // namespace

TEST_F (HrtfChoiceTest, EveryDamagedFileIsRefusedAndTheHeadInUseStays)
{
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
    // Every finding is listed here: a new one gets its expected refusal.
    EXPECT_EQ (findings.getNumberOfChildFiles (juce::File::findFiles, "*.sofa"), int (std::size (everyFinding)));

    // The 2000 ms limit matches the 2 seconds in the hang finding's expected reason.
    HrtfChoice choice (settings, processor, notices (), HrtfChoice::checkedSofaLoader (programCheck, 2000));
    choice.chooseFile (kemar);
    ASSERT_TRUE (settle (choice));
    const auto inUse = processor.hrtfSet ();
    ASSERT_NE (inUse, nullptr) << refusals.joinIntoString ("\n");
    EXPECT_EQ (inUse->facts ().name, "MIT_KEMAR_normal_pinna");

    for (const auto& finding : everyFinding)
    {
        SCOPED_TRACE (finding.name);
        refusals.clear ();
        choice.chooseFile (findings.getChildFile (finding.name));
        ASSERT_TRUE (settle (choice));
        ASSERT_EQ (refusals.size (), 1);
        // Each refusal starts with the quoted file name and then gives the reason that the finding
        // row lists.
        EXPECT_TRUE (refusals[0].startsWith ("The SOFA file \"" + juce::String (finding.name) + "\" ")) << refusals[0];
        EXPECT_TRUE (refusals[0].contains (finding.reason)) << refusals[0];
        EXPECT_EQ (processor.hrtfSet (), inUse);
        EXPECT_EQ (settings.getValue (SettingsKeys::binauralHrtfPath), kemar.getFullPathName ());
        EXPECT_TRUE (fallbacks.isEmpty ());
    }

    // The program goes on reading good files.
    choice.chooseBuiltIn ();
    // The built-in head comes first, so kemar is a change of choice again and is read anew rather
    // than matching the head already in use.
    choice.chooseFile (kemar);
    ASSERT_TRUE (settle (choice));
    ASSERT_NE (processor.hrtfSet (), nullptr);
    EXPECT_EQ (processor.hrtfSet ()->facts ().name, "MIT_KEMAR_normal_pinna");
}

TEST_F (HrtfChoiceTest, AStoredFileThatCrashesOrHangsTheReaderFallsBackWithOneNotice)
{
    // Only the crash and the hang, whose reasons come from the child being killed or stopping
    // rather than from a read error.
    for (const auto& finding : {everyFinding[0], everyFinding[1]})
    {
        SCOPED_TRACE (finding.name);
        processor.setHrtfSet (nullptr);
        fallbacks.clear ();
        const auto stored = findings.getChildFile (finding.name);
        settings.setValue (SettingsKeys::binauralHrtfPath, stored.getFullPathName ());
        HrtfChoice choice (settings, processor, notices (), HrtfChoice::checkedSofaLoader (programCheck, 2000));
        choice.restore ();
        ASSERT_TRUE (settle (choice));
        EXPECT_EQ (processor.hrtfSet (), nullptr);
        // A stored file that crashes or hangs the reader loses its key, so the next start restores
        // without retrying it.
        EXPECT_FALSE (settings.containsKey (SettingsKeys::binauralHrtfPath)) << "the next start is clean";
        ASSERT_EQ (fallbacks.size (), 1);
        EXPECT_TRUE (fallbacks[0].contains (finding.reason)) << fallbacks[0];
        EXPECT_TRUE (fallbacks[0].contains (finding.name)) << fallbacks[0];
        EXPECT_TRUE (fallbacks[0].contains ("built-in")) << fallbacks[0];
        EXPECT_TRUE (refusals.isEmpty ());
    }
}

TEST_F (HrtfChoiceTest, TheCheckedLoaderIsTheDefaultOnceTheProgramSetsItsCommand)
{
    // The command in force when the choice is made is the one its loader keeps: this test process answers no
    // hidden option itself, so it lends the program's.
    const auto crash = findings.getChildFile (everyFinding[0].name);
    // The command is set before construction and cleared right after, yet the crash is still
    // refused with the crash reason, so the command is fixed when HrtfChoice is constructed, not
    // when the file loads.
    HrtfChoice::setCheckCommand (programCheck);
    HrtfChoice choice (settings, processor, notices ());
    HrtfChoice::setCheckCommand ({});
    choice.chooseFile (crash);
    ASSERT_TRUE (settle (choice));
    ASSERT_EQ (refusals.size (), 1);
    EXPECT_TRUE (refusals[0].contains (everyFinding[0].reason)) << refusals[0];
    EXPECT_EQ (processor.hrtfSet (), nullptr);
}

TEST_F (HrtfChoiceTest, TheChildsRefusalIsInTheUsersLanguage)
{
    // The child reads the language from the user's settings, as the program does at start.
    const auto config = files.folder.getChildFile ("config");
    // The path where the child looks for its settings under XDG_CONFIG_HOME; only the language
    // value is written.
    const auto settingsFile = config.getChildFile ("Trevant Velorane/Trevant Velorane.settings");
    ASSERT_TRUE (settingsFile.getParentDirectory ().createDirectory ());
    ASSERT_TRUE (settingsFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<PROPERTIES><VALUE name=\"language\" val=\"ja\"/></PROPERTIES>\n"));
    const auto before = settingsFile.loadFileAsString ();
    // The old value is kept so that it can be put back before any assertion, because an ASSERT
    // returns early and would otherwise leave the variable changed for later tests.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    setenv ("XDG_CONFIG_HOME", config.getFullPathName ().toRawUTF8 (), 1);

    // No timeout is given, so the loader's default limit applies; the leak finding fails with a
    // read error rather than a timeout.
    HrtfChoice choice (settings, processor, notices (), HrtfChoice::checkedSofaLoader (programCheck));
    choice.chooseFile (findings.getChildFile ("libmysofa-load-data-leak.sofa"));
    const bool settled = settle (choice);
    // An empty previous value is treated as unset and removed rather than set to an empty string.
    previous.isEmpty () ? unsetenv ("XDG_CONFIG_HOME") : setenv ("XDG_CONFIG_HOME", previous.toRawUTF8 (), 1);
    ASSERT_TRUE (settled);
    ASSERT_EQ (refusals.size (), 1);
    EXPECT_TRUE (refusals[0].startsWith (
        juce::CharPointer_UTF8 ("SOFA\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x80\x8c" // SOFAファイル「
                                "libmysofa-load-data-leak.sofa\xe3\x80\x8d")))
        << refusals[0];
    // Comparing the whole file with its earlier text shows that the child did not rewrite the
    // settings it read.
    EXPECT_EQ (settingsFile.loadFileAsString (), before) << "the child only reads the settings";
}
