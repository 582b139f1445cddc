/*
 * Opens each of the three dialog windows (About, File Info and Preferences) through its static
 * show function, and checks that it returns at once with a visible, fixed-size window that has the
 * expected title, background, title bar and content size. It then checks that an Escape key press
 * makes the window delete itself. The application properties are pointed at a temporary folder
 * before any window opens, so Preferences reads and writes there.
 */
#include "app/AppServices.h"
#include "panels/AboutComponent.h"
#include "panels/MediaInfoComponent.h"
#include "panels/SettingsComponent.h"
#include "tests/panels/PanelTestSupport.h"

namespace
{
    /** Runs the message loop until the condition holds or ten seconds pass; returns the condition. */
    template <typename Condition> bool waitFor (Condition condition)
    {
        // Polls in 10 ms slices of the message loop, then tests the condition once more, so the
        // result reflects the state at the deadline, not at the last slice.
        const auto deadline = juce::Time::getMillisecondCounter () + 10000;
        while (!condition () && juce::Time::getMillisecondCounter () < deadline)
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
        return condition ();
    }
} // namespace

TEST (PanelWindows, OpenWithoutBlockingAndCloseOnEscape)
{
    paneltest::TempFolder temp;
    juce::PropertiesFile::Options options;
    options.applicationName = "panels-windows-test";
    options.filenameSuffix = "settings";
    options.folderName = temp.folder.getFullPathName ();
    getAppProperties ()->setStorageParameters (options);

    // The File Info window gets a file that exists but holds text, not audio.
    const auto recording = temp.folder.getChildFile ("take.wav");
    ASSERT_TRUE (recording.replaceWithText ("not audio, but a file"));
    VLFileInfo info;
    info.path = recording;

    struct Case
    {
        const char* title;
        std::function<juce::DialogWindow*()> open;
        juce::Colour background;
        bool nativeTitleBar;
        int width, height;
    };
    const Case cases[] = {
        {"About", [] { return AboutComponent::showAboutWindow (); }, juce::Colour (0xffd3d3d3), true, 800, 450},
        {"File Info", [&] { return MediaInfoComponent::showFileInfoWindow (info); }, juce::Colour (0xff202428), false,
         537, 480},
        {"Preferences", [] { return SettingsComponent::showPreferencesWindow (); }, juce::Colour (0xff202428), false,
         537, 580},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        // A SafePointer turns null when the window deletes itself, which is how the wait after
        // Escape sees the close.
        juce::Component::SafePointer<juce::DialogWindow> window (c.open ());
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (window->isVisible ());
        EXPECT_EQ (window->getName (), c.title);
        EXPECT_EQ (window->getBackgroundColour (), c.background);
        EXPECT_EQ (window->isUsingNativeTitleBar (), c.nativeTitleBar);
        EXPECT_FALSE (window->isResizable ());
        ASSERT_NE (window->getContentComponent (), nullptr);
        const auto content = window->getContentComponent ()->getLocalBounds ();
        // Windows with a native title bar only get a lower bound on their content size; the others
        // must match exactly, for example 537 by 580 for Preferences.
        if (c.nativeTitleBar)
        {
            // Without a window manager the native frame's size is unknown and the framework may add it to the
            // content; the content is never smaller than asked.
            EXPECT_GE (content.getWidth (), c.width);
            EXPECT_GE (content.getHeight (), c.height);
        }
        else
        {
            EXPECT_EQ (content.getWidth (), c.width);
            EXPECT_EQ (content.getHeight (), c.height);
        }

        // Escape closes the window, which deletes itself.
        static_cast<juce::Component&> (*window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (waitFor ([&] { return window == nullptr; }));
    }
    // Releases the settings files while the temporary folder still exists; the folder goes when
    // temp is destroyed at the end of the scope.
    getAppProperties ()->closeFiles ();
}
