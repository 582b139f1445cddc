#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
    const juce::String getApplicationVersion () override { return "1.2.0.37"; }
    bool moreThanOneInstanceAllowed () override { return false; }

    void initialise (const juce::String& commandLine) override;
    void shutdown () override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit () override;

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

    std::unique_ptr<juce::ApplicationProperties> appProperties;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<QuitSignalWatcher> signalWatcher;
    std::unique_ptr<VersionChecker> versionChecker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeloraneApplication)
};
