// Sound through the main window's component on the JACK dummy server (scripts/run-tests): the test's own JACK
// client is one more output in the nav bar's device menu; choosing it routes the program's output there, where
// it is compared with the offline decode of the same file.
#include "JackCapture.h"
#include "MainWindowTestSupport.h"

#include "tests/library/ModalUser.h"
#include "tests/support/PlayerTestSupport.h"
#include "tests/support/ScreenReader.h"
#include "tests/sphere/SphereScreen.h"

#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "library/AmbiConvertDialogComponent.h"
#include "library/AmbiFileBrowserComponent.h"
#include "media/LiveOutputSuspension.h"
#include "panels/NavBarComponent.h"
#include "player/ToolbarComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <stdexcept>

using namespace MainWindowTestSupport;

namespace
{
    constexpr double deviceRate = 48000.0;

    class MainComponentSound : public ::testing::Test
    {
    protected:
        void SetUp () override
        {
            window = std::make_unique<MainWindow> ("Trevant Velorane");
            auto* device = main ().getDeviceManager ().getCurrentAudioDevice ();
            if (device == nullptr || device->getTypeName () != "JACK")
                GTEST_SKIP () << "no JACK server: the program opened "
                              << (device != nullptr ? device->getTypeName () : juce::String ("no device"));
            capture = std::make_unique<JackCapture> ("vl-capture", captureSeconds ());
            ASSERT_TRUE (capture->isOpen ());
            ASSERT_EQ (capture->sampleRate (), deviceRate);
            folder = freshFolder (::testing::UnitTest::GetInstance ()->current_test_info ()->name ());
        }

        void TearDown () override
        {
            window.reset ();
            capture.reset ();
            flushMessages ();
        }

        /** How much the capture client can record: everything from its start, silence included. */
        virtual int captureSeconds () const { return 30; }

        MainComponent& main () { return window->getMainComponent (); }
        NavBarComponent& navBar () { return main ().getNavBar (); }

        /** The device menu's texts, in item order. */
        juce::StringArray deviceMenuTexts ()
        {
            juce::StringArray texts;
            auto menu = navBar ().getDeviceMenu ();
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
                texts.add (it.getItem ().text);
            return texts;
        }

        /** Chooses the capture client in the device menu and waits until its ports receive blocks. */
        void routeOutputToCapture ()
        {
            const int item = deviceMenuTexts ().indexOf (juce::String (capture->getName ())) + 1;
            ASSERT_GT (item, 0) << deviceMenuTexts ().joinIntoString (", ").toStdString ();
            navBar ().selectDevice (item);
            ASSERT_EQ (main ().getDeviceManager ().getAudioDeviceSetup ().outputDeviceName,
                       juce::String (capture->getName ()));
            ASSERT_TRUE (pumpUntil ([this] { return capture->captured () > 0; }))
                << "nothing reached the capture client";
        }

        bool captureMore (int numSamples)
        {
            const int target = capture->captured () + numSamples;
            return pumpUntil ([this, target] { return capture->captured () >= target; }, 20000);
        }

        /** First captured sample at or after from where any of the first numChannels channels sounds. */
        int firstSound (int from, int numChannels) const
        {
            for (int i = from; i < capture->captured (); ++i)
                for (int c = 0; c < numChannels; ++c)
                    if (capture->channel (c)[i] != 0.0f)
                        return i;
            return -1;
        }

        /** Plays the selected file from its start and compares what arrived with the expected channels. */
        void playAndCompare (const std::vector<std::vector<float>>& expected, int numChannels)
        {
            const int from = capture->captured ();
            main ().getPlayer ().setPosition (0.0);
            main ().getPlayer ().start ();
            const int n = (int)expected.front ().size ();
            ASSERT_TRUE (captureMore (n + (int)(0.3 * deviceRate)));
            main ().getPlayer ().stop ();

            const int start = firstSound (from, numChannels);
            ASSERT_GE (start, 0) << "nothing reached the device";
            ASSERT_GE (capture->captured (), start + n);
            const float worst = PlayerTestSupport::largestDifference ([this] (int c) { return capture->channel (c); },
                                                                      start, expected, numChannels);
            std::cout << "largest difference to the offline decode (" << numChannels << " channels): " << worst << "\n";
            EXPECT_LT (worst, 1e-6f);
            for (int c = numChannels; c < JackCapture::numChannels; ++c)
                EXPECT_EQ (PlayerTestSupport::rms (capture->channel (c) + start, n), 0.0) << c;
            lastStart = start;
        }

        ScopedSettings settings;
        std::unique_ptr<MainWindow> window;
        std::unique_ptr<JackCapture> capture;
        juce::File folder;
        int lastStart = 0;
    };
} // namespace

TEST_F (MainComponentSound, TheDeviceMenuListsJackOutputsAndDismissingItChangesNothing)
{
    const auto texts = deviceMenuTexts ();
    EXPECT_TRUE (texts.contains ("system")) << texts.joinIntoString (", ");
    EXPECT_TRUE (texts.contains (juce::String (capture->getName ()))) << texts.joinIntoString (", ");
    EXPECT_EQ (navBar ().getDeviceButton ().getButtonText (), "system");

    auto* deviceBefore = main ().getDeviceManager ().getCurrentAudioDevice ();
    const auto setupBefore = main ().getDeviceManager ().getAudioDeviceSetup ();
    // The menu closes itself when the program has no keyboard focus: give the window the focus first.
    focusWindow (*window);
    navBar ().showDeviceMenu ();
    ASSERT_TRUE (pumpUntil ([] { return topModal () != nullptr; })) << "no menu";
    // Dismissed as by Escape or a click beside it: the menu answers 0.
    juce::PopupMenu::dismissAllActiveMenus ();
    ASSERT_TRUE (pumpUntil ([] { return topModal () == nullptr; })) << "the menu stayed open";
    flushMessages ();
    EXPECT_EQ (main ().getDeviceManager ().getCurrentAudioDevice (), deviceBefore);
    EXPECT_TRUE (main ().getDeviceManager ().getAudioDeviceSetup () == setupBefore);
    EXPECT_EQ (navBar ().getDeviceButton ().getButtonText (), "system");

    // Choosing another output reopens the device on it.
    routeOutputToCapture ();
    EXPECT_EQ (navBar ().getDeviceButton ().getButtonText (), juce::String (capture->getName ()));
    ASSERT_NE (main ().getDeviceManager ().getCurrentAudioDevice (), nullptr);
    EXPECT_EQ (main ().getDeviceManager ().getCurrentAudioDevice ()->getName (), juce::String (capture->getName ()));
    EXPECT_EQ (main ().getDeviceManager ().getCurrentAudioDevice ()->getActiveOutputChannels ().countNumberOfSetBits (),
               6);
}

TEST_F (MainComponentSound, AFumaFilePlaysItsOfflineDecodeInStereoThenIn51AfterAModeClick)
{
    routeOutputToCapture ();
    const auto file =
        PlayerTestSupport::writeFumaPlaneWave (folder.getChildFile ("left.wav"), deviceRate, 90.0, (int)deviceRate, 11);
    const auto fuma = PlayerTestSupport::readWav (file);
    main ().getFileBrowser ().selectFilePath (file.getFullPathName ());
    ASSERT_TRUE (pumpUntil ([this] { return main ().getPlayer ().getFile () != nullptr; }));
    ASSERT_EQ (navBar ().getSelectedMode (), OutputMode::Stereo);

    playAndCompare (PlayerTestSupport::decodeFumaOffline (fuma, deviceRate, OutputMode::Stereo), 2);
    // A source on the left is louder on the left.
    const auto left = PlayerTestSupport::rms (capture->channel (0) + lastStart, (int)deviceRate);
    const auto right = PlayerTestSupport::rms (capture->channel (1) + lastStart, (int)deviceRate);
    std::cout << "left/right RMS: " << left << " / " << right << "\n";
    EXPECT_GT (left, 2.0 * right);

    // A click on 5.1 SURROUND, as the user makes it; the file is opened again for a fresh decoder state.
    auto& surroundButton = navBar ().getModeButton (2);
    clickAt (surroundButton.getScreenBounds ().getCentre ());
    ASSERT_TRUE (pumpUntil ([this] { return main ().getToolbar ().getOutputMode () == OutputMode::Surround51; }))
        << "the click was lost";
    main ().getFileBrowser ().selectFilePath (file.getFullPathName ());
    flushMessages ();
    ASSERT_EQ (navBar ().getSelectedMode (), OutputMode::Surround51);

    playAndCompare (PlayerTestSupport::decodeFumaOffline (fuma, deviceRate, OutputMode::Surround51), 6);
}

TEST_F (MainComponentSound, OutputIsSilentWhileARenderHoldsTheProcessingAndResumesAfterwards)
{
    routeOutputToCapture ();
    const auto file = PlayerTestSupport::writeFumaPlaneWave (folder.getChildFile ("long.wav"), deviceRate, 30.0,
                                                             (int)(4 * deviceRate), 11);
    main ().getFileBrowser ().selectFilePath (file.getFullPathName ());
    ASSERT_TRUE (pumpUntil ([this] { return main ().getPlayer ().getFile () != nullptr; }));
    main ().getPlayer ().start ();
    const int playing = capture->captured ();
    ASSERT_TRUE (captureMore ((int)(0.3 * deviceRate)));
    ASSERT_GE (firstSound (playing, 2), 0) << "no sound before the render";

    int from = 0, to = 0;
    {
        const LiveOutputSuspension render;
        from = capture->captured ();
        ASSERT_TRUE (captureMore ((int)(0.5 * deviceRate)));
        to = capture->captured ();
    }
    const int resumed = capture->captured ();
    ASSERT_TRUE (captureMore ((int)(0.5 * deviceRate)));
    main ().getPlayer ().stop ();

    // A block already on its way when the render began may still arrive; everything after it is silent.
    const int margin = 2 * 512;
    double during = 0.0;
    for (int c = 0; c < 2; ++c)
        during += PlayerTestSupport::rms (capture->channel (c) + from + margin, to - from - margin);
    EXPECT_EQ (during, 0.0);
    const int soundAgain = firstSound (resumed, 2);
    ASSERT_GE (soundAgain, 0) << "the sound did not come back";
    std::cout << "sound resumed " << (soundAgain - resumed) << " samples after the render ended\n";
    EXPECT_LT (soundAgain - resumed, 4 * 512);
}

TEST_F (MainComponentSound, PlaybackIsAudibleAgainAfterEveryWayOutOfTheConvertFlow)
{
    using namespace modaluser;
    routeOutputToCapture ();
    const int length = (int)(30 * deviceRate);
    std::vector<std::vector<float>> capsules;
    for (juce::uint32 c = 0; c < 4; ++c)
        capsules.push_back (PlayerTestSupport::noise (length, 0.3f, 21 + c));
    const auto source = PlayerTestSupport::writeWav (folder.getChildFile ("capsules.wav"), deviceRate, capsules,
                                                     "Rec Mode=Ambisonics A;Mic Position=Upright;");
    auto& list = main ().getFileBrowser ();
    list.selectFilePath (source.getFullPathName ());
    ASSERT_TRUE (pumpUntil ([this] { return main ().getPlayer ().getFile () != nullptr; }));
    ASSERT_TRUE (list.isSelectedAmbisonicsA ());
    main ().getPlayer ().start ();
    const int playing = capture->captured ();
    ASSERT_TRUE (captureMore ((int)(0.3 * deviceRate)));
    ASSERT_GE (firstSound (playing, 2), 0) << "no sound before the flow";

    // A block already on its way when the output was gated may still arrive.
    const int margin = 2 * 512;
    const int held = (int)(0.4 * deviceRate);
    const auto level = [this, margin] (int from)
    {
        const int n = capture->captured () - from - margin;
        double sum = 0.0;
        for (int c = 0; c < 2; ++c)
            sum += PlayerTestSupport::rms (capture->channel (c) + from + margin, n);
        return sum;
    };
    // Keeps the window open until `held` samples have been captured, measures the output meanwhile, then acts.
    const auto whileOpen =
        [this, held, level] (std::function<bool (juce::Component&)> isWindow, ModalUser::Step act, double* measured)
    {
        auto openedAt = std::make_shared<int> (-1);
        return ModalUser::Step (
            [this, held, level, isWindow, act, measured, openedAt] (juce::Component& modal)
            {
                if (!isWindow (modal))
                    return false;
                if (*openedAt < 0)
                    *openedAt = capture->captured ();
                if (capture->captured () < *openedAt + held)
                    return false;
                *measured = level (*openedAt);
                return act (modal);
            });
    };
    const auto isDialog = [] (juce::Component& m) { return findChild<AmbiConvertDialogComponent> (m) != nullptr; };
    const auto isChooser = [] (juce::Component& m)
    { return dynamic_cast<juce::FileChooserDialogBox*> (&m) != nullptr; };
    const auto choose = [] (int result)
    {
        return ModalUser::Step (
            [result] (juce::Component& modal)
            {
                auto* dialog = findChild<AmbiConvertDialogComponent> (modal);
                if (result == AmbiConvertDialogComponent::resultCancelled)
                {
                    modal.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
                    return true;
                }
                (result == AmbiConvertDialogComponent::resultAmbiX ? dialog->ambixButton : dialog->fumaButton)
                    .setToggleState (true, juce::sendNotification);
                dialog->okButton.triggerClick ();
                return true;
            });
    };

    const auto written = folder.getChildFile ("converted.wav");
    const struct
    {
        const char* name;
        int choice;
        bool chooser;
        juce::File dest; // none: Cancel in the save dialog
        int alertsBefore, alertsAfter;
    } waysOut[] = {
        {"Escape in the convention dialog", AmbiConvertDialogComponent::resultCancelled, false, {}, 0, 0},
        {"Cancel in the save dialog", AmbiConvertDialogComponent::resultAmbiX, true, {}, 0, 0},
        {"the recording itself as destination", AmbiConvertDialogComponent::resultFuMa, true, source, 1, 1},
        {"a destination in a missing folder", AmbiConvertDialogComponent::resultFuMa, true,
         folder.getChildFile ("no such folder/out.wav"), 0, 1},
        {"a converted file written", AmbiConvertDialogComponent::resultAmbiX, true, written, 0, 0},
    };

    for (const auto& way : waysOut)
    {
        SCOPED_TRACE (way.name);
        ASSERT_TRUE (main ().getPlayer ().isPlaying ());
        double inDialog = -1.0, inChooser = -1.0;
        ModalUser user;
        user.then (whileOpen (isDialog, choose (way.choice), &inDialog));
        if (way.chooser)
            user.then (whileOpen (isChooser, saveAs (way.dest), &inChooser));
        for (int i = 0; i < way.alertsBefore; ++i)
            user.then (answerAlert (1)); // the framework's "Overwrite?"
        for (int i = 0; i < way.alertsAfter; ++i)
            user.then (answerAlert (0)); // "Unable to export", shown once the flow has ended

        list.convertSelected ();
        int resumed = capture->captured ();
        if (way.dest == written)
        {
            // The converted file is listed, selected and opened in place of the source, stopped as after any
            // other selection; played, it sounds at once.
            ASSERT_TRUE (pumpUntil ([&] { return main ().getPlayer ().getFileInfo ().path == written; }))
                << "the converted file is not opened";
            EXPECT_EQ (list.getSelectedFilePath (), written.getFullPathName ());
            main ().getPlayer ().start ();
            resumed = capture->captured ();
        }
        ASSERT_TRUE (captureMore ((int)(0.5 * deviceRate)));
        ASSERT_TRUE (pumpUntil ([&user] { return user.isDone (); }));

        EXPECT_GT (inDialog, 0.0) << "the convention dialog does not silence playback";
        if (way.chooser)
        {
            EXPECT_EQ (inChooser, 0.0) << "playback is silent while the save dialog is open";
        }
        const int soundAgain = firstSound (resumed, 2);
        ASSERT_GE (soundAgain, 0) << "the sound did not come back";
        std::cout << way.name << ": sound " << (soundAgain - resumed) << " samples after the flow ended\n";
        EXPECT_LT (soundAgain - resumed, 4 * 512);
        EXPECT_GT (level (resumed), 0.0);
    }
    main ().getPlayer ().stop ();
    EXPECT_TRUE (written.existsAsFile ());
}

namespace
{
    /** The toolbar's child with this component ID (its member name). */
    template <typename T> T& toolbarChild (ToolbarComponent& toolbar, const char* id)
    {
        auto* found = dynamic_cast<T*> (toolbar.findChildWithID (id));
        if (found == nullptr)
            throw std::runtime_error (std::string ("no child ") + id);
        return *found;
    }

    /** Clicks the centre of a component on the screen, as the user does. */
    void clickOn (juce::Component& component)
    {
        clickAt (component.getScreenBounds ().getCentre ());
    }

    /** Clicks row (0 = top) of the file list. */
    void clickRow (AmbiFileBrowserComponent& list, int row)
    {
        auto& box = list.getListBox ();
        clickAt (box.localPointToGlobal (box.getRowPosition (row, true).getCentre ()));
    }

    /** Waits until the sphere has drawn what it shows and then drew nothing more for a while. */
    void waitForSphereToSettle (SphereComponent& sphere)
    {
        for (int frames = -1, tries = 0; frames != sphere.getFramesDrawn () && tries < 25; ++tries)
        {
            frames = sphere.getFramesDrawn ();
            pumpUntil ([] { return false; }, 200);
        }
    }

    std::vector<std::vector<float>> noiseChannels (int numChannels, int numSamples)
    {
        std::vector<std::vector<float>> channels;
        for (int c = 0; c < numChannels; ++c)
            channels.push_back (PlayerTestSupport::noise (numSamples, 0.3f, 40 + (juce::uint32)c));
        return channels;
    }
} // namespace

namespace
{
    /** Long walks through the window with sound checked along the way. */
    class MainComponentSoundAcrossFiles : public MainComponentSound
    {
    protected:
        int captureSeconds () const override { return 120; }
    };
} // namespace

// The sphere shows, and the device receives, the mode that is lit, also when a decoded file chose another mode
// between two ambisonic ones.
TEST_F (MainComponentSoundAcrossFiles, TheSphereShowsAndTheDeviceHearsTheLitModeFromOneFileToTheNext)
{
    routeOutputToCapture ();
    auto& list = main ().getFileBrowser ();
    auto& toolbar = main ().getToolbar ();
    auto& sphere = toolbarChild<SphereComponent> (toolbar, "sphere");
    const int n = (int)(4 * deviceRate);
    const auto field =
        PlayerTestSupport::writeFumaPlaneWave (folder.getChildFile ("field.wav"), deviceRate, 30.0, n, 3);
    const auto stereo =
        PlayerTestSupport::writeWav (folder.getChildFile ("stereo.wav"), deviceRate, noiseChannels (2, n));
    const auto surround =
        PlayerTestSupport::writeWav (folder.getChildFile ("surround.wav"), deviceRate, noiseChannels (6, n));
    for (const auto& f : {field, stereo, surround})
        ASSERT_TRUE (list.addFile (f));
    const auto opened = [this] (const juce::File& f)
    { return pumpUntil ([&] { return main ().getPlayer ().getFileInfo ().path == f; }); };

    // Where the view draws a surround arrow and the left pointer (scene to window pixels).
    const auto side = sphere.getWidth ();
    ASSERT_EQ (side, sphere.getHeight ());
    const auto origin = window->getLocalPoint (&sphere, juce::Point<int> ());
    using namespace SphereScreen;
    const auto surroundArrow = origin + project (base, arrowHead ({1, 0, 0.2}), side);
    const auto leftPointer = origin + project (base, along ({std::sin (pi / 4), 0, -std::cos (pi / 4)}, 0.9), side);

    const struct
    {
        const char* name;
        int litFirst;   // mode button clicked with the ambisonic file
        int decodedRow; // the decoded file selected next
        OutputMode lit; // the mode lit once the ambisonic file is back
        int layout;     // the sphere's arrows: 0 stereo, 1 5.1
        int channels;
    } cases[] = {
        {"5.1, then a Stereo file", 2, 1, OutputMode::Stereo, 0, 2},
        {"CUSTOM LR, then a Stereo file", 3, 1, OutputMode::Stereo, 0, 2},
        {"STEREO, then a 5.1 file", 0, 2, OutputMode::Surround51, 1, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        clickRow (list, 0);
        ASSERT_TRUE (opened (field));
        clickOn (navBar ().getModeButton (c.litFirst));
        ASSERT_TRUE (pumpUntil ([&] { return toolbar.getOutputMode () == toOutputMode (c.litFirst); }))
            << "the click was lost";

        clickRow (list, c.decodedRow);
        ASSERT_TRUE (opened (c.decodedRow == 1 ? stereo : surround));
        ASSERT_TRUE (pumpUntil ([&] { return toolbar.getOutputMode () == c.lit; }));
        clickRow (list, 0);
        ASSERT_TRUE (opened (field));
        flushMessages ();

        EXPECT_EQ (navBar ().getSelectedMode (), c.lit);
        EXPECT_EQ (toolbar.getOutputMode (), c.lit);
        EXPECT_EQ (sphere.getScene ().getMarkerLayout (), c.layout);
        EXPECT_EQ (toolbar.getControlMode (), ToolbarComponent::rotationControls);

        // What the user sees: surround arrows only in 5.1, no microphone pointer.
        waitForSphereToSettle (sphere);
        const auto shot = ScreenReader ().grab (*window);
        ASSERT_TRUE (shot.isValid ());
        const auto file = artefactFolder ().getChildFile (juce::String ("mode-across-files-") + c.name + ".png");
        file.deleteFile ();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat ().writeImageToStream (shot, out);
        EXPECT_EQ (countAround (shot, surroundArrow, 1, isTeal) > 0, c.layout == 1) << "the left surround arrow";
        EXPECT_EQ (countAround (shot, leftPointer, 30, isPointerRing), 0) << "no microphone pointer";

        // What the device receives: the lit mode's channels.
        const int from = capture->captured ();
        main ().getPlayer ().start ();
        ASSERT_TRUE (captureMore ((int)(0.5 * deviceRate)));
        main ().getPlayer ().stop ();
        const int to = capture->captured ();
        for (int ch = 0; ch < JackCapture::numChannels; ++ch)
        {
            const auto level = PlayerTestSupport::rms (capture->channel (ch) + from, to - from);
            std::cout << c.name << ": channel " << ch << " RMS " << level << "\n";
            EXPECT_EQ (level > 0.0, ch < c.channels) << "channel " << ch;
        }
    }
}

// CUSTOM LR keeps both microphones where they are and shows the one whose button is ticked: also after a decoded
// file came first, and after leaving the mode and coming back. A source front-right is heard by the right
// microphone (45 degrees: pointing at it) at full gain and by the left one (315 degrees) at half.
TEST_F (MainComponentSoundAcrossFiles, CustomStereoShowsTheTickedMicrophoneAndPlaysBothWhereTheyPoint)
{
    routeOutputToCapture ();
    auto& list = main ().getFileBrowser ();
    auto& toolbar = main ().getToolbar ();
    const int n = (int)(4 * deviceRate);
    const auto stereo =
        PlayerTestSupport::writeWav (folder.getChildFile ("stereo.wav"), deviceRate, noiseChannels (2, n));
    const auto field =
        PlayerTestSupport::writeFumaPlaneWave (folder.getChildFile ("front-right.wav"), deviceRate, -45.0, n, 5);
    ASSERT_TRUE (list.addFile (stereo));
    ASSERT_TRUE (pumpUntil ([&] { return main ().getPlayer ().getFileInfo ().path == stereo; }));
    ASSERT_TRUE (list.addFile (field));
    ASSERT_TRUE (pumpUntil ([&] { return main ().getPlayer ().getFileInfo ().path == field; }));

    const auto value = [&] (const char* id) { return toolbarChild<juce::Slider> (toolbar, id).getValue (); };
    const auto shown = [&] (const char* id) { return toolbarChild<juce::Component> (toolbar, id).isVisible (); };
    auto& customLR = navBar ().getModeButton (3);
    // The Stereo file lit its only mode through a posted click; it must land before ours, not after it. The
    // window is new, and the X server may not route the first click to it until it has mapped and taken the
    // pointer: that click is tried again, a few times, each time waiting for the mode to change.
    flushMessages ();
    bool lit = false;
    for (int attempt = 0; attempt < 3 && !lit; ++attempt)
    {
        clickOn (customLR);
        lit = pumpUntil ([&] { return toolbar.getOutputMode () == OutputMode::CustomStereo; }, 3000);
    }
    ASSERT_TRUE (lit) << "the click was lost";
    flushMessages ();
    EXPECT_EQ (value ("leftAzimuthSlider"), 315.0);
    EXPECT_EQ (value ("rightAzimuthSlider"), 45.0);
    EXPECT_EQ (value ("leftElevationSlider"), 0.0);
    EXPECT_EQ (value ("rightElevationSlider"), 0.0);

    auto& right = toolbarChild<juce::ToggleButton> (toolbar, "rightMicButton");
    clickOn (right);
    ASSERT_TRUE (pumpUntil ([&] { return right.getToggleState (); })) << "the click was lost";
    clickOn (navBar ().getModeButton (0));
    ASSERT_TRUE (pumpUntil ([&] { return toolbar.getOutputMode () == OutputMode::Stereo; }));
    clickOn (customLR);
    ASSERT_TRUE (pumpUntil ([&] { return toolbar.getOutputMode () == OutputMode::CustomStereo; }));
    flushMessages ();
    EXPECT_TRUE (right.getToggleState ());
    EXPECT_EQ (toolbar.getControlMode (), ToolbarComponent::rightMicControls);
    EXPECT_TRUE (shown ("rightAzimuthSlider"));
    EXPECT_FALSE (shown ("leftAzimuthSlider"));
    EXPECT_EQ (toolbarChild<juce::Label> (toolbar, "horizontalValueLabel").getText (),
               juce::String (juce::CharPointer_UTF8 ("45\xc2\xb0")));
    EXPECT_EQ (value ("leftAzimuthSlider"), 315.0);
    EXPECT_EQ (value ("rightAzimuthSlider"), 45.0);

    // Heard: after the microphones' ramp, right = the source, left = half of it.
    const int from = capture->captured ();
    main ().getPlayer ().setPosition (0.0);
    main ().getPlayer ().start ();
    ASSERT_TRUE (captureMore ((int)(1.0 * deviceRate)));
    main ().getPlayer ().stop ();
    const int start = firstSound (from, 2);
    ASSERT_GE (start, 0) << "nothing reached the device";
    const int skip = (int)(0.1 * deviceRate), m = (int)(0.5 * deviceRate);
    const auto fuma = PlayerTestSupport::readWav (field);
    const auto source = std::sqrt (2.0) * PlayerTestSupport::rms (fuma[0].data () + skip, m);
    const auto leftLevel = PlayerTestSupport::rms (capture->channel (0) + start + skip, m);
    const auto rightLevel = PlayerTestSupport::rms (capture->channel (1) + start + skip, m);
    std::cout << "source " << source << ", left " << leftLevel << ", right " << rightLevel << "\n";
    EXPECT_NEAR (rightLevel / source, 1.0, 0.01);
    EXPECT_NEAR (leftLevel / source, 0.5, 0.01);
}
