#pragma once

#include "player/HeadOrientation.h"
#include "player/HeadTrackingPreset.h"

#include <juce_osc/juce_osc.h>

#include <optional>

/** Turns a tracker's OSC messages into the head's orientation, in the sense of a preset.

    The forms, whatever the preset:
    - yaw, pitch, roll in degrees: "/ypr", "/SceneRotator/ypr" (three numbers);
    - quaternion w, x, y, z: "/quaternion", "/quaternions", "/SceneRotator/quaternion", "/SceneRotator/quaternions"
      (four numbers);
    - one angle in degrees: "/yaw", "/pitch", "/roll", "/SceneRotator/yaw", "/SceneRotator/pitch",
      "/SceneRotator/roll". The other two keep the values the last angle messages gave them (0 at first).
    - the user's own address, if given: one number is a yaw, three are yaw, pitch, roll, four a quaternion.
    Numbers are OSC int32 or float32. A message with another address, another count or type of arguments, a
    value that is not finite or a quaternion of (nearly) zero length says nothing and changes nothing.

    Keeps the angles of the single-angle messages, so one decoder serves one stream of messages: one thread at
    a time. No allocation beyond the address's text. */
class HeadOrientationDecoder final
{
public:
    explicit HeadOrientationDecoder (const HeadTrackingPreset& preset, const juce::String& userAddress = {});

    /** The head's orientation after message, or nothing when the message is not one of the forms. */
    std::optional<HeadOrientation> decode (const juce::OSCMessage& message);
    /** Whether decode would give an orientation for message; changes nothing. Whether it does depends on the
        message alone, not on the messages before it. */
    bool understands (const juce::OSCMessage& message) const;

private:
    enum class Form
    {
        none,
        yawPitchRoll,
        quaternion,
        yaw,
        pitch,
        roll
    };

    /** A message's form and its numbers, all finite (a quaternion's not of zero length). */
    struct Reading
    {
        Form form = Form::none;
        double values[4]{};
    };

    std::optional<Reading> read (const juce::OSCMessage& message) const;
    Form formOf (const juce::String& address, int arguments) const;
    /** The arguments as numbers, all finite; false when one is not. */
    static bool readNumbers (const juce::OSCMessage& message, double* values);
    HeadOrientation fromAngles () const noexcept;

    HeadTrackingPreset preset;
    juce::String userAddress;
    double yaw = 0.0, pitch = 0.0, roll = 0.0; // in the preset's sense

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadOrientationDecoder)
};
