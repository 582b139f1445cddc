/*
 * Keeps the head-tracking choice in the user settings and starts or stops the receiver on a
 * one-thread pool. store() writes the three keys and calls apply(), which reads the choice back
 * from the settings and queues the start or stop. Each job posts its outcome to the message thread
 * through a weak reference, so outcomes for a service already destroyed are dropped. An outcome
 * shows any error through the notice and then sends a change message. statusText() works from the
 * stored choice and the age of the receiver's last message.
 */
#include "app/HeadTrackingService.h"

#include "app/SettingsKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

HeadTrackingService::Notice HeadTrackingService::systemNotice ()
{
    return [] (const juce::String& text) {
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Head tracking"),
                                                     text);
    };
}

HeadTrackingService::HeadTrackingService (juce::PropertySet& settingsToUse, AmbiProcessor& processor,
                                          Notice noticeToUse)
    : settings (settingsToUse), notice (std::move (noticeToUse)), receiver (processor)
{
}

HeadTrackingService::~HeadTrackingService ()
{
    // Interrupts the running job and waits up to ten seconds for it; queued jobs are dropped,
    // since each one uses the receiver through this.
    worker.removeAllJobs (true, 10000);
}

HeadTrackingService::Choice HeadTrackingService::storedChoice (juce::PropertySet& settings)
{
    Choice stored;
    stored.on = settings.getBoolValue (SettingsKeys::headTrackingOn, false);
    const int port = settings.getIntValue (SettingsKeys::headTrackingPort, HeadTrackingReceiver::defaultPort);
    // A port outside 1..65535, such as 0 or 70000, keeps the default from Choice.
    if (port >= 1 && port <= 65535)
        stored.port = port;
    // An unknown or missing preset name keeps the first preset, the default in Choice.
    if (const auto* preset = HeadTrackingPreset::find (settings.getValue (SettingsKeys::headTrackingPreset)))
        stored.preset = preset->name;
    return stored;
}

void HeadTrackingService::store (const Choice& newChoice)
{
    settings.setValue (SettingsKeys::headTrackingOn, newChoice.on);
    settings.setValue (SettingsKeys::headTrackingPort, newChoice.port);
    settings.setValue (SettingsKeys::headTrackingPreset, newChoice.preset);
    apply ();
}

void HeadTrackingService::apply ()
{
    // Taken by value now, so the job acts on the settings as they were when apply() was called,
    // even if they change before it runs.
    const auto wanted = choice ();
    juce::WeakReference<HeadTrackingService> self (this);
    worker.addJob (
        [this, self, wanted]
        {
            juce::String problem;
            if (wanted.on)
            {
                // The preset name comes from storedChoice, which keeps only a name find returned
                // or the first preset's.
                const auto result = receiver.start (wanted.port, *HeadTrackingPreset::find (wanted.preset));
                problem = result.getErrorMessage ();
            }
            else
            {
                receiver.stop ();
            }
            juce::MessageManager::callAsync (
                [self, problem]
                {
                    // The service may have been destroyed while the job ran; the weak reference is
                    // then null.
                    if (self == nullptr)
                        return;
                    if (problem.isNotEmpty () && self->notice != nullptr)
                        self->notice (problem);
                    self->sendChangeMessage ();
                });
        });
}

juce::String HeadTrackingService::statusText () const
{
    if (!choice ().on)
        return {};
    // nullopt while not listening, which takes the same path as a stale tracker.
    const auto age = receiver.isListening () ? receiver.secondsSinceLastMessage () : std::nullopt;
    // A tracker sends tens of messages a second: two seconds without one means none is there.
    if (!age || *age > 2.0)
        return TRANS ("no tracker");
    // An age of 0.34 gives "tracking 0.3 s"; an age of 2.5 gives "no tracker" instead.
    return TRANS ("tracking") + " " + juce::String (*age, 1) + " s";
}
