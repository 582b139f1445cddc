#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "library/FileListCommands.h"
#include "media/VLFileDelegate.h"
#include "player/AudioPlayer.h"
#include "player/LiveEnergyMap.h"
#include "player/SurroundChannelOrder.h"

#include <functional>
#include <memory>

class AmbiFileBrowserComponent;
class MainWindow;
class MissingFileComponent;
class NavBarComponent;
class ToolbarComponent;

/** The main window's content: it owns the player, the audio device and the four panels, feeds the device,
    routes the file list's selection to the player and the nav bar's mode to the decoding, and is the target
    of the application's commands. Their keys work wherever the keyboard focus is in the window: each part hears
    them before its own key handling.

    It is the audio source of its device (what the framework's audio-app component would be): a block is the
    player's next block, or silence while an offline render holds the shared signal-processing state
    (LiveOutputSuspension), then put in the device's 5.1 channel order. It is also the process-wide file
    delegate: decodeBlock turns each 64-frame chunk into the nav bar's output mode through DecodeChain.

    Threads: the audio device's thread calls prepareToPlay, releaseResources, getNextAudioBlock and
    decodeBlock; everything else runs on the message thread. */
class MainComponent final : public juce::Component,
                            public juce::AudioSource,
                            public juce::ApplicationCommandTarget,
                            public juce::ChangeListener,
                            public VLFileDelegate
{
public:
    enum CommandIDs
    {
        /** The File menu's "Quit" (its item ID), also on Ctrl + Q. */
        quit = 102,
        fullScreen = 0x1100,
        showAbout = 0x2100,
        showPreferences = 0x2101,
        showHelp = 0x2102,
        showFileInfo = FileListCommands::showFileInfo,
        goToBeginning = 0x2104
    };

    /** window: the window that hosts this component (not owned, may be null); full screen asks it to tell the
        window manager. */
    explicit MainComponent (MainWindow* window = nullptr);
    ~MainComponent () override;

    /** Where the parts sit in a main component of the given size (pixels, relative to it). The missing-file
        pages take the toolbar's place. */
    struct Layout
    {
        juce::Rectangle<int> navBar, fileBrowser, toolbar;
    };
    static Layout layoutFor (int width, int height);

    void paint (juce::Graphics& g) override;
    void resized () override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources () override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    juce::ApplicationCommandTarget* getNextCommandTarget () override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Audio thread: one chunk of the file's ambisonic channels in the nav bar's current mode. */
    int decodeBlock (VLFile& file, const float* input, float* output, bool correctionFilterOn, int numFrames) override;

    juce::AudioDeviceManager& getDeviceManager () noexcept { return deviceManager; }
    AudioPlayer& getPlayer () noexcept { return player; }
    NavBarComponent& getNavBar () noexcept { return *navBar; }
    ToolbarComponent& getToolbar () noexcept { return *toolbar; }
    AmbiFileBrowserComponent& getFileBrowser () noexcept { return *fileBrowser; }
    MissingFileComponent& getMissingFileOverlay () noexcept { return *missingFileOverlay; }

    /** Opens the help page; by default in the desktop's web browser. Returns whether it could. */
    std::function<bool (const juce::URL&)> openHelpPage = [] (const juce::URL& url)
    { return url.launchInDefaultBrowser (); };

    /** The help page on the maker's site. */
    static juce::URL helpPageUrl ();

private:
    void openAudio ();
    void shutdownAudio ();
    void toggleFullScreen ();
    void showFileInfoDialog ();
    void applySelectedFile ();
    void enableModesFor (FileFormat format);
    void routeCommandKeys (juce::Component& part, bool route);
    /** The ENERGY toggle: the live map's analysis runs, and the sphere draws it, only while it is on. */
    void showEnergyMap (bool on);

    MainWindow* mainWindow;
    juce::AudioDeviceManager deviceManager;
    juce::AudioSourcePlayer audioSourcePlayer;
    SurroundChannelOrder channelOrder;

    AudioPlayer player;
    LiveEnergyMap energyMap;
    std::unique_ptr<NavBarComponent> navBar;
    std::unique_ptr<ToolbarComponent> toolbar;
    std::unique_ptr<AmbiFileBrowserComponent> fileBrowser;
    std::unique_ptr<MissingFileComponent> missingFileOverlay;
    juce::KeyListener* commandKeys = nullptr; // the command manager's key mappings, heard by every part

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
