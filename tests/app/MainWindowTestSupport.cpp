/*
 * Test helpers that drive the real main window from outside the program. Commands run as child
 * processes (xdotool, xprop) send focus, keys, clicks and close requests to the window's X11 id,
 * and the message loop is then pumped until the framework has seen the result. windowId links the
 * two sides and returns 0 when the component has no peer. ScopedSettings points the app's
 * properties at a temporary folder for as long as it lives, and the artefact functions choose and
 * prepare output folders.
 */
#include "MainWindowTestSupport.h"

#include "app/AppServices.h"
#include "app/SettingsKeys.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ProgramDriver.h"

#include <cstdint>

namespace MainWindowTestSupport
{
    bool pumpUntil (const std::function<bool ()>& done, int timeoutMs)
    {
        return MessagePump::pumpUntil (done, timeoutMs);
    }

    bool flushMessages ()
    {
        return MessagePump::flushMessages ();
    }

    juce::String run (const juce::String& commandLine)
    {
        juce::ChildProcess process;
        // When the process fails to start, the result is an empty string, so windowStateAtoms
        // finds no "=" and returns an empty list.
        if (!process.start (commandLine, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return {};
        auto output = process.readAllProcessOutput ();
        // All output has already been read; this then allows up to ten seconds for the process to
        // end, and the result of that wait is not checked.
        process.waitForProcessToFinish (10000);
        return output;
    }

    unsigned long windowId (juce::Component& topLevel)
    {
        auto* peer = topLevel.getPeer ();
        // The peer's native handle is cast through uintptr_t to an integer, which goes into the
        // xdotool and xprop command lines.
        return peer != nullptr ? (unsigned long)reinterpret_cast<std::uintptr_t> (peer->getNativeHandle ()) : 0;
    }

    void focusWindow (juce::Component& topLevel)
    {
        run ("xdotool windowfocus --sync " + juce::String (windowId (topLevel)));
        // The framework learns of the focus from the server's FocusIn event.
        pumpUntil ([&] { return topLevel.getPeer () != nullptr && topLevel.getPeer ()->isFocused (); }, 2000);
    }

    void pressKeys (juce::Component& topLevel, const juce::String& keys)
    {
        // Focus is waited for first so that the typed keys reach this window.
        focusWindow (topLevel);
        run ("xdotool key --delay 20 " + keys);
    }

    void clickAt (juce::Point<int> p)
    {
        run ("xdotool mousemove --sync " + juce::String (p.x) + " " + juce::String (p.y) + " click 1");
    }

    void sendCloseRequest (juce::Component& topLevel)
    {
        ProgramDriver::requestClose (juce::String (windowId (topLevel)));
    }

    juce::StringArray windowStateAtoms (juce::Component& topLevel)
    {
        // e.g. "_NET_WM_STATE(ATOM) = _NET_WM_STATE_FULLSCREEN" or "_NET_WM_STATE:  not found."
        const auto text = run ("xprop -id " + juce::String (windowId (topLevel)) + " _NET_WM_STATE");
        if (!text.contains ("="))
            return {};
        juce::StringArray atoms;
        // Only the text after the first "=" is split on commas; for example "= A, B" gives "A" and
        // " B", which are trimmed to "A" and "B".
        atoms.addTokens (text.fromFirstOccurrenceOf ("=", false, false), ",", {});
        atoms.trim ();
        atoms.removeEmptyStrings ();
        return atoms;
    }

    juce::Component* topModal ()
    {
        auto* manager = juce::ModalComponentManager::getInstance ();
        return manager->getNumModalComponents () > 0 ? manager->getModalComponent (0) : nullptr;
    }

    void dismissModals ()
    {
        while (auto* modal = topModal ())
        {
            modal->exitModalState (0);
            // Each modal gets up to two seconds to leave before the loop asks for the next one.
            pumpUntil ([modal] { return topModal () != modal; }, 2000);
        }
        flushMessages ();
    }

    ScopedSettings::ScopedSettings () : root (juce::File::createTempFile ("velorane-window"))
    {
        root.createDirectory ();
        auto options = makeSettingsOptions ();
        options.folderName = root.getChildFile ("settings").getFullPathName ();
        // A negative delay turns off timed saving, so settings are written only when the files are
        // saved or closed.
        options.millisecondsBeforeSaving = -1;
        getAppProperties ()->setStorageParameters (options);
        const auto library = root.getChildFile ("Library");
        library.createDirectory ();
        getAppProperties ()->getUserSettings ()->setValue (SettingsKeys::libraryPath, library.getFullPathName ());
    }

    ScopedSettings::~ScopedSettings ()
    {
        // The settings files are closed before the folder is deleted, so that nothing still refers
        // to files inside it.
        getAppProperties ()->closeFiles ();
        root.deleteRecursively ();
    }

    juce::File artefactFolder ()
    {
        const auto env = juce::SystemStats::getEnvironmentVariable ("VL_TEST_ARTEFACTS", {});
        auto folder = env.isNotEmpty () ? juce::File (env) : juce::File (VL_BINARY_DIR).getChildFile ("test-artefacts");
        folder.createDirectory ();
        return folder;
    }

    juce::File freshFolder (const juce::String& name)
    {
        auto folder = artefactFolder ().getChildFile ("mainwindow").getChildFile (name);
        // Deleting the folder first means every test starts empty, and the last run's files under
        // this name are lost.
        folder.deleteRecursively ();
        folder.createDirectory ();
        return folder;
    }
} // namespace MainWindowTestSupport
