#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

/** The program's one top-level window: the main component as its content, the menus "File", "Edit" and
    "Help " (with its trailing space), the command keys anywhere in the window, and the close button as a quit
    request. The first window installs the program's look-and-feel, which then lives until the framework shuts
    down. Message thread only. */
class MainWindow final : public juce::DocumentWindow, public juce::MenuBarModel
{
public:
    explicit MainWindow (const juce::String& title);
    ~MainWindow () override;

    juce::StringArray getMenuBarNames () override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    void closeButtonPressed () override;
    void resized () override;
    void moved () override;

    /** Tells the window manager to show this window full screen (no title bar) or normally again. */
    void setWindowManagerFullScreen (bool fullScreen);

    MainComponent& getMainComponent () const;

    /** The File menu's "Quit": MainComponent's quit command. */
    static constexpr int quitItemId = 102;
    static constexpr int initialWidth = 800, initialHeight = 600;
    static constexpr int minimumWidth = 1024, minimumHeight = 640;
    static constexpr int maximumSize = 32768;

private:
    void keepSizeLimits ();

    juce::String fileMenuName, editMenuName, helpMenuName;
    juce::KeyListener* commandKeys = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
