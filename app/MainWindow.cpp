#include "app/MainWindow.h"

#include "app/AppServices.h"
#include "app/MainComponent.h"
#include "app/WindowManagerState.h"
#include "look/VLLookAndFeel.h"

static_assert (MainWindow::quitItemId == MainComponent::quit, "the File menu's Quit is the quit command");

namespace
{
    /** The program's look-and-feel: made by the first window, kept until the framework shuts down (after the
        last window is gone), when it stops being the default and is deleted. */
    class SharedLookAndFeel final : public juce::DeletedAtShutdown
    {
    public:
        ~SharedLookAndFeel () override
        {
            if (&juce::LookAndFeel::getDefaultLookAndFeel () == &lookAndFeel)
                juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            clearSingletonInstance ();
        }

        VLLookAndFeel lookAndFeel;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SharedLookAndFeel)
    };

    JUCE_IMPLEMENT_SINGLETON (SharedLookAndFeel)
} // namespace

MainWindow::MainWindow (const juce::String& title)
    : DocumentWindow (
          title, juce::LookAndFeel::getDefaultLookAndFeel ().findColour (juce::ResizableWindow::backgroundColourId),
          DocumentWindow::allButtons, false),
      fileMenuName ("File"), editMenuName ("Edit"), helpMenuName ("Help ")
{
    auto& lookAndFeel = SharedLookAndFeel::getInstance ()->lookAndFeel;
    lookAndFeel.setUsingNativeAlertWindows (true);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    for (int i = juce::Desktop::getInstance ().getNumComponents (); --i >= 0;)
        if (auto* c = juce::Desktop::getInstance ().getComponent (i))
            c->sendLookAndFeelChange ();

    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent (this), true);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumSize, maximumSize);
    centreWithSize (getWidth (), getHeight ());
    // On the desktop only now: the title-bar and resizing choices above would each recreate its native window.
    addToDesktop ();
    setVisible (true);
    keepSizeLimits ();

    setApplicationCommandManagerToWatch (getCommandManager ());
    setMenuBar (this);

    toFront (true);

    commandKeys = getCommandManager ()->getKeyMappings ();
    addKeyListener (commandKeys);
}

MainWindow::~MainWindow ()
{
    auto& desktop = juce::Desktop::getInstance ();
    if (desktop.getKioskModeComponent () == this)
        desktop.setKioskModeComponent (nullptr);

    removeKeyListener (commandKeys);
    setMenuBar (nullptr);
    clearContentComponent ();
    setApplicationCommandManagerToWatch (nullptr);
    deleteCommandManager ();
}

MainComponent& MainWindow::getMainComponent () const
{
    return *dynamic_cast<MainComponent*> (getContentComponent ());
}

juce::StringArray MainWindow::getMenuBarNames ()
{
    // Shown in the user's language (the help menu's name carries a trailing space of its own).
    return {TRANS (fileMenuName), TRANS (editMenuName), TRANS (helpMenuName.trimEnd ()) + " "};
}

juce::PopupMenu MainWindow::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    auto* commands = getCommandManager ();
    switch (topLevelMenuIndex)
    {
        case 0:
            // A command item, so that it shows its key (Ctrl + Q).
            menu.addCommandItem (commands, MainComponent::quit);
            break;
        case 1:
            menu.addCommandItem (commands, MainComponent::showPreferences);
            break;
        case 2:
            menu.addCommandItem (commands, MainComponent::showHelp);
            menu.addCommandItem (commands, MainComponent::showAbout);
            break;
        default:
            break;
    }
    return menu;
}

void MainWindow::menuItemSelected (int, int)
{
    // Every item is a command, which the command manager performs.
}

void MainWindow::closeButtonPressed ()
{
    if (auto* app = juce::JUCEApplication::getInstance ())
        app->systemRequestedQuit ();
}

void MainWindow::setWindowManagerFullScreen (bool fullScreen)
{
    if (auto* peer = getPeer ())
        requestWindowManagerFullScreen (peer->getNativeHandle (), fullScreen);
}

void MainWindow::resized ()
{
    DocumentWindow::resized ();
    keepSizeLimits ();
}

void MainWindow::moved ()
{
    DocumentWindow::moved ();
    keepSizeLimits ();
}

void MainWindow::keepSizeLimits ()
{
    // The framework's X11 peer drops the limits from the window manager's hints whenever it moves the window.
    if (auto* peer = getPeer ())
        keepWindowManagerSizeLimits (peer->getNativeHandle (), minimumWidth, minimumHeight, maximumSize, maximumSize);
}
