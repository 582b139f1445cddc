// The nav bar on its own: layout, the output mode that the audio thread reads, and the device button without
// a device manager.
#include "panels/NavBarComponent.h"
#include "tests/support/ChangeCounter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>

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
