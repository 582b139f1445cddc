#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "look/BRImageButton.h"
#include "look/BRImageSlider.h"
#include "look/MediaTrimmerComponent.h"
#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "player/FocusPanel.h"
#include "player/HeadTrackingStatus.h"
#include "player/OutputMode.h"
#include "player/UnknownRecordingNotice.h"
#include "sphere/SphereComponent.h"

class AudioPlayer;
class LiveEnergyMap;

/** The large right-hand panel of the main window: the sphere (or a picture of a decoded file's format), the head
    rotation or microphone direction controls around it, the correction-filter switch, the trim bar with its time
    read-outs, play and EXPORT. It drives the player for the file the main component opened, in the nav bar's
    output mode.

    Times are seconds, direction controls whole degrees 0 .. 360. Children carry their member names as component
    IDs. Message thread only; the player's change messages arrive on it too. */
class ToolbarComponent final : public juce::Component, public juce::ChangeListener, public juce::Timer
{
public:
    /** What the direction controls steer. */
    enum ControlMode
    {
        noControls = 0,
        rotationControls = 1,
        rightMicControls = 2,
        leftMicControls = 3
    };

    ToolbarComponent ();
    ~ToolbarComponent () override;

    /** The player whose current file the controls show and drive (not owned; null detaches). Called after every
        successful file load: every control is refreshed from the player's file. */
    void setPlayer (AudioPlayer* playerToDrive);
    AudioPlayer* getPlayer () const noexcept { return player; }

    /** The nav bar's output mode changed. Without a player it is only remembered. */
    void setOutputMode (OutputMode mode);
    OutputMode getOutputMode () const noexcept { return outputMode; }

    /** Shows the direction controls of mode c (ControlMode) and applies them. */
    void setControlMode (int c);
    int getControlMode () const noexcept { return controlMode; }
    /** Sends the visible direction controls to the player and the sphere, and writes their read-outs. */
    void applyControls ();

    /** hh:mm:ss, each at least two digits, truncated to whole seconds: 3725.9 gives "01:02:05". */
    static juce::String formatTime (double seconds);

    void paint (juce::Graphics&) override;
    void resized () override;
    /** Return moves the play position to 0 s (the file's beginning, not START). */
    bool keyPressed (const juce::KeyPress& key) override;
    /** Every 100 ms while playing: the play head and its read-out follow the player. */
    void timerCallback () override;
    /** The player stopped by itself (end of data): the play button turns off. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The ENERGY toggle's state, without notification: on draws the map (not owned; it must outlive the toolbar
        or be shown off first) over the sphere. Call it while the map's thread is stopped. */
    void showEnergyMap (bool on, LiveEnergyMap* map);
    bool isEnergyMapShown () const noexcept { return energyButton.getToggleState (); }
    /** A click on ENERGY, with the state asked for; its owner answers with showEnergyMap. */
    std::function<void (bool)> onEnergyClicked;

private:
    void setUpSlider (BRImageSlider& slider, juce::Slider::SliderStyle style, const char* thumbImage,
                      const juce::String& id);
    void setUpLabel (juce::Label& label, const juce::String& text, bool caption, juce::Justification justification,
                     const juce::String& id);
    void updatePlayhead ();
    void updateTrimLabels ();
    void applyTrim ();
    void playClicked ();
    void exportClicked ();
    void correctionFilterClicked ();
    /** Shows the sphere with the arrows of the output mode (or, for a decoded file, hides it) and the direction
        controls that go with them; false when the file is not ambisonic. */
    bool showOutputMode ();
    /** Entering custom stereo: the microphone sliders take the directions the pointers show. */
    void showPointerDirections (const SphereComponent::PointerAngles& angles);
    /** The read-out "position / remaining", the time remaining up to END (seconds). */
    static juce::String positionText (double position, double end);

    AudioPlayer* player = nullptr;
    OutputMode outputMode = OutputMode::Stereo;
    int controlMode = noControls;

    SphereComponent sphere;
    MediaTrimmerComponent trimmer;
    juce::ImageComponent formatPicture;
    juce::Label positionCaption, startCaption, endCaption, exportCaption;
    juce::Label positionLabel, startLabel, endLabel, durationLabel;
    BRImageButton playButton, exportButton, correctionFilterButton;
    juce::ToggleButton leftMicButton, rightMicButton;
    BRImageSlider horizontalSlider, verticalSlider, rollKnob;
    BRImageSlider rightAzimuthSlider, rightElevationSlider;
    BRImageSlider leftAzimuthSlider, leftElevationSlider;
    juce::ImageComponent horizontalScale, verticalScale, rollScale;
    juce::Label horizontalValueLabel, verticalValueLabel, rollValueLabel;
    juce::Label horizontalCaption, verticalCaption, rollCaption;
    HeadTrackingStatus headTrackingStatus;
    UnknownRecordingNotice unknownNotice;
    BRImageButton energyButton;
    FocusPanel focusPanel{sphere, AmbiDsp::shared ().focusControls ()};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolbarComponent)
};
