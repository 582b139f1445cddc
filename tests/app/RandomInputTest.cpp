// A minute of seeded random input to the real program while it plays: clicks, double and right clicks and drags
// anywhere in its window, and its keys, with a library holding every format the program knows and one entry whose
// file is gone. Menus and dialogs that the input opens are closed again (Escape, the window's close request,
// Return for a message box), so that the run keeps going. The program must stay alive all along, quit with status
// 0 when asked to, leave "Assets.db" readable with its entries intact, and write no sanitizer report (the
// sanitizer build, make asan-test, runs this same test). The seed is printed; VL_RANDOM_SEED repeats a run's
// events (their timing against the program's own differs) and VL_RANDOM_SECONDS changes its length. Every event
// and every window closed is noted in random-input-events.txt among the test artefacts.
#include "JackCapture.h"
#include "MainWindowTestSupport.h"

#include "tests/support/PlayerTestSupport.h"
#include "tests/support/ProgramDriver.h"

#include "library/AmbiFileBrowserComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <iostream>
#include <map>
#include <optional>
#include <random>

using namespace ProgramDriver;
using MainWindowTestSupport::artefactFolder;
using MainWindowTestSupport::freshFolder;
using MainWindowTestSupport::pumpUntil;

namespace
{
    /** One recording of the library: how it is written, and the format name the library must keep for it. */
    struct Recording
    {
        const char* name;
        int numChannels;
        double rate;
        const char* codingHistory; // the recorder's "bext" coding history; empty for none
        const char* formatName;    // as the library stores it
    };

    // Every format, at each of the three rates, and a recording that already carries the correction filter.
    const Recording recordings[] = {
        {"take_fuma", 4, 48000.0, "Rec Mode=FuMa;Mic Position=Upright;", "FuMa"},
        {"take_ambix", 4, 48000.0, "Rec Mode=AmbiX;", "AmbiX"},
        {"take_afmt", 4, 48000.0, "Rec Mode=Ambisonics A;Mic Position=Endfire;", "Ambisonics A"},
        {"take_binaural", 2, 48000.0, "Rec Mode=Binaural;", "Binaural"},
        {"take_stereo", 2, 44100.0, "Rec Mode=Stereo;", "Stereo"},
        {"take_surround", 6, 48000.0, "Rec Mode=Surround;", "Surround"},
        {"take_custom", 2, 48000.0, "Rec Mode=CustomStereo;", "CustomStereo"},
        {"take_unknown", 4, 48000.0, "", "Unknown"},
        {"take_fuma_filtered", 4, 96000.0, "Rec Mode=FuMa;Correction Filter=On;", "FuMa"},
    };

    /** The program's keys, and the keys a user presses anyway. Delete removes the selected entry, so it is rare:
        the library is to keep entries through the run. Shift + slash opens the help page (in the test's stand-in
        browser). Ctrl + Q is left out: it would end the run early. */
    const struct
    {
        const char* keys;
        int weight;
    } keyTable[] = {{"space", 8},      {"Return", 4}, {"Up", 4},          {"Down", 4},   {"Left", 2},   {"Right", 2},
                    {"Home", 1},       {"End", 1},    {"Page_Up", 1},     {"Tab", 2},    {"Escape", 2}, {"ctrl+i", 3},
                    {"ctrl+comma", 2}, {"F11", 1},    {"shift+slash", 1}, {"Delete", 1}, {"a", 1}};

    enum class Action
    {
        click,
        doubleClick,
        rightClick,
        drag,
        key
    };

    // Weights of the actions; drags move sliders, trim handles, the sphere and list rows.
    const std::pair<Action, int> actionTable[] = {
        {Action::click, 30}, {Action::doubleClick, 8}, {Action::rightClick, 8}, {Action::drag, 20}, {Action::key, 24}};

    template <typename Table, typename Weight>
    size_t pickWeighted (std::mt19937& random, const Table& table, Weight weightOf)
    {
        int total = 0;
        for (const auto& entry : table)
            total += weightOf (entry);
        int draw = std::uniform_int_distribution<int> (0, total - 1) (random);
        size_t i = 0;
        for (const auto& entry : table)
        {
            draw -= weightOf (entry);
            if (draw < 0)
                return i;
            ++i;
        }
        return 0;
    }

    /** The seed: VL_RANDOM_SEED when set, else a fresh one. */
    juce::uint32 chooseSeed ()
    {
        const auto given = juce::SystemStats::getEnvironmentVariable ("VL_RANDOM_SEED", {});
        if (given.isNotEmpty ())
            return (juce::uint32)given.getLargeIntValue ();
        return std::random_device{}();
    }

    /** The library file read back with the framework's own value-tree reader (the file's definition), not with
        the program's store: (path, filename, format) of each entry, or nothing when the file does not parse. */
    std::optional<std::vector<juce::StringArray>> readLibrary (const juce::File& file)
    {
        juce::FileInputStream in (file);
        if (!in.openedOk ())
            return std::nullopt;
        const auto tree = juce::ValueTree::readFromStream (in);
        if (!tree.isValid () || tree.getType ().toString () != "AssetLibrary")
            return std::nullopt;
        std::vector<juce::StringArray> entries;
        for (const auto& e : tree)
        {
            if (e.getType ().toString () != "FileAsset")
                return std::nullopt;
            entries.push_back (
                juce::StringArray (e["path"].toString (), e["filename"].toString (), e["format"].toString ()));
        }
        return entries;
    }

    /** Lines of the program's error output that report a sanitizer finding or a failed assertion. */
    juce::StringArray faultReports (const juce::File& errorOutput)
    {
        juce::StringArray found;
        for (const auto& line : juce::StringArray::fromLines (errorOutput.loadFileAsString ()))
            if (line.contains ("Sanitizer") || line.contains ("runtime error:") || line.contains ("JUCE Assertion"))
                found.add (line);
        return found;
    }

    //==============================================================================
    class RandomInput : public ::testing::Test
    {
    protected:
        void SetUp () override
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty ())
                GTEST_SKIP () << "no display";
            capture = std::make_unique<JackCapture> ("vl-random-input", 20);
            if (!capture->isOpen ())
                GTEST_SKIP () << "no JACK server";

            folder = freshFolder ("RandomInput");
            home = folder.getChildFile ("home");
            libraryFolder = home.getChildFile ("library");
            ASSERT_TRUE (libraryFolder.createDirectory ());
            ASSERT_TRUE (folder.getChildFile ("run").createDirectory ());
            writeRecordings ();
            writeLibrary ();
            writeSettings ();
            writeStandInBrowser ();
        }

        void TearDown () override
        {
            // The program runs under a shell of the test's: both are ended.
            if (programId.isNotEmpty () && program.isRunning ())
                ::kill ((pid_t)programId.getIntValue (), SIGKILL);
            if (program.isRunning ())
                program.kill ();
        }

        void writeRecordings ()
        {
            const auto recordingsFolder = folder.getChildFile ("recordings");
            ASSERT_TRUE (recordingsFolder.createDirectory ());
            juce::uint32 seed = 1;
            for (const auto& r : recordings)
            {
                std::vector<std::vector<float>> channels;
                for (int c = 0; c < r.numChannels; ++c)
                    channels.push_back (PlayerTestSupport::noise ((int)(r.rate * 3), 0.2f, seed++));
                const auto file = PlayerTestSupport::writeWav (
                    recordingsFolder.getChildFile (r.name + juce::String (".wav")), r.rate, channels, r.codingHistory);
                ASSERT_TRUE (file.existsAsFile ()) << r.name;
                entries.push_back (juce::StringArray (file.getFullPathName (), r.name, r.formatName));
            }
            // An entry whose file is gone: selecting it shows the file-not-found page.
            const auto gone = recordingsFolder.getChildFile ("take_gone.wav");
            ASSERT_FALSE (gone.exists ());
            entries.insert (entries.begin () + 4, juce::StringArray (gone.getFullPathName (), "take_gone", "FuMa"));
        }

        /** The library file written with the framework's value-tree writer, as the program stores it. */
        void writeLibrary ()
        {
            juce::ValueTree tree ("AssetLibrary");
            for (const auto& e : entries)
            {
                juce::ValueTree entry ("FileAsset");
                entry.setProperty ("path", e[0], nullptr);
                entry.setProperty ("filename", e[1], nullptr);
                entry.setProperty ("format", e[2], nullptr);
                tree.appendChild (entry, nullptr);
            }
            juce::FileOutputStream out (libraryFile ());
            ASSERT_TRUE (out.openedOk ());
            tree.writeToStream (out);
        }

        /** The framework's XML properties file, written by hand: this library, English, no version check. */
        void writeSettings ()
        {
            ASSERT_TRUE (ProgramDriver::writeSettings (
                home.getChildFile ("config"),
                {{"libraryPath", libraryFolder.getFullPathName () + "/"}, {"language", "en"}, {"notifyNewApp", "0"}}));
        }

        /** The help key opens a web page: an "xdg-open" first on the program's path notes the address instead of
            starting a browser on the developer's desktop. */
        void writeStandInBrowser ()
        {
            const auto bin = folder.getChildFile ("bin");
            ASSERT_TRUE (bin.createDirectory ());
            const auto opener = bin.getChildFile ("xdg-open");
            ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\necho \"$@\" >> \"" +
                                                     folder.getChildFile ("opened.txt").getFullPathName () + "\"\n",
                                                 false, false, "\n"));
            ASSERT_TRUE (opener.setExecutePermission (true));
        }

        juce::File libraryFile () const { return libraryFolder.getChildFile ("Assets.db"); }
        juce::File errorOutput () const { return artefactFolder ().getChildFile ("random-input-stderr.txt"); }
        juce::File exitStatusFile () const { return folder.getChildFile ("exit-status.txt"); }

        /** The program's exit status once it has ended: 128 + the signal's number when a signal ended it. */
        juce::String exitStatus () const { return exitStatusFile ().loadFileAsString ().trim (); }

        /** Starts the program with its error output kept as an artefact; returns its main window (empty when it
            never came). */
        juce::String startProgram ()
        {
            const ScopedEnvironment homeFolder ("HOME", home.getFullPathName ());
            const ScopedEnvironment config ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName ());
            const ScopedEnvironment runtime ("XDG_RUNTIME_DIR", folder.getChildFile ("run").getFullPathName ());
            const ScopedEnvironment path ("PATH",
                                          folder.getChildFile ("bin").getFullPathName () + ":" +
                                              juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"));
            const ScopedEnvironment language ("LANG", "C.UTF-8");
            const ScopedEnvironment languages ("LC_ALL", "C.UTF-8");
            errorOutput ().deleteFile ();
            exitStatusFile ().deleteFile ();
            // The shell keeps the error output (where sanitizer reports go) and the program's exit status, which
            // tells a signal (128 + its number) from an exit; the framework reports 0 for both.
            if (!program.start (juce::StringArray{"/bin/sh", "-c", "\"$0\" 2>\"$1\"; echo $? >\"$2\"", VL_PROGRAM,
                                                  errorOutput ().getFullPathName (),
                                                  exitStatusFile ().getFullPathName ()},
                                0))
                return {};
            return waitForMainWindow (30000, [this] { return program.isRunning (); });
        }

        /** The program's visible top-level windows other than the main window: dialogs, menus, message boxes. */
        juce::StringArray otherWindows () const
        {
            auto found =
                juce::StringArray::fromLines (runArgs ({"xdotool", "search", "--onlyvisible", "--pid", programId}));
            found.removeEmptyStrings ();
            found.removeString (mainWindow);
            for (const auto& child : mainWindowChildren)
                found.removeString (child);
            return found;
        }

        bool isGone (const juce::String& window) const { return !otherWindows ().contains (window); }

        /** Presses keys in the window: focus first (there is no window manager to give it on a click). */
        static void keysTo (const juce::String& window, const juce::String& keys)
        {
            runArgs ({"xdotool", "windowfocus", window, "key", "--delay", "30", keys});
        }

        /** Closes the windows that the input opened, as a user would: Escape; the window's close button; Return
            (a message box's default button); a click beside a menu. Returns false when one stays. */
        bool closeOtherWindows ()
        {
            for (int round = 0; round < 8; ++round)
            {
                const auto windows = otherWindows ();
                if (windows.isEmpty ())
                    return true;
                for (const auto& window : windows)
                    useDialog (window);
                // The window in front (a menu, or a box over a dialog) may hold the others back: each is tried,
                // newest first, until one goes.
                bool closedOne = false;
                for (int i = windows.size () - 1; i >= 0 && !closedOne; --i)
                    closedOne = closeWindow (windows[i]);
                if (!closedOne)
                {
                    screenshot (windows[windows.size () - 1],
                                artefactFolder ().getChildFile ("random-input-stuck.png"));
                    ADD_FAILURE () << "no window the input opened can be closed: \""
                                   << windowName (windows[windows.size () - 1]) << "\"";
                    return false;
                }
            }
            return otherWindows ().isEmpty ();
        }

        bool closeWindow (const juce::String& window)
        {
            const auto name = windowName (window);
            const std::function<void ()> ways[] = {
                [&] { keysTo (window, "Escape"); },
                [&] { requestClose (window); },
                [&] { keysTo (window, "Return"); },
                [&] {
                    click (mainWindow, {3, 200});
                },
            };
            for (const auto& way : ways)
            {
                way ();
                if (pumpUntil ([&] { return isGone (window); }, 1500))
                {
                    ++opened[name.isEmpty () ? juce::String ("(untitled)") : name];
                    eventLog.writeText ("  closed \"" + name + "\"\n", false, false, nullptr);
                    return true;
                }
            }
            return false;
        }

        /** Before a dialog is closed, a few random clicks and drags in it, once per dialog and only in those
            whose controls change nothing but settings (the choosers and the conversion would add files). */
        void useDialog (const juce::String& window)
        {
            if (used.contains (window))
                return;
            used.add (window);
            const auto name = windowName (window);
            if (!juce::StringArray{"Preferences", "File Info", "About"}.contains (name) ||
                !std::bernoulli_distribution (0.6) (random))
                return;
            const auto size = windowBounds (window);
            const auto inside = [&]
            {
                return juce::Point<int>{
                    std::uniform_int_distribution<int> (0, juce::jmax (0, size.getWidth () - 1)) (random),
                    std::uniform_int_distribution<int> (0, juce::jmax (0, size.getHeight () - 1)) (random)};
            };
            for (int n = std::uniform_int_distribution<int> (1, 4) (random); --n >= 0;)
            {
                const auto p = inside ();
                if (std::bernoulli_distribution (0.7) (random))
                    click (window, p);
                else
                    runArgs ({"xdotool", "mousemove", "--window", window, juce::String (p.x), juce::String (p.y),
                              "mousedown", "1", "mousemove", "--window", window, juce::String (inside ().x),
                              juce::String (p.y), "mouseup", "1"});
                eventLog.writeText ("  in \"" + name + "\" at " + p.toString () + "\n", false, false, nullptr);
            }
        }

        /** A random point of the main window. */
        juce::Point<int> anywhere ()
        {
            return {std::uniform_int_distribution<int> (0, bounds.getWidth () - 1) (random),
                    std::uniform_int_distribution<int> (0, bounds.getHeight () - 1) (random)};
        }

        /** A drag in one go (one xdotool run): press at from, move there in a few steps, release at to. */
        void dragInOneGo (juce::Point<int> from, juce::Point<int> to)
        {
            juce::StringArray arguments{
                "xdotool",   "mousemove", "--window", mainWindow, juce::String (from.x), juce::String (from.y),
                "mousedown", "1"};
            constexpr int steps = 6;
            for (int i = 1; i <= steps; ++i)
            {
                const auto p = from + (to - from) * i / steps;
                arguments.addArray ({"mousemove", "--window", mainWindow, juce::String (p.x), juce::String (p.y)});
            }
            arguments.addArray ({"mouseup", "1"});
            runArgs (arguments);
        }

        /** One random event in the main window, noted in the event log. */
        void randomEvent ()
        {
            // The window's size changes only with full screen (F11): asked for again now and then.
            if (bounds.isEmpty () || events % 25 == 0)
                bounds = windowBounds (mainWindow);
            if (bounds.isEmpty ())
                return;
            const auto action =
                actionTable[pickWeighted (random, actionTable, [] (auto& e) { return e.second; })].first;
            juce::String note;
            switch (action)
            {
                case Action::click:
                {
                    const auto p = anywhere ();
                    click (mainWindow, p);
                    note << "click " << p.toString ();
                    break;
                }
                case Action::doubleClick:
                {
                    const auto p = anywhere ();
                    click (mainWindow, p, 1, 2);
                    note << "double click " << p.toString ();
                    break;
                }
                case Action::rightClick:
                {
                    const auto p = anywhere ();
                    click (mainWindow, p, 3);
                    note << "right click " << p.toString ();
                    break;
                }
                case Action::drag:
                {
                    const auto from = anywhere ();
                    // Short drags as often as long ones: a slider is moved a little, a row one or two places.
                    auto to = anywhere ();
                    if (std::bernoulli_distribution (0.5) (random))
                        to = {juce::jlimit (0, bounds.getWidth () - 1,
                                            from.x + std::uniform_int_distribution<int> (-60, 60) (random)),
                              juce::jlimit (0, bounds.getHeight () - 1,
                                            from.y + std::uniform_int_distribution<int> (-60, 60) (random))};
                    dragInOneGo (from, to);
                    note << "drag " << from.toString () << " to " << to.toString ();
                    break;
                }
                case Action::key:
                {
                    const auto& key = keyTable[pickWeighted (random, keyTable, [] (auto& e) { return e.weight; })];
                    keysTo (mainWindow, key.keys);
                    if (juce::String (key.keys) == "F11")
                        bounds = {};
                    note << "key " << key.keys;
                    break;
                }
            }
            ++events;
            eventLog.writeText (juce::String (events) + " " + note + "\n", false, false, nullptr);
            eventLog.flush ();
        }

        /** Plays the first recording and waits until its sound reaches the JACK dummy device. */
        bool startPlaying ()
        {
            if (!pumpUntil ([&] { return capture->connectFrom ("JUCEJack"); }, 10000))
                return false;
            const juce::Point<int> firstRow (
                8 + 100, juce::LookAndFeel::getDefaultLookAndFeel ().getDefaultMenuBarHeight () + 80 +
                             AmbiFileBrowserComponent::headerHeight + AmbiFileBrowserComponent::rowHeight / 2);
            const auto sounding = [&]
            {
                const int end = capture->captured ();
                return end >= 4096 && PlayerTestSupport::rms (capture->channel (0) + end - 4096, 4096) > 0.01;
            };
            // A click or key that lands while the new window settles can be lost: tried again.
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                click (mainWindow, firstRow);
                keysTo (mainWindow, "space");
                if (pumpUntil (sounding, 5000))
                    return true;
            }
            return false;
        }

        std::unique_ptr<JackCapture> capture;
        juce::File folder, home, libraryFolder;
        std::vector<juce::StringArray> entries; // (path, filename, format) in library order
        juce::ChildProcess program;
        juce::String mainWindow, programId;
        juce::StringArray mainWindowChildren;
        juce::Rectangle<int> bounds; // of the main window
        juce::FileOutputStream eventLog{artefactFolder ().getChildFile ("random-input-events.txt")};
        std::mt19937 random;
        int events = 0;
        std::map<juce::String, int> opened; // windows the input opened, by title
        juce::StringArray used;             // dialogs that had their random clicks
    };
} // namespace

TEST_F (RandomInput, AMinuteOfRandomInputWhilePlayingLeavesTheProgramAliveAndItsLibraryIntact)
{
    const auto seed = chooseSeed ();
    std::cout << "random input seed " << seed << " (VL_RANDOM_SEED=" << seed << " repeats this run)" << std::endl;
    RecordProperty ("seed", (int)seed);
    random.seed (seed);
    ASSERT_TRUE (eventLog.openedOk () && eventLog.setPosition (0) && eventLog.truncate ().wasOk ());
    eventLog.writeText ("seed " + juce::String (seed) + "\n", false, false, nullptr);
    const auto seconds = juce::SystemStats::getEnvironmentVariable ("VL_RANDOM_SECONDS", "60").getIntValue ();

    mainWindow = startProgram ();
    ASSERT_TRUE (mainWindow.isNotEmpty ())
        << "the window did not appear; the program "
        << (program.isRunning () ? juce::String ("runs") : "ended with status " + exitStatus ());
    programId = runArgs ({"xdotool", "getwindowpid", mainWindow}).trim ();
    ASSERT_TRUE (programId.isNotEmpty ());
    // Windows of the program inside the main window (the sphere's drawing surface) are part of it.
    mainWindowChildren =
        juce::StringArray::fromLines (runArgs ({"xdotool", "search", "--onlyvisible", "--pid", programId}));
    mainWindowChildren.removeEmptyStrings ();
    mainWindowChildren.removeString (mainWindow);
    ASSERT_TRUE (startPlaying ()) << "the first recording does not sound at the JACK device";
    mainWindowChildren =
        juce::StringArray::fromLines (runArgs ({"xdotool", "search", "--onlyvisible", "--pid", programId}));
    mainWindowChildren.removeEmptyStrings ();
    mainWindowChildren.removeString (mainWindow);
    std::cout << "windows within the main window: " << mainWindowChildren.joinIntoString (" ") << std::endl;

    std::uniform_int_distribution<int> pacing (20, 120);
    const auto end = juce::Time::getMillisecondCounter () + (juce::uint32)seconds * 1000;
    while (juce::Time::getMillisecondCounter () < end)
    {
        randomEvent ();
        // Pacing only, not synchronisation: events come at a user's quick rate, and messages keep flowing here.
        pumpUntil ([] { return false; }, pacing (random));
        ASSERT_TRUE (program.isRunning ())
            << "the program ended after event " << events << " with status " << exitStatus ()
            << "; its error output is in " << errorOutput ().getFullPathName ();
        ASSERT_TRUE (closeOtherWindows ()) << "after event " << events;
    }
    screenshot (mainWindow, artefactFolder ().getChildFile ("random-input-end.png"));

    std::cout << events << " events; windows opened and closed:";
    for (const auto& [name, count] : opened)
        std::cout << " \"" << name << "\" " << count;
    std::cout << std::endl;

    // Asked to close as a window manager does, the program quits cleanly.
    requestClose (mainWindow);
    EXPECT_TRUE (program.waitForProcessToFinish (30000)) << "the program did not quit";
    EXPECT_EQ (exitStatus (), juce::String ("0")) << "a status above 128 is a signal";
    EXPECT_EQ (faultReports (errorOutput ()), juce::StringArray ()) << "see " << errorOutput ().getFullPathName ();

    // The library parses and keeps its entries: the same entries in any order, less those Delete removed.
    const auto stored = readLibrary (libraryFile ());
    ASSERT_TRUE (stored.has_value ()) << "Assets.db does not parse as a library";
    auto remaining = entries;
    for (const auto& e : *stored)
    {
        const auto it = std::find (remaining.begin (), remaining.end (), e);
        EXPECT_TRUE (it != remaining.end ()) << "an entry that was not in the library: " << e.joinIntoString (" | ");
        if (it != remaining.end ())
            remaining.erase (it);
    }
    EXPECT_FALSE (stored->empty ()) << "every entry is gone";
    std::cout << stored->size () << " of " << entries.size () << " entries kept" << std::endl;
}
