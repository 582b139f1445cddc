#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HeadTrackingService;
class HrtfChoice;
class InstanceChannel;
class MainWindow;
class QuitSignalWatcher;
class VersionChecker;

/** The application: settings, language, version check, the main window; quitting through
    systemRequestedQuit, which first dismisses open modal dialogs. */
class VeloraneApplication final : public juce::JUCEApplication
{
public:
    VeloraneApplication ();
    ~VeloraneApplication () override;

    const juce::String getApplicationName () override { return "Trevant Velorane"; }
    const juce::String getApplicationVersion () override { return JUCE_APPLICATION_VERSION_STRING; }
    /** The framework's own check is machine-wide and on Linux cannot pass the command line on; the program's
        InstanceChannel does both per user instead (see main). */
    bool moreThanOneInstanceAllowed () override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown () override;
    /** A later start's command line: its recordings are added and the window comes to the front. */
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit () override;

    /** The binaural head the user chose; made by initialise (which starts loading the stored one), deleted by
        shutdown. nullptr outside those. */
    HrtfChoice* getHrtfChoice () noexcept { return hrtfChoice.get (); }

    /** The head tracking (settings and receiver); made by initialise, which starts it as stored, deleted by
        shutdown. nullptr outside those. */
    HeadTrackingService* getHeadTracking () noexcept { return headTracking.get (); }

    /** A self-deleting 200 ms timer that asks the application to quit again. */
    class AsyncQuitRetrier final : private juce::Timer
    {
    public:
        AsyncQuitRetrier ();

    private:
        void timerCallback () override;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncQuitRetrier)
    };

private:
    void settleSettings ();
    void startVersionCheck ();
    /** Starts loading the head chosen in an earlier session, off the message thread. */
    void restoreHrtfChoice ();
    /** Adds the recordings among paths to the library (one save, the last one selected) and names the refused
        ones in a single warning. */
    void openFiles (const juce::StringArray& paths);

    std::unique_ptr<juce::ApplicationProperties> appProperties;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<QuitSignalWatcher> signalWatcher;
    std::unique_ptr<VersionChecker> versionChecker;
    std::unique_ptr<HrtfChoice> hrtfChoice;
    std::unique_ptr<InstanceChannel> instanceChannel;
    std::unique_ptr<HeadTrackingService> headTracking;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeloraneApplication)
};
