// The toolbar without a window: its controls per file format and output mode, the trim bar's drag, the direction
// sliders' double-click, Return, and pictures of each control mode kept for review.
#include "tests/look/LookTestSupport.h"
#include "tests/support/ScreenReader.h"
#include "ToolbarTestSupport.h"
#include "look/BRImageSlider.h"
#include "look/EmbeddedImage.h"
#include "media/VLFile.h"
#include "player/CorrectionFilterForConversion.h"

#include <cmath>

using namespace toolbartest;

namespace
{
    // The unit suffix on every angle read-out; the tests compare whole strings such as "315" +
    // degree.
    const juce::String degree (juce::CharPointer_UTF8 ("\xc2\xb0"));

    // Each name gets a fresh folder of its own, so no two tests share a file. The channel count
    // and the history decide how the toolbar classifies the recording.
    juce::File recording (const juce::String& name, int channels, double seconds, const juce::String& history)
    {
        return writeRecording (PlayerTestSupport::freshFolder ("toolbar-" + name).getChildFile (name + ".wav"),
                               channels, seconds, history);
    }

    // Looks the control up by component ID. A missing ID throws from child, which fails the test
    // rather than dereferencing null.
    bool visible (ToolbarComponent& t, const char* id)
    {
        return child<juce::Component> (t, id).isVisible ();
    }

    // Reads a read-out's current text. Like visible, it throws when the ID names no Label.
    juce::String text (ToolbarComponent& t, const char* id)
    {
        return child<juce::Label> (t, id).getText ();
    }

    // The rotation controls of control mode 1. The tests expect all six to be shown or hidden
    // together, following whether the sphere is shown.
    const char* const rotationIds[] = {"horizontalSlider", "verticalSlider", "rollKnob",
                                       "rollScale",        "rollValueLabel", "rollCaption"};
    // The custom-stereo pointer controls. Only the selected pointer's azimuth and elevation
    // sliders are expected visible, always alongside both microphone buttons.
    const char* const microphoneIds[] = {"leftAzimuthSlider",    "leftElevationSlider", "rightAzimuthSlider",
                                         "rightElevationSlider", "leftMicButton",       "rightMicButton"};

    /** The control modes the screenshots show, each with the name its pictures are saved under. */
    struct ControlMode
    {
        OutputMode outputMode;
        // Whether to switch from the left pointer to the right one after setting the mode; only
        // the CustomStereo entry uses it.
        bool rightMicrophone;
        const char* name;
    };
    // Three entries, one for each set of direction controls that the screenshot tests capture and
    // save under name.
    const ControlMode controlModes[] = {{OutputMode::Stereo, false, "rotation"},
                                        {OutputMode::CustomStereo, false, "left-microphone"},
                                        {OutputMode::CustomStereo, true, "right-microphone"}};

    /** Switches the toolbar to the mode; the right microphone is chosen with its button, as the user does. */
    void showControlMode (ToolbarComponent& t, const ControlMode& m)
    {
        // Setting the output mode alone leaves the left pointer selected; the right one needs the
        // click below.
        t.setOutputMode (m.outputMode);
        if (m.rightMicrophone)
            child<juce::ToggleButton> (t, "rightMicButton").triggerClick ();
    }

    /** Writes image as a PNG file called fileName into the test artefacts; false when that fails. */
    bool saveArtefact (const juce::Image& image, const juce::String& fileName)
    {
        // The old file is deleted first because juce::FileOutputStream appends to an existing
        // file. Without that, a rerun would add a second PNG after the old one.
        const auto file = looktest::artefactFolder ().getChildFile (fileName);
        file.deleteFile ();
        juce::FileOutputStream out (file);
        // openedOk is checked first, so no write is attempted on a stream that failed to open.
        return out.openedOk () && juce::PNGImageFormat ().writeImageToStream (image, out);
    }
} // namespace

TEST (ToolbarFormatTime, WholeSecondsAsHoursMinutesSeconds)
{
    // Fractions are dropped, not rounded: 59.99 gives 59 s, and 86399.999 stays one second short
    // of a day. 3725.9 is 3600 + 120 + 5, so it reads 01:02:05. 360000 shows 100 hours, so hours
    // neither wrap at 24 nor stop at two digits.
    const struct
    {
        double seconds;
        const char* expected;
    } cases[] = {{0.0, "00:00:00"},       {0.5, "00:00:00"},       {59.99, "00:00:59"},
                 {60.0, "00:01:00"},      {3600.0, "01:00:00"},    {3725.9, "01:02:05"},
                 {86399.999, "23:59:59"}, {360000.0, "100:00:00"}, {5999.0, "01:39:59"}};
    // Streaming the seconds into the failure message identifies the case that broke.
    for (const auto& c : cases)
        EXPECT_EQ (ToolbarComponent::formatTime (c.seconds), c.expected) << c.seconds;
}

TEST (Toolbar, StereoFileShowsItsPictureAndNoDirectionControls)
{
    // Two channels and no coding history, so the toolbar treats the file as plain stereo.
    Rig rig (recording ("stereo", 2, 3.0, {}));
    auto& t = rig.toolbar;

    // A stereo file has no directions to steer. The picture replaces the sphere, and every
    // rotation and microphone control, scale and read-out stays hidden.
    EXPECT_TRUE (visible (t, "formatPicture"));
    EXPECT_FALSE (visible (t, "sphere"));
    EXPECT_FALSE (visible (t, "correctionFilterButton"));
    for (auto* id : rotationIds)
        EXPECT_FALSE (visible (t, id)) << id;
    for (auto* id : microphoneIds)
        EXPECT_FALSE (visible (t, id)) << id;
    for (auto* id : {"horizontalValueLabel", "verticalValueLabel", "horizontalCaption", "verticalCaption",
                     "horizontalScale", "verticalScale"})
        EXPECT_FALSE (visible (t, id)) << id;

    // The two-loudspeaker picture (389 x 219) is drawn centred in the square the sphere would take.
    const auto& picture = child<juce::ImageComponent> (t, "formatPicture");
    // The component keeps the embedded image at its own pixel size; scaling happens only when it
    // is drawn.
    EXPECT_EQ (picture.getImage ().getBounds (), embeddedImage ("NC_Stereo_png").getBounds ());
    // The square's side for the Rig's 1000 x 700 toolbar is min(500, 700 - 256) = 444. The square
    // is placed at x = 500 - 222 = 278, y = 64.
    const auto d = juce::jmin (1000 / 2, 700 - 256);
    EXPECT_EQ (picture.getBounds (), juce::Rectangle<int> (500 - d / 2, 64, d, d));
    // Renders the toolbar, crops to the picture's square, and finds the area its visible pixels
    // cover, in coordinates relative to the square.
    const auto drawn = looktest::opaqueBounds (looktest::render (t).getClippedImage (picture.getBounds ()), 8);
    // Centred placement scales the picture to fit the square, keeping its proportions.
    const auto fittedHeight = juce::roundToInt (219.0 * d / 389.0);
    // 219 * 444 / 389 rounds to 250, so the picture's band starts at y = (444 - 250) / 2 = 97. One
    // pixel of slack allows for rounding at the edges.
    const juce::Rectangle<int> centred (0, (d - fittedHeight) / 2, d, fittedHeight);
    EXPECT_TRUE (centred.expanded (1).contains (drawn)) << drawn.toString () << " in " << centred.toString ();
    // The drawn picture must also be wider than 291 pixels, three quarters of its own width. This
    // rules out an image that only sits inside the band without filling it.
    EXPECT_GT (drawn.getWidth (), 389 * 3 / 4);

    // A 3-second file: END and the duration both show its whole length. The position read-out
    // pairs the play head with the time left up to END.
    EXPECT_EQ (text (t, "endLabel"), "00:00:03");
    EXPECT_EQ (text (t, "durationLabel"), "00:00:03");
    EXPECT_EQ (text (t, "positionLabel"), "00:00:00 / 00:00:03");
}

TEST (Toolbar, CorrectionToggleOnlyForAmbisonicFilesWithoutTheFilter)
{
    // Each case gives a recording's channels, its coding history and the expected sphere and
    // toggle. FuMa with Correction Filter=On hides the toggle and Off shows it. Binaural stereo,
    // and six channels without history, get the format picture instead of the sphere.
    const struct
    {
        const char* name;
        int channels;
        const char* history;
        bool sphere, toggle;
    } cases[] = {{"fuma-corrected", 4, "Rec Mode=FuMa;Correction Filter=On;", true, false},
                 {"fuma-plain", 4, "Rec Mode=FuMa;Correction Filter=Off;", true, true},
                 {"binaural", 2, "Rec Mode=Binaural;", false, false},
                 {"surround", 6, {}, false, false}};
    for (const auto& c : cases)
    {
        // SCOPED_TRACE adds the case name to every failure inside the loop body.
        SCOPED_TRACE (c.name);
        // Each case gets a new Rig, so every file is loaded into a fresh player and toolbar.
        Rig rig (recording (c.name, c.channels, 1.0, c.history));
        auto& t = rig.toolbar;
        EXPECT_EQ (visible (t, "sphere"), c.sphere);
        EXPECT_EQ (visible (t, "formatPicture"), !c.sphere);
        EXPECT_EQ (visible (t, "correctionFilterButton"), c.toggle);
        for (auto* id : rotationIds)
            EXPECT_EQ (visible (t, id), c.sphere) << id;
        EXPECT_FALSE (visible (t, "leftMicButton"));
        // Control mode 1 is rotation with the sphere; 0 means the file has no direction controls.
        EXPECT_EQ (t.getControlMode (), c.sphere ? 1 : 0);
    }
}

TEST (Toolbar, CustomStereoShowsTheLeftMicrophoneFromThePointers)
{
    // A FuMa file, so the toolbar starts in rotation mode with the sphere before the switch.
    Rig rig (recording ("custom", 4, 1.0, "Rec Mode=FuMa;"));
    auto& t = rig.toolbar;
    // Custom stereo replaces the rotation controls with the left pointer's sliders and both
    // microphone buttons.
    t.setOutputMode (OutputMode::CustomStereo);
    PlayerTestSupport::pumpFor (50); // the slider values arrive asynchronously

    EXPECT_FALSE (visible (t, "rollKnob"));
    EXPECT_FALSE (visible (t, "horizontalSlider"));
    EXPECT_TRUE (visible (t, "leftAzimuthSlider"));
    EXPECT_TRUE (visible (t, "leftElevationSlider"));
    EXPECT_FALSE (visible (t, "rightAzimuthSlider"));
    EXPECT_TRUE (visible (t, "leftMicButton"));
    EXPECT_TRUE (visible (t, "rightMicButton"));
    // The pointers start 45 degrees to the front-left and front-right.
    EXPECT_EQ (child<juce::Slider> (t, "leftAzimuthSlider").getValue (), 315.0);
    EXPECT_EQ (child<juce::Slider> (t, "leftElevationSlider").getValue (), 0.0);
    EXPECT_EQ (child<juce::Slider> (t, "rightAzimuthSlider").getValue (), 45.0);
    // The shared horizontal read-out shows the selected pointer's azimuth, here the left one's
    // 315.
    EXPECT_EQ (text (t, "horizontalValueLabel"), "315" + degree);

    // Clicking the right microphone button selects the right pointer. The mode becomes 2, its
    // sliders replace the left ones, and the read-out switches to 45.
    child<juce::ToggleButton> (t, "rightMicButton").triggerClick ();
    PlayerTestSupport::pumpFor (50);
    EXPECT_EQ (t.getControlMode (), 2);
    EXPECT_TRUE (visible (t, "rightAzimuthSlider"));
    EXPECT_FALSE (visible (t, "leftAzimuthSlider"));
    EXPECT_EQ (text (t, "horizontalValueLabel"), "45" + degree);

    // Back to a loudspeaker mode: the rotation controls return.
    t.setOutputMode (OutputMode::Surround51);
    // 5.1 is a loudspeaker mode, so the control mode goes back to rotation.
    EXPECT_EQ (t.getControlMode (), 1);
    EXPECT_TRUE (visible (t, "rollKnob"));
    EXPECT_FALSE (visible (t, "leftMicButton"));
}

TEST (Toolbar, TrimDragChangesOnlyTheReadOutsUntilReleased)
{
    Rig rig (recording ("trim", 4, 10.0, "Rec Mode=FuMa;"));
    auto& t = rig.toolbar;
    auto& trimmer = child<MediaTrimmerComponent> (t, "trimmer");
    const auto w = (float)trimmer.getWidth ();
    // The trimmer's track runs from x = 20 to w - 20. endHandle sits on the END thumb at the
    // track's right end, middle lies half-way along, and y = 12 is inside the bar.
    const juce::Point<float> endHandle (w - 20.0f, 12.0f), middle (20.0f + 0.5f * (w - 40.0f), 12.0f);

    // The press lands on END. The drag event is flagged as dragged and keeps the press position,
    // as a real drag would.
    trimmer.mouseDown (mouseEvent (trimmer, endHandle, endHandle));
    trimmer.mouseDrag (mouseEvent (trimmer, middle, endHandle, 1, true));
    PlayerTestSupport::pumpFor (30);
    // The test expects thumb 2, END, to be the one dragged. Its value is a fraction of the file,
    // so 0.5 of 10 s reads as 5 s.
    ASSERT_EQ (trimmer.getThumbBeingDragged (), 2);
    ASSERT_NEAR (trimmer.getMaxValue (), 0.5, 0.01);
    EXPECT_EQ (text (t, "endLabel"), "00:00:05");
    EXPECT_EQ (text (t, "durationLabel"), "00:00:05");
    EXPECT_EQ (text (t, "startLabel"), "00:00:00");
    EXPECT_DOUBLE_EQ (rig.player.getEnd (), 10.0) << "the player changes only when the drag ends";

    trimmer.mouseUp (mouseEvent (trimmer, middle, endHandle, 1, true));
    PlayerTestSupport::pumpFor (30);
    // Released half-way, END becomes 5 s within one pixel's worth of time, which is 10 s spread
    // over w - 40 pixels.
    EXPECT_NEAR (rig.player.getEnd (), 5.0, 10.0 / (w - 40.0f));
    EXPECT_DOUBLE_EQ (rig.player.getStart (), 0.0);
    // After the release END keeps the value it showed during the drag.
    EXPECT_EQ (text (t, "endLabel"), "00:00:05");
}

// REMAINING is the time left up to END: while END is dragged, once it is released, and as the play head moves.
TEST (Toolbar, RemainingCountsDownToEndNotToTheEndOfTheFile)
{
    Rig rig (recording ("remaining", 4, 10.0, "Rec Mode=FuMa;"));
    auto& t = rig.toolbar;
    auto& trimmer = child<MediaTrimmerComponent> (t, "trimmer");
    const auto w = (float)trimmer.getWidth ();
    // at6s is 60 % of the way along the same track, which on a 10 s file puts END at 6 s.
    const juce::Point<float> endHandle (w - 20.0f, 12.0f), at6s (20.0f + 0.6f * (w - 40.0f), 12.0f);

    trimmer.mouseDown (mouseEvent (trimmer, endHandle, endHandle));
    trimmer.mouseDrag (mouseEvent (trimmer, at6s, endHandle, 1, true));
    PlayerTestSupport::pumpFor (30); // a drag's value changes arrive asynchronously
    ASSERT_NEAR (trimmer.getMaxValue (), 0.6, 0.01);
    // From 0 s, what remains is the END read-out itself.
    EXPECT_EQ (text (t, "positionLabel"), "00:00:00 / " + text (t, "endLabel")) << "while END is dragged";
    // END must really have moved off the full 10 s; otherwise the check above would compare
    // unchanged text.
    EXPECT_NE (text (t, "endLabel"), "00:00:10");
    trimmer.mouseUp (mouseEvent (trimmer, at6s, endHandle, 1, true));
    PlayerTestSupport::pumpFor (30);
    ASSERT_NEAR (rig.player.getEnd (), 6.0, 0.1);
    EXPECT_EQ (text (t, "positionLabel"), "00:00:00 / " + text (t, "endLabel")) << "once END is set";

    // END is set exactly to 6 s so the read-outs below are exact; the drag only placed it within
    // 0.1 s.
    rig.player.setEnd (6.0);

    const struct
    {
        double position;
        const char* expected;
    } heads[] = {{2.0, "00:00:02 / 00:00:04"}, {5.5, "00:00:05 / 00:00:00"}};
    for (const auto& h : heads)
    {
        rig.player.setPosition (h.position);
        // Called directly rather than waiting for the timer, so the read-out updates before the
        // check.
        t.timerCallback (); // the play head's tick
        EXPECT_EQ (text (t, "positionLabel"), h.expected) << h.position;
    }
}

TEST (Toolbar, DoubleClickReturnsADirectionSliderToZeroAndAppliesIt)
{
    Rig rig (recording ("doubleclick", 4, 1.0, "Rec Mode=FuMa;"));
    auto& t = rig.toolbar;
    auto& sphere = child<SphereComponent> (t, "sphere");

    // In stereo the three rotation controls each have their own read-out. In custom stereo the
    // left pointer's azimuth and elevation share the horizontal and vertical read-outs.
    const struct
    {
        OutputMode outputMode;
        const char* slider;
        const char* readOut;
    } cases[] = {{OutputMode::Stereo, "horizontalSlider", "horizontalValueLabel"},
                 {OutputMode::Stereo, "verticalSlider", "verticalValueLabel"},
                 {OutputMode::Stereo, "rollKnob", "rollValueLabel"},
                 {OutputMode::CustomStereo, "leftAzimuthSlider", "horizontalValueLabel"},
                 {OutputMode::CustomStereo, "leftElevationSlider", "verticalValueLabel"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slider);
        // Switching the mode each time also covers the step back from stereo to custom stereo
        // between the third and fourth cases.
        t.setOutputMode (c.outputMode);
        PlayerTestSupport::pumpFor (30);
        auto& slider = child<BRImageSlider> (t, c.slider);
        // sendNotificationSync updates the read-out before the next line checks it.
        slider.setValue (90.0, juce::sendNotificationSync);
        EXPECT_EQ (text (t, c.readOut), "90" + degree);

        const juce::Point<float> centre (slider.getWidth () * 0.5f, slider.getHeight () * 0.5f);
        // A two-click event at the slider's centre must reset the value to 0 and also update the
        // read-out.
        slider.mouseDoubleClick (mouseEvent (slider, centre, centre, 2));
        EXPECT_EQ (slider.getValue (), 0.0);
        EXPECT_EQ (text (t, c.readOut), "0" + degree);

        if (c.outputMode == OutputMode::Stereo)
        {
            // All three rotations at zero again: the sphere shows its base view.
            for (auto* other : rotationIds)
                if (auto* s = dynamic_cast<juce::Slider*> (t.findChildWithID (other)))
                    s->setValue (0.0, juce::sendNotificationSync);
            // Non-slider IDs in rotationIds, such as the labels and the scale, fail the
            // dynamic_cast and are skipped. With every rotation slider at 0, each of the 16 view
            // matrix elements must equal the base within 1e-6.
            const auto view = sphere.getScene ().getViewMatrix ();
            const auto& base = sphere.getScene ().getBaseMatrix ();
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR (view[i], base[i], 1e-6f) << i;
        }
        else
        {
            // The left pointer follows: a value (azimuth or elevation) of 0 points along that axis.
            const auto angles = sphere.getPointerAngles ();
            // Compared as std::string because c.slider is a C string; comparing the pointers would
            // not compare the text.
            if (std::string (c.slider) == "leftAzimuthSlider")
                EXPECT_NEAR (angles.leftAzimuth, 0.0f, 1e-5f);
            else
                EXPECT_NEAR (angles.leftElevation, 0.0f, 1e-5f);
        }
    }
}

TEST (Toolbar, ReturnJumpsToTheBeginningOfTheFileNotToStart)
{
    Rig rig (recording ("return", 4, 6.0, "Rec Mode=FuMa;"));
    auto& t = rig.toolbar;
    // Setting START moves the play head to 3 s, as the assertion confirms, so Return has a
    // position to change.
    rig.player.setStart (3.0);
    ASSERT_DOUBLE_EQ (rig.player.getPosition (), 3.0);

    // Return is consumed and puts the play head at 0, not at START. The read-out then shows the
    // full 6 s left.
    EXPECT_TRUE (t.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_DOUBLE_EQ (rig.player.getPosition (), 0.0);
    EXPECT_EQ (text (t, "positionLabel"), "00:00:00 / 00:00:06");
    // Other keys return false, leaving them for other handlers.
    EXPECT_FALSE (t.keyPressed (juce::KeyPress ('a')));
}

TEST (Toolbar, PlayButtonTurnsOffWhenThePlayerStops)
{
    Rig rig (recording ("play", 4, 2.0, "Rec Mode=FuMa;"));
    auto& t = rig.toolbar;
    auto& play = child<BRImageButton> (t, "playButton");

    // Playback starts through the button's handler and asynchronously, hence the wait of up to 5
    // s.
    play.triggerClick ();
    ASSERT_TRUE (PlayerTestSupport::pumpUntil ([&] { return rig.player.isPlaying (); }, 5000));
    EXPECT_TRUE (play.getToggleState ());
    // The toolbar's timer drives the read-outs while the player plays.
    EXPECT_TRUE (t.isTimerRunning ());

    rig.player.stop (); // as at the end of the data: the player reports the stop
    // The button's toggle follows the player's stop report, which arrives through the message
    // loop.
    ASSERT_TRUE (PlayerTestSupport::pumpUntil ([&] { return !play.getToggleState (); }, 5000));
    EXPECT_TRUE (t.isTimerRunning ()) << "the read-outs keep following the player";
}

TEST (ToolbarScreenshot, EachControlMode)
{
    // A 75 s FuMa file with the filter Off, so both the sphere and the correction toggle appear in
    // the pictures.
    Rig rig (recording ("screenshot", 4, 75.0, "Rec Mode=FuMa;Correction Filter=Off;"));
    auto& t = rig.toolbar;
    for (const auto& m : controlModes)
    {
        showControlMode (t, m);
        // Gives the asynchronous slider updates time to reach the controls before rendering.
        PlayerTestSupport::pumpFor (50);

        auto image = looktest::render (t);
        // The render is transparent wherever the toolbar paints nothing. Compositing it over an
        // opaque RGB image filled with the panel colour gives the saved picture the background it
        // has on screen.
        juce::Image opaque (juce::Image::RGB, image.getWidth (), image.getHeight (), true);
        {
            // Scoped so the Graphics context is finished with the image before the image is saved.
            juce::Graphics g (opaque);
            g.fillAll (juce::Colour (0xff313840));
            g.drawImageAt (image, 0, 0);
        }
        // A picture that cannot be written stops the whole test.
        ASSERT_TRUE (saveArtefact (opaque, juce::String ("toolbar-") + m.name + ".png")) << m.name;

        // The sliders of the mode are drawn where the layout puts them.
        const auto* slider = m.outputMode == OutputMode::Stereo
                                 ? "horizontalSlider"
                                 : (m.rightMicrophone ? "rightAzimuthSlider" : "leftAzimuthSlider");
        // The mode's main slider, taken from the layout; it must have drawn something inside its
        // own bounds.
        const auto bounds = child<juce::Component> (t, slider).getBounds ();
        // Checked on the transparent render, not the composite, so the backdrop cannot count as
        // drawn pixels.
        EXPECT_FALSE (looktest::opaqueBounds (image.getClippedImage (bounds)).isEmpty ()) << m.name;
    }
}

// The same toolbar with a zero-length file: the read-outs show zero and nothing breaks.
TEST (Toolbar, UnreadableFileLeavesTheTrimmerAndShowsZero)
{
    // Built by hand instead of with a Rig, whose constructor throws when a file does not load.
    ToolbarComponent t;
    t.setSize (900, 650);
    AudioPlayer player;
    const auto folder = PlayerTestSupport::freshFolder ("toolbar-empty");
    const auto file = folder.getChildFile ("notwav.wav");
    // Text, not audio, under a .wav name; the toolbar must still accept the player that was given
    // it.
    file.replaceWithText ("not a recording");
    player.loadFile (file.getFullPathName ());
    t.setPlayer (&player);
    // With no length known, END reads zero and the sphere stays hidden.
    EXPECT_EQ (text (t, "endLabel"), "00:00:00");
    EXPECT_FALSE (visible (t, "sphere"));
    // player is declared after t and so is destroyed first; the toolbar has to let go of it before
    // the function ends.
    t.setPlayer (nullptr);
}

TEST (Toolbar, CorrectionSwitchReachesPlayerFileAndConversion)
{
    Rig rig (recording ("correction", 4, 1.0, "Rec Mode=FuMa;Correction Filter=Off;"));
    auto& button = child<BRImageButton> (rig.toolbar, "correctionFilterButton");
    // The conversion flag is global. It starts from a known false here and is reset at the end, so
    // later tests start from false too.
    correctionFilterForConversion = false;

    // The history says Off, so three clicks turn the filter on, off and on. Each state must reach
    // the button, the player, the loaded file's flag and the conversion flag.
    for (const bool expected : {true, false, true})
    {
        button.triggerClick ();
        PlayerTestSupport::pumpFor (30);
        EXPECT_EQ (button.getToggleState (), expected);
        EXPECT_EQ (rig.player.getCorrectionFilter (), expected);
        EXPECT_EQ (rig.player.getFile ()->correctionFilterOn.load (), expected);
        EXPECT_EQ (correctionFilterForConversion.load (), expected);
    }
    correctionFilterForConversion = false;
}

// The toolbar in a window with its OpenGL sphere, as the user sees it, in each control mode.
TEST (ToolbarScreenshot, OnScreenWithTheSphere)
{
    // Without a primary display no window can be shown, so the test is skipped rather than failed.
    if (juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay () == nullptr)
        GTEST_SKIP () << "no display";

    Rig rig (recording ("onscreen", 4, 75.0, "Rec Mode=FuMa;Correction Filter=Off;"));
    auto& t = rig.toolbar;
    auto& sphere = child<SphereComponent> (t, "sphere");
    // The toolbar paints nothing itself: the main window's panel colour goes behind it.
    struct Backdrop final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff313840)); }
    } window;
    // Marked opaque because its paint fills every pixel.
    window.setOpaque (true);
    window.setSize (t.getWidth (), t.getHeight ());
    window.addAndMakeVisible (t);
    // Put on the desktop as a real window so the sphere's OpenGL drawing takes place.
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setTopLeftPosition (20, 20);
    window.setVisible (true);
    // Waits up to 20 s for the sphere's scene to be ready and its first frame drawn.
    ASSERT_TRUE (
        PlayerTestSupport::pumpUntil ([&] { return sphere.isSceneReady () && sphere.getFramesDrawn () > 0; }, 20000));

    for (const auto& m : controlModes)
    {
        showControlMode (t, m);
        // The sphere draws only on changes: wait until it has drawn what the mode shows and then settled.
        for (int frames = -1, tries = 0; frames != sphere.getFramesDrawn () && tries < 25; ++tries)
        {
            // frames starts at -1, so the loop runs at least once. It stops when no frame was
            // drawn during a 200 ms pump, or after 25 tries, about 5 s.
            frames = sphere.getFramesDrawn ();
            PlayerTestSupport::pumpFor (200);
        }

        // The window's pixels as they appear on screen, including the sphere's OpenGL drawing.
        const auto image = ScreenReader ().grab (window);
        ASSERT_TRUE (image.isValid ());
        ASSERT_TRUE (saveArtefact (image, juce::String ("toolbar-screen-") + m.name + ".png")) << m.name;

        // The sphere's square shows its dark background around the drawn sphere.
        const auto area = sphere.getBounds ();
        // The top 8 rows of the sphere's square must hold more pixels within 4 of the background
        // colour than one row is wide, i.e. more than one row's worth out of eight.
        EXPECT_GT (looktest::countNear (image, area.withHeight (8), juce::Colour (0xff0e0e0d), 4), area.getWidth ())
            << m.name;
    }
    // The window is declared after the Rig and is destroyed first. It is taken down and gives the
    // toolbar back before that happens.
    window.removeFromDesktop ();
    window.removeChildComponent (&t);
}
