#include "app/VeloraneApplication.h"
#include "app/AppServices.h"
#include "app/Localisation.h"
#include "app/MainWindow.h"
#include "app/QuitSignalWatcher.h"
#include "app/VersionChecker.h"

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
    appProperties = adoptAppProperties ();
    appProperties->setStorageParameters (makeSettingsOptions ());

    settleSettings ();
    startVersionCheck ();

    signalWatcher = std::make_unique<QuitSignalWatcher> ();
    // Created after the language is settled: the window installs the look-and-feel, whose typefaces follow it.
    mainWindow = std::make_unique<MainWindow> (getApplicationName ());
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

void VeloraneApplication::shutdown ()
{
    // First: a notice that is on its way must not open while the windows go.
    versionChecker.reset ();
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
