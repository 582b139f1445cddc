#include "app/VeloraneApplication.h"
#include "app/AppServices.h"
#include "app/HeadTrackingService.h"
#include "app/HrtfChoice.h"
#include "app/InstanceChannel.h"
#include "app/MainComponent.h"
#include "app/Localisation.h"
#include "app/MainWindow.h"
#include "app/QuitSignalWatcher.h"
#include "app/VersionChecker.h"
#include "dsp/AmbiDsp.h"
#include "library/AmbiFileBrowserComponent.h"

//==============================================================================
VeloraneApplication::AsyncQuitRetrier::AsyncQuitRetrier ()
{
    startTimer (200);
}

void VeloraneApplication::AsyncQuitRetrier::timerCallback ()
{
    stopTimer ();
    delete this;
    if (auto* app = juce::JUCEApplication::getInstance ())
        app->systemRequestedQuit ();
}

//==============================================================================
VeloraneApplication::VeloraneApplication () = default;
VeloraneApplication::~VeloraneApplication () = default;

void VeloraneApplication::initialise (const juce::String&)
{
    const auto paths = InstanceChannel::pathsFromArguments (getCommandLineParameterArray ());
    // main handed the files over already when an instance answered; one may have started since.
    if (InstanceChannel::handOver (paths))
    {
        quit ();
        return;
    }

    appProperties = adoptAppProperties ();
    appProperties->setStorageParameters (makeSettingsOptions ());

    settleSettings ();
    // Before the window opens the device, so the first sound is already rendered as chosen; the switch itself
    // only stores the choice for the audio thread.
    AmbiDsp::shared ().setBinauralRendering (storedBinauralRendering (*appProperties->getUserSettings ()));
    startVersionCheck ();
    restoreHrtfChoice ();
    // Off the message thread: the port is bound by the service's worker while the window opens.
    headTracking = std::make_unique<HeadTrackingService> (*appProperties->getUserSettings (), AmbiDsp::shared ());
    headTracking->apply ();

    signalWatcher = std::make_unique<QuitSignalWatcher> ();
    // Created after the language is settled: the window installs the look-and-feel, whose typefaces follow it.
    mainWindow = std::make_unique<MainWindow> (getApplicationName ());

    instanceChannel = std::make_unique<InstanceChannel> (
        [] (const juce::StringArray& handedOver)
        {
            if (auto* app = dynamic_cast<VeloraneApplication*> (juce::JUCEApplication::getInstance ()))
                app->anotherInstanceStarted (handedOver.joinIntoString ("\n"));
        });

    if (!paths.isEmpty ())
    {
        juce::StringArray absolute;
        for (const auto& path : paths)
            absolute.add (juce::File::getCurrentWorkingDirectory ().getChildFile (path).getFullPathName ());
        openFiles (absolute);
    }
}

void VeloraneApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    if (mainWindow == nullptr)
        return;
    // One absolute path a line, as InstanceChannel delivers them.
    juce::StringArray paths;
    paths.addLines (commandLine);
    paths.removeEmptyStrings ();
    mainWindow->setMinimised (false);
    mainWindow->toFront (true);
    if (!paths.isEmpty ())
        openFiles (paths);
}

void VeloraneApplication::openFiles (const juce::StringArray& paths)
{
    const auto refusals = mainWindow->getMainComponent ().getFileBrowser ().addFiles (paths);
    if (refusals.isEmpty ())
        return;
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Files not added"),
                                            TRANS ("These files were not added to the library:") + "\n\n" +
                                                refusals.joinIntoString ("\n"));
}

void VeloraneApplication::settleSettings ()
{
    installTranslation (settleStartupSettings (*appProperties->getUserSettings ()));
}

void VeloraneApplication::startVersionCheck ()
{
    // Once per process: initialise runs once.
    if (versionChecker == nullptr)
        versionChecker = VersionChecker::startIfEnabled (*appProperties->getUserSettings (), getApplicationVersion ());
}

void VeloraneApplication::restoreHrtfChoice ()
{
    // The window opens while the file loads; a notice about it comes once the message loop runs.
    hrtfChoice = std::make_unique<HrtfChoice> (*appProperties->getUserSettings (), AmbiDsp::shared ());
    hrtfChoice->restore ();
}

void VeloraneApplication::shutdown ()
{
    // First: a notice that is on its way must not open while the windows go.
    versionChecker.reset ();
    headTracking.reset ();
    hrtfChoice.reset ();
    instanceChannel.reset ();
    signalWatcher.reset ();
    mainWindow.reset ();
    appProperties.reset ();
    forgetAppProperties ();
}

void VeloraneApplication::systemRequestedQuit ()
{
    auto* modalManager = juce::ModalComponentManager::getInstance ();
    const int numModals = modalManager->getNumModalComponents ();

    // Index 0 is the newest. Collect first: dismissing one changes the manager's list.
    juce::Array<juce::Component::SafePointer<juce::Component>> modals;
    for (int i = 0; i < numModals; ++i)
        modals.add (modalManager->getModalComponent (i));

    for (auto& modal : modals)
        if (modal != nullptr)
            modal->exitModalState (0);

    if (numModals > 0)
    {
        new AsyncQuitRetrier ();
        return;
    }

    quit ();
}
