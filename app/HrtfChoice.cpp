/*
 * Loads the head set for the binaural decoder on a one-thread pool made on first use. Each choice
 * appends its file to pendingFiles and queues a job that gives the set to the processor. The job
 * then posts finish() to the message thread through a weak reference. finish() drops the oldest
 * pending entry and writes or removes the settings key, or shows a notice. Listeners hear
 * synchronously when a choice is queued and when it finishes.
 */
#include "app/HrtfChoice.h"
#include "app/SettingsKeys.h"
#include "media/SofaFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    /** The start-up notice: why the stored file was not used, and what is heard instead. */
    juce::String fallbackMessage (const juce::String& reason)
    {
        return TRANS ("The set chosen for binaural sound could not be loaded:") + "\n" + reason + "\n\n" +
               TRANS ("Binaural sound uses the built-in set again. Choose the file in Preferences once it is back.");
    }
} // namespace

HrtfChoice::Notices HrtfChoice::systemNotices ()
{
    Notices n;
    n.showRefusal = [] (const juce::String& message) {
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("SOFA file"),
                                                     message);
    };
    n.showFallback = [] (const juce::String& message)
    { juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, TRANS ("Binaural"), message); };
    return n;
}

HrtfChoice::Loader HrtfChoice::sofaLoader ()
{
    // The check command is read when a loader is made, so it must be set before the default
    // constructor argument is evaluated.
    if (!checkCommand ().isEmpty ())
        return checkedSofaLoader (checkCommand ());
    return [] (const juce::File& file, juce::String& error) { return SofaFile::loadHrtfSet (file, error); };
}

HrtfChoice::Loader HrtfChoice::checkedSofaLoader (juce::StringArray command, int timeoutMs)
{
    return [command, timeoutMs] (const juce::File& file, juce::String& error)
    { return SofaFile::loadCheckedHrtfSet (file, command, error, timeoutMs); };
}

void HrtfChoice::setCheckCommand (const juce::StringArray& command)
{
    checkCommand () = command;
}

juce::StringArray& HrtfChoice::checkCommand ()
{
    // A function-local static, so it exists on first use from main, whatever the order of static
    // initialisation.
    static juce::StringArray command;
    return command;
}

HrtfChoice::HrtfChoice (juce::PropertySet& settingsToUse, AmbiProcessor& processorToUse, Notices noticesToUse,
                        Loader loaderToUse)
    : settings (settingsToUse), processor (processorToUse), notices (std::move (noticesToUse)),
      loader (std::move (loaderToUse))
{
}

HrtfChoice::~HrtfChoice ()
{
    // The job in hand finishes (a design cannot be interrupted); the ones behind it are dropped.
    if (worker != nullptr)
        worker->removeAllJobs (false, -1);
    worker.reset ();
    // Cleared once the worker is gone, so the outcome the last job posted finds a null reference
    // and is dropped.
    masterReference.clear ();
}

void HrtfChoice::chooseBuiltIn ()
{
    // An invalid File marks the built-in head in the pending list.
    pendingFiles.add (juce::File ());
    juce::WeakReference<HrtfChoice> self (this);
    // The job holds the processor, not this, so it never touches this object off the message
    // thread.
    auto& target = processor;
    enqueue (
        [self, &target]
        {
            target.setHrtfSet (nullptr);
            juce::MessageManager::callAsync (
                [self]
                {
                    if (auto* choice = self.get ())
                        choice->finish ({}, Purpose::chosen, true, {});
                });
        });
    // Listeners see isLoading() true at once.
    sendSynchronousChangeMessage ();
}

void HrtfChoice::chooseFile (const juce::File& file)
{
    load (file, Purpose::chosen);
}

void HrtfChoice::restore ()
{
    const auto path = settings.getValue (SettingsKeys::binauralHrtfPath, {});
    // No stored path: the built-in head stays and nothing is queued.
    if (path.isEmpty ())
        return;
    // A relative path (never stored by the program) is taken from the working folder, as the command line does.
    load (juce::File::getCurrentWorkingDirectory ().getChildFile (path), Purpose::restored);
}

void HrtfChoice::load (const juce::File& file, Purpose purpose)
{
    pendingFiles.add (file);
    juce::WeakReference<HrtfChoice> self (this);
    auto& target = processor;
    // The loader is copied so that the job does not read a member from the worker thread.
    auto read = loader;
    enqueue (
        [self, &target, read, file, purpose]
        {
            juce::String error;
            std::shared_ptr<const HrtfSet> set;
            // A missing file gets its own message and never reaches the loader.
            if (!file.existsAsFile ())
                error =
                    juce::translate ("The file \"<file>\" does not exist.").replace ("<file>", file.getFullPathName ());
            else if (set = read (file, error); set != nullptr)
                target.setHrtfSet (set);
            const bool applied = set != nullptr;
            juce::MessageManager::callAsync (
                [self, file, purpose, applied, error]
                {
                    if (auto* choice = self.get ())
                        choice->finish (file, purpose, applied, error);
                });
        });
    sendSynchronousChangeMessage ();
}

void HrtfChoice::enqueue (std::function<void ()> work)
{
    if (worker == nullptr)
        worker = std::make_unique<juce::ThreadPool> (1);
    worker->addJob (std::move (work));
}

void HrtfChoice::finish (const juce::File& file, Purpose purpose, bool applied, const juce::String& error)
{
    // Outcomes arrive in the order the choices were made.
    pendingFiles.remove (0);

    if (applied)
    {
        // The built-in head removes the key; a restored file that loaded leaves the key as stored,
        // since it is not rewritten.
        if (file == juce::File ())
            settings.removeValue (SettingsKeys::binauralHrtfPath);
        else if (purpose == Purpose::chosen)
            settings.setValue (SettingsKeys::binauralHrtfPath, file.getFullPathName ());
    }
    else if (purpose == Purpose::chosen)
    {
        // A refused choice leaves the key and the set in use untouched.
        if (notices.showRefusal != nullptr)
            notices.showRefusal (error);
    }
    else
    {
        // The key is removed so that the next start does not try the failed file again.
        settings.removeValue (SettingsKeys::binauralHrtfPath);
        if (notices.showFallback != nullptr)
            notices.showFallback (fallbackMessage (error));
    }
    // After the last outcome, listeners see isLoading() false.
    sendSynchronousChangeMessage ();
}
