// The About window on the test display, measured by the X server (xdotool) and photographed (read back from the
// server): exactly its 800 x 450 picture, with no strip of the window's grey background below it.
#include "panels/AboutComponent.h"
#include "tests/panels/PanelTestSupport.h"
#include "tests/support/ProgramDriver.h"

TEST (AboutWindowSize, TheWindowIsExactlyThePicture)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty ())
        GTEST_SKIP () << "no display";
    juce::Component::SafePointer<juce::DialogWindow> window (AboutComponent::showAboutWindow ());
    ASSERT_NE (window, nullptr);
    auto* peer = window->getPeer ();
    ASSERT_NE (peer, nullptr);
    const auto id = juce::String ((juce::uint64) (juce::pointer_sized_uint)peer->getNativeHandle ());

    // The X server's answer once the window is mapped at its final size.
    juce::Rectangle<int> bounds;
    const auto deadline = juce::Time::getMillisecondCounter () + 10000;
    while (juce::Time::getMillisecondCounter () < deadline)
    {
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
        bounds = ProgramDriver::windowBounds (id);
        if (bounds.getWidth () == 800 && bounds.getHeight () == 450)
            break;
    }
    EXPECT_EQ (bounds.getWidth (), 800);
    EXPECT_EQ (bounds.getHeight (), 450);

    const auto shot = ProgramDriver::screenshot (
        id, looktest::artefactFolder ().getChildFile ("about-window-" + juce::String (bounds.getWidth ()) + "x" +
                                                      juce::String (bounds.getHeight ()) + ".png"));
    ASSERT_TRUE (shot.isValid ());
    // The picture's own bottom rows are dark on the left and a light gradient on the right, never the flat grey.
    const auto grey = juce::Colour (0xffd3d3d3);
    const auto bottom = juce::Rectangle<int> (0, shot.getHeight () - 20, shot.getWidth (), 20);
    EXPECT_LT (ProgramDriver::countPixels (shot, bottom, grey), bottom.getWidth () * bottom.getHeight () / 4);
    int dark = 0;
    for (int y = shot.getHeight () - 20; y < shot.getHeight (); ++y)
        for (int x = 0; x < 260; ++x)
            dark += shot.getPixelAt (x, y).getBrightness () < 0.3f ? 1 : 0;
    EXPECT_GT (dark, 260 * 20 / 2) << "the picture's dark left side reaches the bottom";
    window->closeButtonPressed ();
}
