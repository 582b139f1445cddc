#pragma once

#include "dsp/AmbiProcessor.h"
#include "dsp/HrtfSet.h"
#include "media/SofaFile.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** The head the binaural decoder uses, as the user chose it: the built-in one, or a measured set read from a SOFA
    file. The choice is kept in the user settings under SettingsKeys::binauralHrtfPath (the file's absolute path;
    missing or empty means the built-in head).

    Reading a file and designing its filters takes up to a few hundred milliseconds, so it runs on a worker thread
    of this object, which also hands the set to the processor (AmbiProcessor::setHrtfSet, which designs on the
    calling thread). Choices run on that thread one after another in the order they were made, so the last one
    made is the one in use. Their outcomes come back on the message thread: the settings are written there, the
    user is told there. Change listeners are called synchronously when a choice starts loading and when its
    outcome has been handled.

    The program reads files through a child process first (setCheckCommand): libmysofa crashes or never returns
    on some damaged files, and a user who picked one, or had it stored, would otherwise lose the program at every
    start.

    Message thread only, except the loader, which runs on the worker thread. */
class HrtfChoice final : public juce::ChangeBroadcaster
{
public:
    /** Reads a file into a set; nullptr with a message for the user (naming the file) when it cannot. Called on
        the worker thread. */
    using Loader = std::function<std::shared_ptr<const HrtfSet> (const juce::File&, juce::String& error)>;

    /** The boxes that tell the user. Called on the message thread; they must not block. */
    struct Notices
    {
        /** A file the user chose was refused: the loader's message. */
        std::function<void (const juce::String& message)> showRefusal;
        /** The file chosen in an earlier session could not be used at start: the built-in head is back. */
        std::function<void (const juce::String& message)> showFallback;
    };

    /** Warning box for a refusal, information box for the fallback; both open without blocking. */
    static Notices systemNotices ();
    /** SofaFile::loadHrtfSet; when a check command is set (setCheckCommand), checkedSofaLoader with it. */
    static Loader sofaLoader ();
    /** SofaFile::loadCheckedHrtfSet: the file is read in a child process started with `command` first, and
        read here only when the child read it. A file on which the reader crashes or hangs (it is given timeoutMs)
        is refused with a message naming it. */
    static Loader checkedSofaLoader (juce::StringArray command, int timeoutMs = SofaFile::defaultCheckTimeoutMs);

    /** The command sofaLoader checks files with: the program's own executable and its hidden option
        (SofaFile::ownCommand), set by the program's main before anything else runs. Unset (empty), as in a
        process that does not answer such an option, files are read here directly. Call before any HrtfChoice is
        made; not thread-safe. */
    static void setCheckCommand (const juce::StringArray& command);

    /** settings and processor must outlive this object. */
    HrtfChoice (juce::PropertySet& settings, AmbiProcessor& processor, Notices notices = systemNotices (),
                Loader loader = sofaLoader ());
    /** Waits for the choice being loaded, if any (its outcome is dropped: nothing is stored or told). */
    ~HrtfChoice () override;

    /** The built-in head: the processor is given nullptr and the key is removed. */
    void chooseBuiltIn ();
    /** A measured head: the file is loaded on the worker thread. On success the set is in use and the file's
        path stored; on failure the refusal notice shows the loader's message, and the set in use and the stored
        key stay as they were. */
    void chooseFile (const juce::File& file);
    /** At start: loads the stored file, if any, on the worker thread. A file that is missing or refused leaves
        the built-in head in use, removes the key (a file that comes back later is not used without being chosen
        again) and shows the fallback notice, naming the file. Returns at once. */
    void restore ();

    /** The set in use: the processor's (nullptr for the built-in head). */
    std::shared_ptr<const HrtfSet> setInUse () const { return processor.hrtfSet (); }
    /** Whether choices are still being loaded. */
    bool isLoading () const noexcept { return pendingFiles.size () > 0; }
    /** The file of the newest choice still loading; an invalid File when none is, or when it is the built-in
        head. */
    juce::File loadingFile () const { return pendingFiles.isEmpty () ? juce::File () : pendingFiles.getLast (); }

private:
    enum class Purpose
    {
        chosen,
        restored
    };

    static juce::StringArray& checkCommand ();

    void load (const juce::File& file, Purpose purpose);
    void enqueue (std::function<void ()> work);
    void finish (const juce::File& file, Purpose purpose, bool applied, const juce::String& error);

    juce::PropertySet& settings;
    AmbiProcessor& processor;
    Notices notices;
    Loader loader;
    juce::Array<juce::File> pendingFiles;     // in the order chosen; an invalid File for the built-in head
    std::unique_ptr<juce::ThreadPool> worker; // made on the first choice

    JUCE_DECLARE_WEAK_REFERENCEABLE (HrtfChoice)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HrtfChoice)
};
