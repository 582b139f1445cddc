#pragma once

#include "app/MakerSite.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** Asks the maker's web site once for the latest released version and, when that is newer than the running
    program, tells the user. The check runs on its own thread, "AsyncURL", so that the window opens without
    waiting for the network. Every failure (no network, a server error, the 5 s time-out, a body that is not a
    version number) is silent.

    The notice is posted to the message thread; it never takes the message-manager lock, so the message thread
    can always stop the checker, even while a notice is on its way. */
class VersionChecker final : public juce::Thread
{
public:
    /** Shows the notice to the user. Called on the message thread with the translated title and text. */
    using ShowNotice = std::function<void (const juce::String& title, const juce::String& text)>;

    /** url: a plain-text body holding the latest version, dotted (such as 1.2.0.40).
        currentVersion: the running program's version, dotted. showNotice: how the notice is shown; by default
        an asynchronous information box. Does not start the thread. Message thread. */
    VersionChecker (juce::URL url, juce::String currentVersion, ShowNotice showNotice = showNoticeBox);

    /** Stops the check: cancels a connection in progress, waits for the thread, and drops a notice that was
        posted but not yet shown. Message thread. */
    ~VersionChecker () override;

    /** Creates and starts a checker when "notifyNewApp" allows it (a missing key counting as true); otherwise
        returns nullptr and makes no request. Message thread. */
    static std::unique_ptr<VersionChecker> startIfEnabled (const juce::PropertySet& settings,
                                                           const juce::String& currentVersion,
                                                           juce::URL url = juce::URL (MakerSite::versionTextUrl ()),
                                                           ShowNotice showNotice = showNoticeBox);

    /** Whether latest names a later version than current. Both are dot-separated decimal numbers, compared
        field by field from the left, a missing field counting as 0 (1.3 is 1.3.0.0). Text that is not such a
        number (empty, letters, empty fields) is never newer. Any thread. */
    static bool isNewer (const juce::String& latest, const juce::String& current);

    /** The notice text for the latest version: "Version <latest> is now available", translated. */
    static juce::String noticeText (const juce::String& latest);

    /** The default notice: an asynchronous box with the information icon. Message thread. */
    static void showNoticeBox (const juce::String& title, const juce::String& text);

    /** Connection time-out of the request, in milliseconds. */
    static constexpr int connectionTimeoutMs = 5000;

private:
    void run () override;

    /** The body of the version text with white space around it removed, or an empty string when the request
        fails or is cancelled. */
    juce::String fetchLatest ();
    void postNotice (const juce::String& latest);
    void cancelFetch ();

    const juce::URL url;
    const juce::String currentVersion;
    const ShowNotice showNotice;

    // Cleared when the checker stops; a notice posted just before then finds it cleared and is dropped.
    const std::shared_ptr<std::atomic<bool>> noticeWanted = std::make_shared<std::atomic<bool>> (true);

    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr; // the request in progress, guarded by streamLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionChecker)
};
