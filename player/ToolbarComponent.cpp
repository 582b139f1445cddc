/*
 * Builds the player's toolbar: a trim slider with play and export, time labels, and, for ambisonic
 * files, a sphere with rotation or microphone controls, a correction-filter toggle and an energy
 * button. setPlayer attaches an AudioPlayer, listens for its changes, and shows the controls that
 * the file's format and the current output mode call for. showOutputMode and setControlMode choose
 * which sliders are visible; applyControls sends their values to the player and the sphere. The
 * trimmer holds start, end and position as fractions of the file's length, converted to seconds in
 * applyTrim and updatePlayhead. A timer started by the play button moves the playhead.
 */
#include "player/ToolbarComponent.h"

#include "app/Fonts.h"
#include "look/EmbeddedImage.h"
#include "media/VLFile.h"
#include "player/AudioPlayer.h"
#include "player/CorrectionFilterForConversion.h"
#include "player/FileExporter.h"

#include <cmath>

namespace
{
    constexpr double degreesToRadians = 0.017453292519943295;
    constexpr double radiansToDegrees = 57.29577951308232;
    constexpr double twoPi = 6.283185307179586;
    // A 100 ms period gives ten playhead refreshes a second.
    constexpr int timerIntervalMs = 100;
    // Only matters as an id shared by the Left and Right buttons, which makes them a radio pair.
    constexpr int micRadioGroup = 2468;
    constexpr int focusedOutlineColourId = 0x1000206;

    // Built from UTF-8 bytes, so the label text does not depend on how the source file is encoded.
    const juce::String degreeSign (juce::CharPointer_UTF8 ("\xc2\xb0"));

    juce::String degreesText (double value)
    {
        // Rounded to whole degrees: 44.6 shows as 45 followed by the sign.
        return juce::String (juce::roundToInt (value)) + degreeSign;
    }

    /** A pointer angle (radians, -pi .. pi) as 0 .. 2 pi. */
    double positiveAngle (float radians)
    {
        // For example, -pi/2 becomes 3pi/2, which is 270 degrees after conversion.
        return radians < 0.0f ? radians + twoPi : (double)radians;
    }

    // Reverse lookup in outputModeNames: Surround51 gives Surround. Every mode has an entry, so
    // the Stereo fallback is not reached for the four modes.
    FileFormat exportFormatFor (OutputMode mode)
    {
        for (const auto& names : outputModeNames)
            if (names.mode == mode)
                return names.format;
        return Stereo;
    }

    /** The sphere's arrows for a mode: stereo (also binaural), 5.1, or the microphone pointers. */
    int markerLayoutFor (OutputMode mode)
    {
        // Layout 1 is 5.1, layout 2 is the microphone pointers; stereo and binaural share layout
        // 0.
        switch (mode)
        {
            case OutputMode::Surround51:
                return 1;
            case OutputMode::CustomStereo:
                return 2;
            case OutputMode::Stereo:
            case OutputMode::Binaural:
                break;
        }
        return 0;
    }

    juce::Image formatPictureFor (FileFormat format)
    {
        // Formats without a picture, custom stereo among them, get an empty image, so the picture
        // area stays blank.
        switch (format)
        {
            case Stereo:
                return embeddedImage ("NC_Stereo_png");
            case Binaural:
                return embeddedImage ("NC_Binaural_png");
            case Surround:
                return embeddedImage ("NC_5_1_png");
            default:
                return {};
        }
    }
} // namespace

ToolbarComponent::ToolbarComponent ()
{
    addChildComponent (headTrackingStatus);
    // With no head orientation, the sphere is drawn facing front (the identity matrix) and told
    // that tracking is off.
    headTrackingStatus.onHead = [this] (const std::optional<std::array<float, 9>>& head)
    {
        static constexpr std::array<float, 9> facingFront{1, 0, 0, 0, 1, 0, 0, 0, 1};
        sphere.setHeadRotation (head.value_or (facingFront), head.has_value ());
    };
    // Added visible and then hidden: it appears only once showOutputMode finds an ambisonic file.
    addAndMakeVisible (sphere);
    sphere.setVisible (false);
    sphere.setComponentID ("sphere");
    addChildComponent (unknownNotice);
    focusPanel.setComponentID ("focusPanel");
    addChildComponent (focusPanel);

    trimmer.setComponentID ("trimmer");
    // Works in fractions of the file's length (0..1, continuous), so the same thumbs serve any
    // length.
    trimmer.setRange (0.0, 1.0, 0.0);
    trimmer.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    trimmer.setMinAndMaxValues (0.0, 1.0, juce::dontSendNotification);
    trimmer.setValue (0.0, juce::dontSendNotification);
    trimmer.setColour (juce::Slider::thumbColourId, juce::Colour (0xff76c4ee));
    trimmer.setColour (juce::Slider::trackColourId, juce::Colour (0xff2b3541));
    // The labels follow during a drag, but the player changes only at drag end, in applyTrim, so
    // it is not re-seeked on every mouse move.
    trimmer.onValueChange = [this] { updateTrimLabels (); };
    trimmer.onDragEnd = [this] { applyTrim (); };
    addAndMakeVisible (trimmer);

    formatPicture.setComponentID ("formatPicture");
    formatPicture.setImagePlacement (juce::RectanglePlacement::centred);
    addChildComponent (formatPicture);

    setUpLabel (positionCaption, TRANS ("CURRENT/REMAINING"), true, juce::Justification::centredLeft,
                "positionCaption");
    setUpLabel (startCaption, TRANS ("START"), true, juce::Justification::centredRight, "startCaption");
    setUpLabel (endCaption, TRANS ("END"), true, juce::Justification::centredRight, "endCaption");
    setUpLabel (exportCaption, TRANS ("EXPORT"), true, juce::Justification::centredRight, "exportCaption");
    setUpLabel (positionLabel, "00:00", false, juce::Justification::centredLeft, "positionLabel");
    setUpLabel (startLabel, "00:00", false, juce::Justification::centredRight, "startLabel");
    setUpLabel (endLabel, "00:00", false, juce::Justification::centredRight, "endLabel");
    setUpLabel (durationLabel, "00:00", false, juce::Justification::centredRight, "durationLabel");
    for (auto* label : {&positionCaption, &startCaption, &endCaption, &exportCaption, &positionLabel, &startLabel,
                        &endLabel, &durationLabel})
        addAndMakeVisible (*label);

    const auto playOff = embeddedImage ("SBPlayBtn_OFF_png");
    playButton.setComponentID ("playButton");
    playButton.setImages (playOff, playOff, embeddedImage ("SBPlayBtn_ON_png"), playOff);
    // Space toggles play through the button's shortcut, as a click would.
    playButton.addShortcut (juce::KeyPress (juce::KeyPress::spaceKey));
    playButton.onClick = [this] { playClicked (); };
    addAndMakeVisible (playButton);

    exportButton.setComponentID ("exportButton");
    exportButton.setImages (embeddedImage ("SBExportBtn_OFF_png"), embeddedImage ("SBExportBtn_HOVER_png"),
                            embeddedImage ("SBExportBtn_ON_png"), embeddedImage ("SBExportBtn_DIS_png"));
    exportButton.setCaption (TRANS ("EXPORT"), uiFont (9.0f, juce::Font::bold), {0, 4, 0, 4},
                             juce::Justification::centred, 1);
    exportButton.onClick = [this] { exportClicked (); };
    addAndMakeVisible (exportButton);

    const auto filterOff = embeddedImage ("TPSFilterBtn_OFF_png");
    correctionFilterButton.setComponentID ("correctionFilterButton");
    correctionFilterButton.setImages (filterOff, filterOff, embeddedImage ("TPSFilterBtn_ON_png"), filterOff);
    // Left of the artwork's switch.
    correctionFilterButton.setCaption (TRANS ("AMBISONIC CORRECTION FILTER"), uiFont (9.0f, juce::Font::bold),
                                       {0, 0, 0, 57}, juce::Justification::centredRight);
    correctionFilterButton.onClick = [this] { correctionFilterClicked (); };
    addChildComponent (correctionFilterButton);

    leftMicButton.setButtonText (TRANS ("Left"));
    rightMicButton.setButtonText (TRANS ("Right"));
    leftMicButton.setComponentID ("leftMicButton");
    rightMicButton.setComponentID ("rightMicButton");
    for (auto* button : {&leftMicButton, &rightMicButton})
    {
        button->setRadioGroupId (micRadioGroup);
        button->setColour (juce::ToggleButton::textColourId, juce::Colours::white);
        button->setColour (focusedOutlineColourId, juce::Colours::transparentBlack);
        addChildComponent (*button);
    }
    // Left starts selected. Both buttons stay hidden until custom stereo shows them.
    leftMicButton.setToggleState (true, juce::dontSendNotification);
    // Choosing a microphone switches which slider pair is visible and which sphere pointer is
    // selected: 0 for left, 1 for right.
    leftMicButton.onClick = [this]
    {
        setControlMode (leftMicControls);
        sphere.setSelectedPointer (0);
    };
    rightMicButton.onClick = [this]
    {
        setControlMode (rightMicControls);
        sphere.setSelectedPointer (1);
    };

    setUpSlider (horizontalSlider, juce::Slider::LinearHorizontal, "TPSThumb_H_CYAN_png", "horizontalSlider");
    setUpSlider (verticalSlider, juce::Slider::LinearVertical, "TPSThumb_CYAN_png", "verticalSlider");
    setUpSlider (rollKnob, juce::Slider::Rotary, "TPSThumb_R_CYAN_png", "rollKnob");
    // The knob spans a full turn with stopAtEnd on, so dragging past 360 stops there instead of
    // wrapping to 0.
    rollKnob.setRotaryParameters (0.0f, (float)twoPi, true);
    setUpSlider (rightAzimuthSlider, juce::Slider::LinearHorizontal, "TPSThumb_H_GREEN_png", "rightAzimuthSlider");
    setUpSlider (rightElevationSlider, juce::Slider::LinearVertical, "TPSThumb_GREEN_png", "rightElevationSlider");
    setUpSlider (leftAzimuthSlider, juce::Slider::LinearHorizontal, "TPSThumb_H_ORNG_png", "leftAzimuthSlider");
    setUpSlider (leftElevationSlider, juce::Slider::LinearVertical, "TPSThumb_ORNG_png", "leftElevationSlider");
    // The microphones start where the sphere's pointers start, so that no slider holds a direction no pointer shows.
    const auto& mics = defaultCustomStereoAngles;
    // These values (315, 0, 45, 0) lie inside the 0..360 range that setUpSlider gives each slider.
    leftAzimuthSlider.setValue (mics[0], juce::dontSendNotification);
    leftElevationSlider.setValue (mics[1], juce::dontSendNotification);
    rightAzimuthSlider.setValue (mics[2], juce::dontSendNotification);
    rightElevationSlider.setValue (mics[3], juce::dontSendNotification);

    // Each scale is a picture beside its control; all three start hidden, like the controls.
    const std::pair<juce::ImageComponent*, const char*> scales[] = {{&horizontalScale, "SliderScale_Horizontal_png"},
                                                                    {&verticalScale, "SliderScale_Vertical_png"},
                                                                    {&rollScale, "SliderScale_Roll_png"}};
    for (const auto& [scale, image] : scales)
    {
        scale->setImage (embeddedImage (image), juce::RectanglePlacement::centred);
        addChildComponent (*scale);
    }
    horizontalScale.setComponentID ("horizontalScale");
    verticalScale.setComponentID ("verticalScale");
    rollScale.setComponentID ("rollScale");

    // The value labels start at 0 degrees, matching the sliders' initial value.
    setUpLabel (horizontalValueLabel, "0" + degreeSign, false, juce::Justification::centredRight,
                "horizontalValueLabel");
    setUpLabel (verticalValueLabel, "0" + degreeSign, false, juce::Justification::centredRight, "verticalValueLabel");
    setUpLabel (rollValueLabel, "0" + degreeSign, false, juce::Justification::centredRight, "rollValueLabel");
    setUpLabel (horizontalCaption, TRANS ("HORIZONTAL"), true, juce::Justification::centredRight, "horizontalCaption");
    setUpLabel (verticalCaption, TRANS ("VERTICAL"), true, juce::Justification::centredRight, "verticalCaption");
    setUpLabel (rollCaption, TRANS ("ROLL"), true, juce::Justification::centredRight, "rollCaption");
    for (auto* label : {&horizontalValueLabel, &verticalValueLabel, &rollValueLabel, &horizontalCaption,
                        &verticalCaption, &rollCaption})
        addChildComponent (*label);

    energyButton.setComponentID ("energyButton");
    energyButton.setImages (embeddedImage ("TPSEnergyBtn_OFF_png"), embeddedImage ("TPSEnergyBtn_HOVER_png"),
                            embeddedImage ("TPSEnergyBtn_ON_png"), embeddedImage ("TPSEnergyBtn_DIS_png"));
    // Right of the artwork's icon.
    energyButton.setCaption (TRANS ("ENERGY"), uiFont (9.0f, juce::Font::bold), {0, 30, 0, 6},
                             juce::Justification::centred, 1);
    // Passes the wanted state, the opposite of the current toggle, without toggling itself; the
    // toggle changes only when showEnergyMap is called.
    energyButton.onClick = [this]
    {
        if (onEnergyClicked)
            onEnergyClicked (!energyButton.getToggleState ());
    };
    addChildComponent (energyButton);
}

ToolbarComponent::~ToolbarComponent ()
{
    // Stops callbacks from the timer and the player before the members are destroyed.
    stopTimer ();
    if (player != nullptr)
        player->removeChangeListener (this);
}

void ToolbarComponent::setUpSlider (BRImageSlider& slider, juce::Slider::SliderStyle style, const char* thumbImage,
                                    const juce::String& id)
{
    slider.setComponentID (id);
    slider.setSliderStyle (style);
    slider.setThumbImage (embeddedImage (thumbImage));
    // Every direction slider spans 0..360 in whole degrees; a double-click returns it to 0.
    slider.setRange (0.0, 360.0, 1.0);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setDoubleClickReturnValue (true, 0.0);
    slider.setValue (0.0, juce::dontSendNotification);
    // Every notified value change reaches applyControls, which uses controlMode to decide what the
    // slider steers; dontSendNotification calls skip it.
    slider.onValueChange = [this] { applyControls (); };
    addChildComponent (slider);
}

void ToolbarComponent::setUpLabel (juce::Label& label, const juce::String& text, bool caption,
                                   juce::Justification justification, const juce::String& id)
{
    label.setComponentID (id);
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    // Captions are grey, bold, size 12; values are white, plain, size 14.
    label.setFont (caption ? uiFont (12.0f, juce::Font::bold) : uiFont (14.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, caption ? juce::Colour (0xff6e6e6e) : juce::Colours::white);
}

juce::String ToolbarComponent::formatTime (double seconds)
{
    // Splits seconds by flooring. For example, 3725.9 gives h = 1, m = 62 - 60 = 2 and s = 3725 -
    // 120 - 3600 = 5, shown as 01:02:05.
    const auto h = (juce::int64)std::floor (seconds / 3600.0);
    const auto m = (juce::int64)std::floor (seconds / 60.0) - 60 * h;
    const auto s = (juce::int64)std::floor (seconds) - 60 * m - 3600 * h;
    return juce::String (h).paddedLeft ('0', 2) + ":" + juce::String (m).paddedLeft ('0', 2) + ":" +
           juce::String (s).paddedLeft ('0', 2);
}

juce::String ToolbarComponent::positionText (double position, double end)
{
    // Current / remaining, with remaining clamped at zero: position 70 and end 60 give 00:01:10 /
    // 00:00:00.
    return formatTime (position) + " / " + formatTime (juce::jmax (0.0, end - position));
}

void ToolbarComponent::setPlayer (AudioPlayer* playerToDrive)
{
    // The listener moves only when the player changes, so a repeated call with the same player
    // adds no second registration.
    if (playerToDrive != player)
    {
        if (player != nullptr)
            player->removeChangeListener (this);
        if (playerToDrive != nullptr)
            playerToDrive->addChangeListener (this);
    }
    player = playerToDrive;

    const auto info = player != nullptr ? player->getFileInfo () : VLFileInfo{};
    const bool ambisonic = isAmbisonic (info.format);

    formatPicture.setImage (formatPictureFor (info.format), juce::RectanglePlacement::centred);
    // The picture appears only for non-ambisonic formats; for ambisonic ones the sphere takes its
    // area.
    formatPicture.setVisible (!ambisonic);
    unknownNotice.showFor (info);
    showOutputMode ();

    for (auto* child :
         std::initializer_list<juce::Component*>{&horizontalValueLabel, &verticalValueLabel, &horizontalCaption,
                                                 &verticalCaption, &horizontalScale, &verticalScale, &energyButton})
        child->setVisible (ambisonic);
    // Offered only for ambisonic files whose info says no correction filter is applied yet.
    correctionFilterButton.setVisible (ambisonic && !info.correctionFilterApplied);

    const auto length = player != nullptr ? player->getLengthInSeconds () : 0.0;
    startLabel.setText (formatTime (0.0), juce::dontSendNotification);
    endLabel.setText (formatTime (length), juce::dontSendNotification);
    durationLabel.setText (formatTime (length), juce::dontSendNotification);
    positionLabel.setText (positionText (0.0, player != nullptr ? player->getEnd () : 0.0), juce::dontSendNotification);

    // A zero length skips this block, so nothing is divided by zero.
    if (length > 0.0)
    {
        // For example, start 30 s and end 90 s of a 120 s file put the thumbs at 0.25 and 0.75.
        trimmer.setMinAndMaxValues (player->getStart () / length, player->getEnd () / length,
                                    juce::dontSendNotification);
        trimmer.setValue (player->getPosition () / length, juce::dontSendNotification);
        trimmer.setPlayer (player);
    }

    // Only the button's state is reset; nothing is sent to the player here.
    playButton.setToggleState (false, juce::dontSendNotification);
    // Writes the trimmer's fractions back to the player as seconds, seeks, and refreshes every
    // time label.
    applyTrim ();
}

void ToolbarComponent::setOutputMode (OutputMode mode)
{
    // Kept even without a player: the first file set afterwards opens in this mode.
    outputMode = mode;
    if (player == nullptr)
        return;

    // Read before the controls are applied: entering custom stereo the sliders take the pointers' directions.
    const auto angles = sphere.getPointerAngles ();
    // showOutputMode is true only for ambisonic files. Its applyControls call first steers the
    // pointer from the sliders' old values. The asynchronous setValue calls then bring the sliders
    // and pointer back to the angles captured above.
    if (showOutputMode () && mode == OutputMode::CustomStereo)
        showPointerDirections (angles);
}

bool ToolbarComponent::showOutputMode ()
{
    // Returns whether the sphere is shown, which setOutputMode relies on.
    const bool ambisonic = player != nullptr && isAmbisonic (player->getFileInfo ().format);
    sphere.setVisible (ambisonic);
    focusPanel.setVisible (ambisonic);
    if (!ambisonic)
    {
        // For a decoded file, every direction control hides and controlMode becomes noControls, so
        // applyControls steers nothing.
        setControlMode (noControls);
        return false;
    }

    // The sphere's layout is the mode's whatever happened while a decoded file hid it: the mode may have changed
    // meanwhile (a decoded file selects its own mode).
    sphere.applyMarkerLayout (markerLayoutFor (outputMode));
    if (outputMode != OutputMode::CustomStereo)
    {
        setControlMode (rotationControls);
        return true;
    }

    // The view rotation returns to zero, because the rotation sliders that drive it are hidden in
    // custom stereo.
    sphere.setViewRotation (0.0, 0.0, 0.0);
    // The microphone the Left/Right buttons name is the one whose sliders show.
    setControlMode (rightMicButton.getToggleState () ? rightMicControls : leftMicControls);
    return true;
}

void ToolbarComponent::showPointerDirections (const SphereComponent::PointerAngles& angles)
{
    // Inverse of applyControls' mapping: the azimuth is mirrored, the elevation is not. A left
    // azimuth of -pi/4 becomes 7pi/4 (315 degrees), then 360 - 315 = 45 on the slider.
    // Asynchronous notification makes applyControls run later, once per slider.
    leftAzimuthSlider.setValue (360.0 - positiveAngle (angles.leftAzimuth) * radiansToDegrees,
                                juce::sendNotificationAsync);
    leftElevationSlider.setValue (positiveAngle (angles.leftElevation) * radiansToDegrees, juce::sendNotificationAsync);
    rightAzimuthSlider.setValue (360.0 - positiveAngle (angles.rightAzimuth) * radiansToDegrees,
                                 juce::sendNotificationAsync);
    rightElevationSlider.setValue (positiveAngle (angles.rightElevation) * radiansToDegrees,
                                   juce::sendNotificationAsync);
}

void ToolbarComponent::setControlMode (int c)
{
    controlMode = c;
    // The rotation group shows only in rotationControls; both microphone buttons show in either
    // microphone mode.
    for (auto* child : std::initializer_list<juce::Component*>{&horizontalSlider, &verticalSlider, &rollKnob,
                                                               &rollScale, &rollValueLabel, &rollCaption})
        child->setVisible (c == rotationControls);
    leftAzimuthSlider.setVisible (c == leftMicControls);
    leftElevationSlider.setVisible (c == leftMicControls);
    rightAzimuthSlider.setVisible (c == rightMicControls);
    rightElevationSlider.setVisible (c == rightMicControls);
    leftMicButton.setVisible (c == leftMicControls || c == rightMicControls);
    rightMicButton.setVisible (c == leftMicControls || c == rightMicControls);
    // Ends in applyControls, so the newly visible sliders take effect at once.
    applyControls ();
}

void ToolbarComponent::applyControls ()
{
    if (player == nullptr)
        return;

    if (controlMode == rotationControls)
    {
        const auto horizontal = horizontalSlider.getValue ();
        const auto vertical = verticalSlider.getValue ();
        const auto roll = rollKnob.getValue ();
        horizontalValueLabel.setText (degreesText (horizontal), juce::dontSendNotification);
        verticalValueLabel.setText (degreesText (vertical), juce::dontSendNotification);
        rollValueLabel.setText (degreesText (roll), juce::dontSendNotification);
        // The player takes degrees in the order roll, vertical, horizontal; the sphere below takes
        // radians in the order horizontal, vertical, roll.
        player->setRotation (roll, vertical, horizontal);
        sphere.setViewRotation (horizontal * degreesToRadians, vertical * degreesToRadians, roll * degreesToRadians);
        return;
    }

    // Without direction controls (a decoded file) nothing is steered: the microphone sliders may still hold
    // values the pointers never had (before custom stereo was first chosen), and must not move a pointer.
    if (controlMode != leftMicControls && controlMode != rightMicControls)
        return;

    // Both microphones go to the player on every change, but only the selected one's pointer
    // moves, and its values fill the horizontal and vertical labels.
    player->setCustomStereo (leftAzimuthSlider.getValue (), leftElevationSlider.getValue (),
                             rightAzimuthSlider.getValue (), rightElevationSlider.getValue ());
    const bool left = controlMode == leftMicControls;
    const auto azimuth = (left ? leftAzimuthSlider : rightAzimuthSlider).getValue ();
    const auto elevation = (left ? leftElevationSlider : rightElevationSlider).getValue ();
    // The slider's azimuth is mirrored for the sphere: 45 on the slider gives 360 - 45 = 315
    // degrees, about 5.50 rad.
    if (left)
        sphere.setLeftPointer (elevation * degreesToRadians, (360.0 - azimuth) * degreesToRadians);
    else
        sphere.setRightPointer (elevation * degreesToRadians, (360.0 - azimuth) * degreesToRadians);
    horizontalValueLabel.setText (degreesText (azimuth), juce::dontSendNotification);
    verticalValueLabel.setText (degreesText (elevation), juce::dontSendNotification);
}

void ToolbarComponent::updateTrimLabels ()
{
    const auto length = player != nullptr ? player->getLengthInSeconds () : 0.0;
    const auto thumb = trimmer.getThumbBeingDragged ();
    // A thumb index of 1 means the min thumb, 2 the max thumb, and negative none. Only the dragged
    // bound's label refreshes; with no drag, both do. For example, with a length of 200 and a min
    // of 0.1, the start label reads 00:00:20.
    if (thumb == 1 || thumb < 0)
        startLabel.setText (formatTime (trimmer.getMinValue () * length), juce::dontSendNotification);
    if (thumb == 2 || thumb < 0)
        endLabel.setText (formatTime (trimmer.getMaxValue () * length), juce::dontSendNotification);
    durationLabel.setText (formatTime ((trimmer.getMaxValue () - trimmer.getMinValue ()) * length),
                           juce::dontSendNotification);
    // The remaining time here counts to the max thumb, not to the player's end.
    positionLabel.setText (positionText (trimmer.getValue () * length, trimmer.getMaxValue () * length),
                           juce::dontSendNotification);
}

void ToolbarComponent::applyTrim ()
{
    if (player == nullptr)
        return;

    const auto length = player->getLengthInSeconds ();
    const auto s = trimmer.getMinValue () * length;
    const auto e = trimmer.getMaxValue () * length;
    const auto v = trimmer.getValue () * length;

    // The player ignores a START beyond its END and an END before its START, and moves the position into the range.
    player->setStart (s);
    player->setEnd (e);

    // Read back from the player, so a refused bound shows the value the player kept rather than
    // the trimmer's.
    startLabel.setText (formatTime (player->getStart ()), juce::dontSendNotification);
    endLabel.setText (formatTime (player->getEnd ()), juce::dontSendNotification);
    durationLabel.setText (formatTime (player->getEnd () - player->getStart ()), juce::dontSendNotification);
    positionLabel.setText (positionText (v, player->getEnd ()), juce::dontSendNotification);
    player->setPosition (v);
}

void ToolbarComponent::updatePlayhead ()
{
    if (player == nullptr)
        return;

    const auto length = player->getLengthInSeconds ();
    // Clamped to the length, so the thumb never passes 1.0; a zero length leaves the trimmer and
    // label untouched.
    const auto position = juce::jmin (player->getPosition (), length);
    if (length > 0.0)
    {
        trimmer.setValue (position / length, juce::dontSendNotification);
        positionLabel.setText (positionText (position, player->getEnd ()), juce::dontSendNotification);
    }
}

void ToolbarComponent::playClicked ()
{
    // Toggled even without a player, so the button shows the click.
    const bool on = !playButton.getToggleState ();
    playButton.setToggleState (on, juce::dontSendNotification);
    if (player == nullptr)
        return;

    if (on)
    {
        player->start ();
        // The playhead timer runs from the press of play until play is pressed again.
        startTimer (timerIntervalMs);
    }
    else
    {
        player->stop ();
        stopTimer ();
    }
}

void ToolbarComponent::exportClicked ()
{
    if (player != nullptr)
        FileExporter::exportFile (*player, exportFormatFor (outputMode), player->getCorrectionFilter ());
}

void ToolbarComponent::correctionFilterClicked ()
{
    const bool on = !correctionFilterButton.getToggleState ();
    correctionFilterButton.setToggleState (on, juce::dontSendNotification);
    if (player != nullptr)
        player->setCorrectionFilter (on);
    // Also stored in correctionFilterForConversion, with or without a player.
    correctionFilterForConversion = on;
}

void ToolbarComponent::paint (juce::Graphics&) {}

void ToolbarComponent::resized ()
{
    const auto w = getWidth (), h = getHeight ();
    // The sphere's side is at most half the width and at most the height minus 256, never
    // negative: 1000 x 700 gives min(500, 444) = 444.
    const auto d = juce::jmax (0, juce::jmin (w / 2, h - 256));

    // Centred horizontally, 64 px from the top; the picture shares this area, and the notice is 40
    // px wider on each side.
    const juce::Rectangle<int> sphereArea (w / 2 - d / 2, 64, d, d);
    sphere.setBounds (sphereArea);
    formatPicture.setBounds (sphereArea);
    unknownNotice.setBounds (sphereArea.expanded (40, 0));

    const juce::Rectangle<int> horizontal (sphereArea.getX (), sphereArea.getBottom () + 20, 228, 28);
    // The rotation slider and both microphone sliders share bounds, and setControlMode shows only
    // one set at a time.
    for (auto* slider : {&horizontalSlider, &leftAzimuthSlider, &rightAzimuthSlider})
        slider->setBounds (horizontal);
    const juce::Rectangle<int> vertical (sphereArea.getX () - 50,
                                         sphereArea.getY () + sphereArea.getHeight () / 2 - 112, 28, 228);
    for (auto* slider : {&verticalSlider, &leftElevationSlider, &rightElevationSlider})
        slider->setBounds (vertical);
    const juce::Rectangle<int> knob (sphereArea.getRight () + 50, sphereArea.getY () + 50, 96, 96);
    rollKnob.setBounds (knob);

    // Below the vertical slider, left of the horizontal one: the only corner free in every layout.
    focusPanel.setBounds (24, sphereArea.getBottom () + 8, juce::jmax (160, horizontal.getX () - 40), 74);
    horizontalScale.setBounds (horizontal.getX () + 2, horizontal.getY () + 36, 224, 28);
    verticalScale.setBounds (vertical.getX () - 60, vertical.getY () + 2, 36, 224);
    rollScale.setBounds (knob.getX () + knob.getWidth () / 2 - 22, knob.getY () - 10, 45, 21);

    horizontalCaption.setBounds (horizontal.getRight () + 40, horizontal.getY () + 8, 80, 18);
    horizontalValueLabel.setBounds (horizontal.getRight () + 40, horizontal.getY () + 26, 80, 18);
    const auto verticalMiddle = vertical.getY () + vertical.getHeight () / 2;
    verticalCaption.setBounds (vertical.getX () - 150, verticalMiddle - 18, 80, 18);
    verticalValueLabel.setBounds (vertical.getX () - 150, verticalMiddle, 80, 18);
    const auto knobMiddle = knob.getY () + knob.getHeight () / 2;
    rollCaption.setBounds (knob.getRight () - 10, knobMiddle - 18, 40, 18);
    rollValueLabel.setBounds (knob.getRight () - 10, knobMiddle, 40, 18);

    // The top-right row holds the microphone buttons and the filter toggle; the bottom rows are
    // placed from the height h.
    leftMicButton.setBounds (w - 420, 16, 100, 24);
    rightMicButton.setBounds (w - 340, 16, 100, 24);
    correctionFilterButton.setBounds (w - 220, 16, 200, 32);
    headTrackingStatus.setBounds (24, 56, 200, 24); // below ENERGY

    trimmer.setBounds (24, h - 96, w - 48, 24);
    playButton.setBounds (24, h - 46, 48, 32);
    exportButton.setBounds (w - 106, h - 46, 82, 32);

    positionCaption.setBounds (104, h - 52, 160, 24);
    positionLabel.setBounds (104, h - 32, 160, 24);
    startCaption.setBounds (w - 420, h - 52, 80, 24);
    startLabel.setBounds (w - 420, h - 32, 80, 24);
    endCaption.setBounds (w - 320, h - 52, 80, 24);
    endLabel.setBounds (w - 320, h - 32, 80, 24);
    exportCaption.setBounds (w - 220, h - 52, 80, 24);
    durationLabel.setBounds (w - 220, h - 32, 80, 24);
    energyButton.setBounds (24, 16, 108, 32);
}

bool ToolbarComponent::keyPressed (const juce::KeyPress& key)
{
    // Only Return is consumed: it rewinds to 0 and refreshes the playhead. Returning false passes
    // any other key on.
    if (key.getKeyCode () != juce::KeyPress::returnKey)
        return false;
    if (player != nullptr)
    {
        player->setPosition (0.0);
        updatePlayhead ();
    }
    return true;
}

void ToolbarComponent::timerCallback ()
{
    // Skipped while the mouse is down on the trimmer, so the playhead does not overwrite a drag.
    if (!trimmer.isMouseButtonDown ())
        updatePlayhead ();
}

void ToolbarComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // When the player stops by itself, the button goes back to off without notification, so
    // playClicked is not triggered.
    if (player != nullptr && source == player && !player->isPlaying () && playButton.getToggleState ())
        playButton.setToggleState (false, juce::dontSendNotification);
}

void ToolbarComponent::showEnergyMap (bool on, LiveEnergyMap* map)
{
    energyButton.setToggleState (on, juce::dontSendNotification);
    // Off hands the sphere null; only on passes the map.
    sphere.setEnergyMap (on ? map : nullptr);
}
