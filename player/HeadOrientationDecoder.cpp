/*
 * Decodes tracker messages in two steps. First, read classifies the address and argument count
 * into a form and reads the numbers, rejecting anything incomplete without touching state. Then
 * decode either normalizes a quaternion, or updates the kept yaw, pitch and roll and rebuilds the
 * orientation from them with fromAngles. understands runs only read, so it agrees with decode on
 * every message.
 */
#include "player/HeadOrientationDecoder.h"

#include <cmath>

HeadOrientationDecoder::HeadOrientationDecoder (const HeadTrackingPreset& presetToUse, const juce::String& address)
    : preset (presetToUse), userAddress (address)
{
}

HeadOrientationDecoder::Form HeadOrientationDecoder::formOf (const juce::String& address, int arguments) const
{
    // The user's address is matched first and picks the form by count alone; read has already
    // limited the count to 1, 3 or 4.
    if (userAddress.isNotEmpty () && address == userAddress)
        return arguments == 1 ? Form::yaw : arguments == 3 ? Form::yawPitchRoll : Form::quaternion;

    // Dropping thirteen characters removes /SceneRotator and keeps the slash, so /SceneRotator/ypr
    // becomes /ypr.
    const auto name = address.startsWith ("/SceneRotator/") ? address.substring (13) : address;
    if (name == "/ypr")
        return Form::yawPitchRoll;
    if (name == "/quaternion" || name == "/quaternions")
        return Form::quaternion;
    if (name == "/yaw")
        return Form::yaw;
    if (name == "/pitch")
        return Form::pitch;
    if (name == "/roll")
        return Form::roll;
    return Form::none;
}

bool HeadOrientationDecoder::readNumbers (const juce::OSCMessage& message, double* values)
{
    // values must hold message.size() numbers, and read passes at most four.
    for (int i = 0; i < message.size (); ++i)
    {
        const auto& argument = message[i];
        if (argument.isFloat32 ())
            values[i] = (double)argument.getFloat32 ();
        else if (argument.isInt32 ())
            values[i] = (double)argument.getInt32 ();
        else
            return false;
        if (!std::isfinite (values[i]))
            return false;
    }
    return true;
}

std::optional<HeadOrientationDecoder::Reading> HeadOrientationDecoder::read (const juce::OSCMessage& message) const
{
    const int count = message.size ();
    // Checked before anything else, so the four-slot values array cannot overflow.
    if (count != 1 && count != 3 && count != 4)
        return std::nullopt;
    Reading reading;
    reading.form = formOf (message.getAddressPattern ().toString (), count);
    const int expected = reading.form == Form::yawPitchRoll ? 3 : reading.form == Form::quaternion ? 4 : 1;
    // A form with the wrong count is refused: /yaw with three numbers says nothing.
    if (reading.form == Form::none || count != expected || !readNumbers (message, reading.values))
        return std::nullopt;
    // The length test runs here, not only in decode, so understands rejects the same near-zero
    // quaternions.
    if (reading.form == Form::quaternion &&
        !HeadOrientation::fromComponents (reading.values[0], reading.values[1], reading.values[2], reading.values[3]))
        return std::nullopt;
    return reading;
}

bool HeadOrientationDecoder::understands (const juce::OSCMessage& message) const
{
    return read (message).has_value ();
}

std::optional<HeadOrientation> HeadOrientationDecoder::decode (const juce::OSCMessage& message)
{
    const auto reading = read (message);
    if (!reading)
        return std::nullopt;
    const auto form = reading->form;
    const double* values = reading->values;

    if (form == Form::quaternion)
    {
        const auto orientation = HeadOrientation::fromComponents (values[0], values[1], values[2], values[3]);
        // read already accepted these components, so the optional holds a value.
        return preset.inverted ? orientation->inverse () : *orientation;
    }

    switch (form)
    {
        case Form::yawPitchRoll:
            yaw = values[0], pitch = values[1], roll = values[2];
            break;
        // Single-angle forms keep the other angles: /ypr 10 5 0 followed by /yaw 30 yields yaw 30,
        // pitch 5, roll 0.
        case Form::yaw:
            yaw = values[0];
            break;
        case Form::pitch:
            pitch = values[0];
            break;
        case Form::roll:
            roll = values[0];
            break;
        case Form::quaternion:
        case Form::none:
        default:
            break;
    }
    return fromAngles ();
}

HeadOrientation HeadOrientationDecoder::fromAngles () const noexcept
{
    const auto orientation =
        HeadOrientation::fromYawPitchRoll (preset.yawSign * yaw, preset.pitchSign * pitch, preset.rollSign * roll);
    return preset.inverted ? orientation.inverse () : orientation;
}
