#include "app/MainComponent.h"

#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/MakerSite.h"
#include "app/SettingsKeys.h"
#include "dsp/AmbiDsp.h"
#include "library/AmbiFileBrowserComponent.h"
#include "library/MissingFileComponent.h"
#include "media/LiveOutputSuspension.h"
#include "media/VLFile.h"
#include "panels/AboutComponent.h"
#include "panels/MediaInfoComponent.h"
#include "panels/NavBarComponent.h"
#include "panels/SettingsComponent.h"
#include "player/DecodeChain.h"
#include "player/JackLibraryMessages.h"
#include "player/OutputMode.h"
#include "player/PlayerDeviceCallback.h"
#include "player/ToolbarComponent.h"

#include <optional>

namespace
{
    constexpr int numDeviceOutputs = 6;
    constexpr const char* applicationName = "Trevant Velorane";

    void setCommand (juce::ApplicationCommandInfo& info, const juce::String& shortName, const juce::String& description)
    {
        info.setInfo (shortName, description, "General", 0);
    }

    /** The one mode a decoded recording plays in; none for a recording every mode decodes (ambisonic) or whose
        format is not one a mode writes. */
    std::optional<OutputMode> onlyModeFor (FileFormat format)
    {
        switch (format)
        {
            case Stereo:
                return OutputMode::Stereo;
            case Binaural:
                return OutputMode::Binaural;
            case Surround:
                return OutputMode::Surround51;
            case FuMa:
            case AmbiX:
            case AmbisonicsA:
            case CustomStereo:
            case Unknown:
            default:
                return std::nullopt;
        }
    }
} // namespace

MainComponent::MainComponent (MainWindow* window) : mainWindow (window)
{
    openAudio ();

    navBar = std::make_unique<NavBarComponent> (&deviceManager);
    toolbar = std::make_unique<ToolbarComponent> ();
    fileBrowser = std::make_unique<AmbiFileBrowserComponent> ();
    missingFileOverlay = std::make_unique<MissingFileComponent> ();

    addAndMakeVisible (*toolbar);
    addAndMakeVisible (*navBar);
    addAndMakeVisible (*fileBrowser);
    addChildComponent (*missingFileOverlay);

    setSize (800, 600);

    auto* commandManager = getCommandManager ();
    juce::Array<juce::CommandID> commands;
    getAllCommands (commands);
    for (auto id : commands)
    {
        juce::ApplicationCommandInfo info (id);
        getCommandInfo (id, info);
        commandManager->registerCommand (info);
    }

    commandKeys = commandManager->getKeyMappings ();
    routeCommandKeys (*this, true);

    activeFileDelegate = this;

    navBar->addChangeListener (this);
    fileBrowser->addChangeListener (this);

    auto* settings = getAppProperties ()->getUserSettings ();
    showEnergyMap (settings != nullptr && settings->getBoolValue (SettingsKeys::energyMapShown, false));
    toolbar->onEnergyClicked = [this] (bool on)
    {
        showEnergyMap (on);
        if (auto* store = getAppProperties ()->getUserSettings ())
            store->setValue (SettingsKeys::energyMapShown, on);
    };

    // The list's selection (or the lack of one) is applied as soon as the message loop runs.
    fileBrowser->sendChangeMessage ();
}

MainComponent::~MainComponent ()
{
    if (activeFileDelegate == this)
        activeFileDelegate = nullptr;
    shutdownAudio ();
    energyMap.stop (); // before the sphere that draws it goes

    fileBrowser->removeChangeListener (this);
    navBar->removeChangeListener (this);
    routeCommandKeys (*this, false);
    missingFileOverlay.reset ();
    fileBrowser.reset ();
    toolbar.reset ();
    navBar.reset ();
}

void MainComponent::showEnergyMap (bool on)
{
    // The sphere takes or drops the map while its thread is stopped.
    energyMap.stop ();
    toolbar->showEnergyMap (on, &energyMap);
    if (on)
        energyMap.start ();
}

//==============================================================================
void MainComponent::openAudio ()
{
    // Probing for JACK without a server would make its library print a burst of errors of its own.
    JackLibraryMessages::quiet ();

    // Without a device of the preferred type the manager's own default is tried; without any device the
    // program runs silently and the nav bar says so.
    juce::String typeName;
    if (auto* type = NavBarComponent::findOutputDeviceType (deviceManager))
        typeName = type->getTypeName ();
    PlayerDeviceCallback::openOutputDevice (deviceManager, typeName, {}, numDeviceOutputs);

    audioSourcePlayer.setSource (this);
    deviceManager.addAudioCallback (&audioSourcePlayer);
}

void MainComponent::shutdownAudio ()
{
    deviceManager.removeAudioCallback (&audioSourcePlayer);
    audioSourcePlayer.setSource (nullptr);
    deviceManager.closeAudioDevice ();
}

void MainComponent::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    channelOrder.configure (deviceManager.getCurrentAudioDevice ());
    player.prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void MainComponent::releaseResources ()
{
    channelOrder.configure (nullptr);
    player.releaseResources ();
}

void MainComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Filter tails decaying towards silence would otherwise run through slow denormal arithmetic.
    const juce::ScopedNoDenormals noDenormals;

    PlayerDeviceCallback::renderBlock (player, channelOrder, info);
}

int MainComponent::decodeBlock (VLFile& file, const float* input, float* output, bool correctionFilterOn, int numFrames)
{
    return DecodeChain::process (AmbiDsp::shared (), file.info.format, file.info.micPosition,
                                 navBar->getModeForAudioThread (), input, output, correctionFilterOn, numFrames);
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel ().findColour (juce::ResizableWindow::backgroundColourId));
}

MainComponent::Layout MainComponent::layoutFor (int width, int height)
{
    return {{8, 8, width - 16, 64}, {8, 80, 280, height - 88}, {296, 80, width - 304, height - 88}};
}

void MainComponent::resized ()
{
    const auto layout = layoutFor (getWidth (), getHeight ());
    navBar->setBounds (layout.navBar);
    fileBrowser->setBounds (layout.fileBrowser);
    toolbar->setBounds (layout.toolbar);
    missingFileOverlay->setBounds (layout.toolbar);
}

//==============================================================================
juce::ApplicationCommandTarget* MainComponent::getNextCommandTarget ()
{
    return findFirstTargetParentComponent ();
}

void MainComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({fullScreen, showAbout, showPreferences, showFileInfo, showHelp, quit, goToBeginning});
}

void MainComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    switch (commandID)
    {
        case fullScreen:
            setCommand (result, TRANS ("Fullscreen"), "Full screen toggle");
            result.addDefaultKeypress (juce::KeyPress::F11Key, juce::ModifierKeys::noModifiers);
            result.setTicked (juce::Desktop::getInstance ().getKioskModeComponent () != nullptr);
            break;
        case showAbout:
            setCommand (result, TRANS ("About"), "Shows about box");
            break;
        case showPreferences:
            setCommand (result, TRANS ("Preferences..."), "Shows the settings window");
            result.addDefaultKeypress (',', juce::ModifierKeys::commandModifier);
            break;
        case showHelp:
            setCommand (result, juce::String (applicationName) + " " + TRANS ("Help"), "Shows help docs");
            result.addDefaultKeypress ('/', juce::ModifierKeys::shiftModifier);
            // X11 reports Shift + slash as the key '?'.
            result.addDefaultKeypress ('?', juce::ModifierKeys::shiftModifier);
            break;
        case showFileInfo:
            setCommand (result, TRANS ("File Info"), "Show file info");
            result.addDefaultKeypress ('i', juce::ModifierKeys::commandModifier);
            break;
        case quit:
            // Ctrl + Q quits on every Linux desktop; the menu item keeps its English text.
            setCommand (result, "Quit", "Quits the program");
            result.addDefaultKeypress ('q', juce::ModifierKeys::commandModifier);
            break;
        case goToBeginning:
            setCommand (result, TRANS ("Go to Beginning"), "Moves the play position to 0 s");
            result.addDefaultKeypress (juce::KeyPress::returnKey, juce::ModifierKeys::noModifiers);
            break;
        default:
            break;
    }
}

bool MainComponent::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case fullScreen:
            toggleFullScreen ();
            return true;
        case showAbout:
            AboutComponent::showAboutWindow ();
            return true;
        case showPreferences:
            SettingsComponent::showPreferencesWindow ();
            return true;
        case showHelp:
            openHelpPage (helpPageUrl ());
            return true;
        case showFileInfo:
            showFileInfoDialog ();
            return true;
        case quit:
            // At once, without dismissing open dialogs first (the close button asks politely instead).
            juce::JUCEApplication::quit ();
            return true;
        case goToBeginning:
            // The toolbar's own Return key: the play position to 0 s, the playhead shown there.
            toolbar->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            return true;
        default:
            return false;
    }
}

juce::URL MainComponent::helpPageUrl ()
{
    return juce::URL (juce::String ("https://") + MakerSite::domain + MakerSite::helpPath);
}

void MainComponent::toggleFullScreen ()
{
    auto& desktop = juce::Desktop::getInstance ();
    const bool leaving = desktop.getKioskModeComponent () != nullptr;
    desktop.setKioskModeComponent (leaving ? nullptr : getTopLevelComponent (), false);

    // On X11 the framework only resizes; the window manager must be asked to drop the title bar.
    if (mainWindow != nullptr)
        mainWindow->setWindowManagerFullScreen (!leaving);

    getCommandManager ()->commandStatusChanged ();
}

void MainComponent::showFileInfoDialog ()
{
    const auto info = player.getFileInfo ();
    if (!info.path.existsAsFile ())
        return;
    MediaInfoComponent::showFileInfoWindow (info,
                                            [safe = juce::Component::SafePointer<AmbiFileBrowserComponent> (
                                                 fileBrowser.get ())] (const FormatAssumption& choice)
                                            {
                                                if (safe != nullptr)
                                                    safe->setSelectedAssumption (choice);
                                            });
}

//==============================================================================
void MainComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == fileBrowser.get ())
        applySelectedFile ();
    else if (source == navBar.get ())
        toolbar->setOutputMode (navBar->getSelectedMode ());
}

void MainComponent::applySelectedFile ()
{
    const auto path = fileBrowser->getSelectedFilePath ();
    const bool exists = path.isNotEmpty () && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile ();
    const bool playable = exists && player.loadFile (path, fileBrowser->getSelectedAssumption ());

    if (playable)
    {
        enableModesFor (player.getFileInfo ().format);
        toolbar->setPlayer (&player);
        toolbar->setVisible (true);
        missingFileOverlay->setVisible (false);
        return;
    }

    toolbar->setVisible (false);
    missingFileOverlay->isLibraryEmpty = fileBrowser->getNumRows () == 0;
    // A file that exists but cannot be played is not "not found": the overlay says why it cannot be read.
    missingFileOverlay->readProblem = exists ? player.getLoadProblem () : juce::String ();
    missingFileOverlay->setVisible (true);
    missingFileOverlay->repaint ();
    navBar->setModeButtonsEnabled (false);
    player.loadFile ({});
}

void MainComponent::routeCommandKeys (juce::Component& part, bool route)
{
    // Keys go first to the focused part and its parents, and the window hears them last: a focused list would
    // take Return for itself and a focused toggle button would click itself, so the commands' keys would work
    // only where nothing is focused. The parts' other keys (the list's Delete and arrows) stay theirs. Every
    // part hears them, whether or not it wants the focus now: a disabled button may take it once enabled.
    if (route)
        part.addKeyListener (commandKeys);
    else
        part.removeKeyListener (commandKeys);
    for (auto* child : part.getChildren ())
        routeCommandKeys (*child, route);
}

void MainComponent::enableModesFor (FileFormat format)
{
    const auto onlyMode = onlyModeFor (format);
    if (!onlyMode.has_value ())
    {
        navBar->setModeButtonsEnabled (true);
        return;
    }

    const auto only = static_cast<int> (*onlyMode);
    for (int i = 0; i < 4; ++i)
        navBar->getModeButton (i).setEnabled (i == only);
    navBar->getModeButton (only).triggerClick ();
}
