// The nav bar on its own: layout, the output mode that the audio thread reads, the device button without a device
// manager, and the device button and menu with a JACK server of the test's own that goes away and comes back.
#include "panels/NavBarComponent.h"
#include "player/PlayerDeviceCallback.h"
#include "tests/support/ChangeCounter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    using MessagePump::flushMessages;
    using MessagePump::pumpUntil;

    /** A bar in a parent of its own (radio groups work among siblings), 800 pixels wide. */
    struct Bar
    {
        Bar ()
        {
            parent.setSize (800, 64);
            parent.addAndMakeVisible (bar);
            bar.setBounds (0, 0, 800, 64);
        }
        juce::Component parent;
        NavBarComponent bar{nullptr};
        ChangeCounter counter{bar};
    };

    /** A JACK server with the dummy driver, started by the test under a name of its own (made the process's
        default server while the object lives) and stopped by its process id. */
    class PrivateJackServer final
    {
    public:
        PrivateJackServer ()
            : name ("velorane-navbar-" + juce::String (::getpid ())), previous (std::getenv ("JACK_DEFAULT_SERVER"))
        {
            setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8 (), 1);
            setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        }
        ~PrivateJackServer ()
        {
            stop ();
            if (previous.has_value ())
                setenv ("JACK_DEFAULT_SERVER", previous->c_str (), 1);
            else
                unsetenv ("JACK_DEFAULT_SERVER");
        }

        /** Starts the server and waits until it answers. */
        bool start ()
        {
            const std::string server = name.toStdString ();
            const char* args[] = {"jackd", "--no-realtime",
                                  "-n",    server.c_str (),
                                  "-d",    "dummy",
                                  "-r",    "48000",
                                  "-p",    "512",
                                  "-P",    "6",
                                  "-C",    "0",
                                  nullptr};
            if (::posix_spawnp (&pid, "jackd", nullptr, nullptr, const_cast<char**> (args), environ) != 0)
                return false;
            juce::ChildProcess wait;
            return wait.start (juce::StringArray{"jack_wait", "-w", "-s", name, "-t", "10"}) &&
                   wait.waitForProcessToFinish (15000) && wait.getExitCode () == 0;
        }

        /** Ends the server as a user's kill would, and waits until it is gone. */
        void stop ()
        {
            if (pid <= 0)
                return;
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
            pid = -1;
        }

    private:
        juce::String name;
        std::optional<std::string> previous;
        pid_t pid = -1;
    };

    /** The menu's texts, and the texts of its ticked items. */
    std::pair<juce::StringArray, juce::StringArray> menuTexts (NavBarComponent& bar)
    {
        juce::StringArray texts, ticked;
        auto menu = bar.getDeviceMenu ();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
        {
            texts.add (it.getItem ().text);
            if (it.getItem ().isTicked)
                ticked.add (it.getItem ().text);
        }
        return {texts, ticked};
    }
} // namespace

TEST (NavBar, StartsWithStereoOnAndOneChangeMessage)
{
    Bar b;
    EXPECT_EQ (b.counter.messages, 0) << "the first selection comes from the message loop";
    ASSERT_TRUE (pumpUntil ([&] { return b.bar.getModeButton (0).getToggleState (); }));
    flushMessages ();
    EXPECT_EQ (b.counter.messages, 1);
    EXPECT_EQ (b.bar.getSelectedMode (), OutputMode::Stereo);
    EXPECT_EQ (b.bar.getDeviceButton ().getButtonText (), "No Device");
}

TEST (NavBar, AnEightHundredPixelBarPlacesItsButtons)
{
    Bar b;
    EXPECT_EQ (b.bar.getDeviceButton ().getBounds (), juce::Rectangle<int> (16, 13, 254, 38));
    const int expectedX[] = {172, 318, 464, 610};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (b.bar.getModeButton (i).getBounds (), juce::Rectangle<int> (expectedX[i], 13, 134, 38)) << i;
}

TEST (NavBar, TheSelectedModeFollowsEveryChangeOfTheButtons)
{
    Bar b;
    ASSERT_TRUE (pumpUntil ([&] { return b.bar.getModeButton (0).getToggleState (); }));

    // Clicks (as the user's), in an order that also goes back to lower modes.
    for (int mode : {2, 1, 3, 0, 3})
    {
        const int before = b.counter.messages;
        b.bar.getModeButton (mode).triggerClick ();
        ASSERT_TRUE (pumpUntil ([&] { return b.counter.messages > before; })) << mode;
        EXPECT_EQ (b.bar.getSelectedMode (), toOutputMode (mode));
        EXPECT_EQ (b.bar.getModeForAudioThread (), toOutputMode (mode));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (b.bar.getModeButton (i).getToggleState (), i == mode) << "radio partner " << i;
    }

    // Disabling keeps the mode.
    b.bar.setModeButtonsEnabled (false);
    EXPECT_EQ (b.bar.getSelectedMode (), OutputMode::CustomStereo);
    EXPECT_TRUE (b.bar.getModeButton (3).getToggleState ());

    // No button on reads as Stereo.
    b.bar.getModeButton (3).setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (b.bar.getSelectedMode (), OutputMode::Stereo);
}

TEST (NavBar, WithoutADeviceManagerTheDeviceButtonDoesNothing)
{
    Bar b;
    EXPECT_EQ (b.bar.getDeviceMenu ().getNumItems (), 0);
    b.bar.showDeviceMenu ();
    flushMessages ();
    EXPECT_EQ (juce::ModalComponentManager::getInstance ()->getNumModalComponents (), 0);
    b.bar.selectDevice (1);
    EXPECT_EQ (b.bar.getDeviceButton ().getButtonText (), "No Device");
}

TEST (NavBar, TheButtonAndTheMenuTickShowTheDeviceThatIsReallyOpen)
{
    PrivateJackServer server;
    ASSERT_TRUE (server.start ()) << "jackd did not start";
    juce::AudioDeviceManager manager;
    ASSERT_EQ (PlayerDeviceCallback::openOutputDevice (manager, "JACK", {}, 6), "");

    juce::Component parent;
    NavBarComponent bar (&manager);
    parent.addAndMakeVisible (bar);
    const auto open = [&manager]
    {
        auto* device = manager.getCurrentAudioDevice ();
        return device != nullptr && device->isOpen () ? device->getName () : juce::String ();
    };
    ASSERT_EQ (open (), "system");

    // The open device is named and ticked.
    EXPECT_EQ (bar.getDeviceButton ().getButtonText (), "system");
    auto [texts, ticked] = menuTexts (bar);
    EXPECT_TRUE (texts.contains ("system")) << texts.joinIntoString (", ");
    EXPECT_EQ (ticked, juce::StringArray ("system"));
    const int systemItem = texts.indexOf ("system") + 1;

    // The server goes away while the menu lists its device; choosing the device then cannot open it.
    server.stop ();
    ASSERT_TRUE (pumpUntil ([&] { return open ().isEmpty (); })) << "the device still counts as open";
    bar.selectDevice (systemItem);
    EXPECT_EQ (open (), "");
    EXPECT_EQ (bar.getDeviceButton ().getButtonText (), "No Device");

    // Back again: nothing is ticked until the device is chosen, which opens it afresh.
    ASSERT_TRUE (server.start ()) << "jackd did not start again";
    std::tie (texts, ticked) = menuTexts (bar);
    EXPECT_TRUE (texts.contains ("system")) << texts.joinIntoString (", ");
    EXPECT_TRUE (ticked.isEmpty ()) << ticked.joinIntoString (", ");
    bar.selectDevice (texts.indexOf ("system") + 1);
    EXPECT_EQ (open (), "system");
    EXPECT_EQ (bar.getDeviceButton ().getButtonText (), "system");
    EXPECT_EQ (menuTexts (bar).second, juce::StringArray ("system"));

    manager.closeAudioDevice ();
}
