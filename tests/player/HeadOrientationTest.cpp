/*
 * Tests how OSC head-orientation messages are decoded into a rotation of the sound field for each
 * head-tracking preset. Each test builds messages with message(), decodes them with a
 * HeadOrientationDecoder made from a preset looked up by name, and applies the resulting
 * fieldMatrix to room directions with turned() to find where a source is heard. Expected values
 * come from a textbook quaternion and rotation matrix written out here, apart from the presets,
 * with the senses table giving each preset's angle signs and whether it gives the scene's
 * rotation. The decoder keeps state between messages: single-axis messages complete the angles of
 * the last good message, and a rejected message must leave those angles as they were.
 */
#include "player/HeadOrientation.h"
#include "player/HeadOrientationDecoder.h"
#include "player/HeadTrackingPreset.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
    using Vector = std::array<double, 3>;
    // Used only for degree-to-radian conversions, by way of pi / 180, or pi / 360 for half angles.
    constexpr double pi = 3.14159265358979323846;

    // Right-handed axes: x points ahead, y to the left and z up, so a source heard on the right
    // lies at y = -1.
    const Vector front{1, 0, 0}, back{-1, 0, 0}, left{0, 1, 0}, right{0, -1, 0}, up{0, 0, 1}, down{0, 0, -1};

    // Every value is added as a float32 argument; an empty list gives an address with no
    // arguments, which the bad-message test relies on.
    juce::OSCMessage message (const juce::String& address, const std::vector<float>& values)
    {
        juce::OSCMessage m{juce::OSCAddressPattern (address)};
        for (auto v : values)
            m.addFloat32 (v);
        return m;
    }

    /** Where the field matrix puts a source from direction d. */
    Vector turned (const RotationState::Matrix& m, const Vector& d)
    {
        // Row-major 3x3 matrix times column vector; the identity returns d unchanged, while a yaw
        // of 90 as a field matrix sends front {1,0,0} to right {0,-1,0}.
        return {m[0] * d[0] + m[1] * d[1] + m[2] * d[2], m[3] * d[0] + m[4] * d[1] + m[5] * d[2],
                m[6] * d[0] + m[7] * d[1] + m[8] * d[2]};
    }

    const HeadTrackingPreset& preset (const char* name)
    {
        // An unknown name fails the test but falls back to the first preset, so the caller still
        // gets a reference and never dereferences null.
        const auto* p = HeadTrackingPreset::find (name);
        EXPECT_NE (p, nullptr) << name;
        return p != nullptr ? *p : HeadTrackingPreset::all ().front ();
    }

    /** The textbook quaternion of yaw about Z, then pitch about Y, then roll about X (right-handed, degrees). */
    std::array<double, 4> textbookQuaternion (double yaw, double pitch, double roll)
    {
        // Uses half angles (pi / 360) because a quaternion holds the cosine and sine of half the
        // rotation; the result is ordered w, x, y, z. Example: yaw 90 alone gives cy = sy =
        // sqrt(0.5), so (h, 0, 0, h).
        const double cy = std::cos (yaw * pi / 360), sy = std::sin (yaw * pi / 360);
        const double cp = std::cos (pitch * pi / 360), sp = std::sin (pitch * pi / 360);
        const double cr = std::cos (roll * pi / 360), sr = std::sin (roll * pi / 360);
        return {cr * cp * cy + sr * sp * sy, sr * cp * cy - cr * sp * sy, cr * sp * cy + sr * cp * sy,
                cr * cp * sy - sr * sp * cy};
    }

    /** The textbook matrix Rz(yaw) Ry(pitch) Rx(roll), row-major, right-handed, degrees. */
    std::array<double, 9> textbookMatrix (double yaw, double pitch, double roll)
    {
        // Example: yaw 90 alone gives rows {0,-1,0}, {1,0,0}, {0,0,1}, which turns front into
        // left; the field matrix of a preset that is not inverted is its transpose.
        const double a = yaw * pi / 180, b = pitch * pi / 180, c = roll * pi / 180;
        const double ca = std::cos (a), sa = std::sin (a), cb = std::cos (b), sb = std::sin (b), cc = std::cos (c),
                     sc = std::sin (c);
        return {ca * cb,
                ca * sb * sc - sa * cc,
                ca * sb * cc + sa * sc,
                sa * cb,
                sa * sb * sc + ca * cc,
                sa * sb * cc - ca * sc,
                -sb,
                cb * sc,
                cb * cc};
    }

    /** The senses the presets promise (the conventions document), written out apart from the presets' table:
        the factor that makes each of the preset's angles right-handed, and whether it gives the scene's rotation. */
    struct PresetSense
    {
        // Used for SCOPED_TRACE and for the preset lookup.
        const char* name;
        // Each factor multiplies that preset's angle into a right-handed one: sparta's -1 on pitch
        // means its pitch + is nose up, the opposite of the textbook.
        double yaw, pitch, roll;
        // True when the field matrix equals the textbook rotation itself, not its transpose.
        bool inverted;
    };
    // The iem presets take all three angles as they are, while the sparta presets flip pitch and
    // roll; each is listed in a plain and an inverted form.
    const PresetSense senses[] = {{"iem", 1, 1, 1, false},
                                  {"iem-inverted", 1, 1, 1, true},
                                  {"sparta", 1, -1, -1, false},
                                  {"sparta-inverted", 1, -1, -1, true}};

    // One message to one preset, with one room direction and the head-relative direction where it
    // must end up.
    struct ConventionCase
    {
        const char* preset;
        const char* address;
        std::vector<float> values;
        // Room direction and expected heard direction are unit vectors on the axes declared above.
        Vector source, heard; // a source from this room direction is heard from that one, relative to the head
    };

    // sqrt(0.5), the cosine and sine of 45 degrees, so (h, 0, 0, h) is a 90 degree yaw quaternion
    // and (h, 0, h, 0) a 90 degree pitch.
    const float h = float (std::sqrt (0.5));

    // Example: iem /ypr 90 0 0 turns the head 90 degrees to the left, so a frontal source is heard
    // on the right; iem-inverted reads the same message as the scene turning and hears it on the
    // left.
    const ConventionCase conventionCases[] = {
        // iem: yaw + turns the head left, pitch + nose down, roll + right ear down.
        {"iem", "/ypr", {90, 0, 0}, front, right},
        {"iem", "/SceneRotator/ypr", {-90, 0, 0}, front, left},
        {"iem", "/SceneRotator/ypr", {0, 90, 0}, front, up},
        {"iem", "/pitch", {-90}, front, down},
        {"iem", "/SceneRotator/roll", {90}, left, down},
        {"iem", "/yaw", {180}, front, back},
        {"iem", "/quaternion", {h, 0, 0, h}, front, right},
        {"iem", "/SceneRotator/quaternions", {h, 0, h, 0}, front, up},
        {"iem", "/quaternions", {h, h, 0, 0}, left, down},
        // The inverted variant reads the same messages as the scene's rotation.
        {"iem-inverted", "/ypr", {90, 0, 0}, front, left},
        {"iem-inverted", "/SceneRotator/quaternions", {h, 0, 0, h}, front, left},
        {"iem-inverted", "/pitch", {90}, front, down},
        // sparta: yaw + turns the head left, pitch + nose up, roll + left ear down.
        {"sparta", "/ypr", {90, 0, 0}, front, right},
        {"sparta", "/ypr", {0, 90, 0}, front, down},
        {"sparta", "/roll", {90}, left, up},
        {"sparta", "/quaternion", {h, 0, 0, h}, front, right},
        {"sparta", "/quaternion", {h, 0, h, 0}, front, up},
        {"sparta-inverted", "/yaw", {90}, front, left},
        {"sparta-inverted", "/ypr", {0, 90, 0}, front, up},
        {"sparta-inverted", "/quaternion", {h, 0, 0, h}, front, left},
    };
} // namespace

// Checks each convention case in turn, and each component of the heard direction separately.
TEST (HeadOrientation, EachPresetTurnsTheFieldTheWayItsConventionSays)
{
    for (const auto& c : conventionCases)
    {
        SCOPED_TRACE (juce::String (c.preset) + " " + c.address + " " + juce::String (c.values[0]));
        // A fresh decoder for each case, so no angle from an earlier case completes a single-axis
        // message.
        HeadOrientationDecoder decoder (preset (c.preset));
        const auto orientation = decoder.decode (message (c.address, c.values));
        ASSERT_TRUE (orientation.has_value ());
        // Where the frontal or lateral source ends up relative to the head, compared per axis to
        // within 1e-6.
        const auto heard = turned (orientation->fieldMatrix (), c.source);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR (heard[i], c.heard[i], 1e-6);
    }
}

// Integer OSC arguments must be read like float degrees.
TEST (HeadOrientation, IntegerArgumentsCountAsDegreesToo)
{
    HeadOrientationDecoder decoder (preset ("iem"));
    // The arguments are ints, not floats; yaw 90 in iem must put the frontal source at y = -1, on
    // the right.
    juce::OSCMessage m{juce::OSCAddressPattern ("/ypr"), 90, 0, 0};
    const auto orientation = decoder.decode (m);
    ASSERT_TRUE (orientation.has_value ());
    const auto heard = turned (orientation->fieldMatrix (), front);
    // Only the y component is checked; y = -1 already means the source is straight to the right.
    EXPECT_NEAR (heard[1], -1.0, 1e-6);
}

// Sweeps a grid of angles, poles included, through every preset, comparing /ypr and /quaternion of
// the same orientation against one textbook matrix.
TEST (HeadOrientation, QuaternionOfTheSameOrientationGivesTheSameFieldAsYawPitchRoll)
{
    const std::vector<double> angles{-180, -135, -90, -60, -30, 0, 20, 45, 90, 135, 170};
    for (const auto& sense : senses)
    {
        SCOPED_TRACE (sense.name);
        // Pitch takes 89, 90 and -90, where yaw and roll stop being separate; both paths must
        // still agree there.
        for (double yaw : angles)
            for (double pitch : {-90.0, -75.0, -45.0, 0.0, 30.0, 60.0, 89.0, 90.0})
                for (double roll : angles)
                {
                    // A fresh decoder per orientation, so no state carries from one grid point to
                    // the next.
                    HeadOrientationDecoder decoder (preset (sense.name));
                    const auto fromAngles =
                        decoder.decode (message ("/ypr", {float (yaw), float (pitch), float (roll)}));
                    // The quaternion is built from the right-handed angles, while /ypr receives
                    // the preset's own angles; each decoder must therefore map its preset's angle
                    // signs onto the textbook rotation.
                    const auto q = textbookQuaternion (sense.yaw * yaw, sense.pitch * pitch, sense.roll * roll);
                    const auto fromQuaternion = decoder.decode (
                        message ("/quaternion", {float (q[0]), float (q[1]), float (q[2]), float (q[3])}));
                    // Both forms must decode; a failure stops the sweep at the first bad
                    // orientation.
                    ASSERT_TRUE (fromAngles && fromQuaternion);

                    // Both against the textbook rotation, transposed (the field turns against the head) and
                    // un-transposed for the variants that give the scene's rotation.
                    const auto expected = textbookMatrix (sense.yaw * yaw, sense.pitch * pitch, sense.roll * roll);
                    const auto a = fromAngles->fieldMatrix ();
                    const auto b = fromQuaternion->fieldMatrix ();
                    for (size_t row = 0; row < 3; ++row)
                        for (size_t column = 0; column < 3; ++column)
                        {
                            const auto i = row * 3 + column;
                            // Inverted presets must match the textbook matrix element for element;
                            // the others must match its transpose (column * 3 + row).
                            const double e = sense.inverted ? expected[i] : expected[column * 3 + row];
                            // 1e-4 leaves room for the float precision of the OSC arguments.
                            ASSERT_NEAR (a[i], e, 1e-4) << yaw << "/" << pitch << "/" << roll;
                            // The quaternion path is held to the same tolerance as the angle path.
                            ASSERT_NEAR (b[i], e, 1e-4) << yaw << "/" << pitch << "/" << roll;
                        }
                }
    }
}

// Steps pitch through each pole while yaw 30 and roll 20 stay fixed, sending only quaternions.
TEST (HeadOrientation, QuaternionsThroughPitchPlusMinus90AreContinuous)
{
    // The nose sweeps through straight down (and straight up) with yaw and roll present: the field moves by
    // at most the step's angle per step, and the view direction passes the pole exactly.
    constexpr double step = 0.25;
    // Both poles, 90 and -90.
    for (double pole : {90.0, -90.0})
    {
        // One decoder for the whole sweep, so any state it keeps between messages is exercised.
        HeadOrientationDecoder decoder (preset ("iem"));
        // The last step's matrix, compared only once first is cleared.
        RotationState::Matrix previous{};
        bool first = true;
        // 81 steps from pole - 10 to pole + 10; the 1e-9 keeps the last step from being lost to
        // accumulated rounding.
        for (double pitch = pole - 10; pitch <= pole + 10 + 1e-9; pitch += step)
        {
            // Beyond the pole the same axis keeps turning: a quaternion about Y, no angles involved.
            const auto q = textbookQuaternion (30, pitch, 20);
            const auto orientation =
                decoder.decode (message ("/quaternion", {float (q[0]), float (q[1]), float (q[2]), float (q[3])}));
            ASSERT_TRUE (orientation.has_value ());
            // At 90 degrees and past it, the decoded matrix must still match the textbook
            // transpose.
            const auto m = orientation->fieldMatrix ();
            const auto expected = textbookMatrix (30, pitch, 20);
            for (size_t row = 0; row < 3; ++row)
                for (size_t column = 0; column < 3; ++column)
                {
                    // Each element must equal the textbook transpose to within 1e-5 at every
                    // pitch.
                    ASSERT_NEAR (m[row * 3 + column], expected[column * 3 + row], 1e-5) << pitch;
                    if (!first)
                    {
                        // A 0.25 degree step may move each element by at most twice its angle in
                        // radians, about 0.0087; a flip in yaw or roll at the pole would break
                        // this.
                        ASSERT_LE (std::abs (m[row * 3 + column] - previous[row * 3 + column]), 2 * step * pi / 180)
                            << pitch;
                    }
                }
            // 0.25 is exact in binary, so the sweep lands on the pole itself.
            if (std::abs (pitch - pole) < 1e-9)
            {
                // Checked only at the pole, where the view direction must point straight down or
                // straight up.
                const auto view = orientation->viewDirection ();
                EXPECT_NEAR (view[2], pole > 0 ? -1.0 : 1.0, 1e-6); // pitch + is nose down in this preset
            }
            previous = m;
            first = false;
        }
    }
}

// Each bad message is checked against every preset after one good decode.
TEST (HeadOrientation, MessagesThatAreNotAnOrientationChangeNothing)
{
    // A label for the failure output, and the message under test.
    struct Bad
    {
        const char* what;
        juce::OSCMessage message;
    };
    // Non-finite values must be refused, both as angles and as quaternion components.
    const float nan = std::numeric_limits<float>::quiet_NaN (), inf = std::numeric_limits<float>::infinity ();
    // The cases cover wrong argument counts, non-finite values, a zero quaternion, unknown,
    // miscased and wrongly prefixed addresses, and non-float arguments.
    std::vector<Bad> bad;
    bad.push_back ({"two angles", message ("/ypr", {1, 2})});
    bad.push_back ({"four angles", message ("/ypr", {1, 2, 3, 4})});
    bad.push_back ({"no angle", message ("/yaw", {})});
    bad.push_back ({"NaN", message ("/ypr", {nan, 0, 0})});
    bad.push_back ({"infinite", message ("/SceneRotator/yaw", {inf})});
    bad.push_back ({"-infinite roll", message ("/roll", {-inf})});
    // All zeros has no direction to normalise, so it must be refused.
    bad.push_back ({"zero quaternion", message ("/quaternion", {0, 0, 0, 0})});
    bad.push_back ({"NaN quaternion", message ("/quaternions", {nan, 0, 0, 1})});
    bad.push_back ({"three-part quaternion", message ("/quaternion", {1, 0, 0})});
    bad.push_back ({"unknown address", message ("/xyz", {1, 2, 3})});
    // Addresses match with case; "/YPR" is not "/ypr".
    bad.push_back ({"other case", message ("/YPR", {1, 2, 3})});
    // The prefix alone, with no axis name after it, is not an address.
    bad.push_back ({"prefix alone", message ("/SceneRotator", {1, 2, 3})});
    bad.push_back ({"other prefix", message ("/Rotator/ypr", {1, 2, 3})});
    // A string "90" is not a number here, even though it reads as one.
    bad.push_back ({"string", juce::OSCMessage (juce::OSCAddressPattern ("/ypr"), juce::String ("90"), 0.0f, 0.0f)});
    {
        juce::OSCMessage blob{juce::OSCAddressPattern ("/yaw")};
        // A blob argument in place of a float must be refused as well.
        blob.addBlob (juce::MemoryBlock (4));
        bad.push_back ({"blob", blob});
    }

    for (const auto& sense : senses)
    {
        HeadOrientationDecoder decoder (preset (sense.name));
        // Primes the decoder with yaw 10, pitch 20, roll 30, so the end of the loop can show that
        // the bad messages left these angles alone.
        ASSERT_TRUE (decoder.decode (message ("/ypr", {10, 20, 30})));
        // A positive control, so the false results below cannot come from a decoder that
        // understands nothing.
        EXPECT_TRUE (decoder.understands (message ("/quaternion", {1, 0, 0, 0})));
        for (const auto& b : bad)
        {
            // understands() and decode() must agree: no message is refused by one and accepted by
            // the other.
            EXPECT_FALSE (decoder.understands (b.message)) << sense.name << ": " << b.what;
            EXPECT_FALSE (decoder.decode (b.message).has_value ()) << sense.name << ": " << b.what;
        }

        // The angles the single-axis messages complete are still those of the last good message.
        const auto after = decoder.decode (message ("/roll", {30}));
        const auto expected = HeadOrientationDecoder (preset (sense.name)).decode (message ("/ypr", {10, 20, 30}));
        ASSERT_TRUE (after && expected);
        // Both field matrices are compared element by element.
        const auto a = after->fieldMatrix (), e = expected->fieldMatrix ();
        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ (a[i], e[i]) << sense.name;
    }
}

// The user's address takes its form from the argument count: one value is a yaw, three are
// yaw/pitch/roll, four are a quaternion; two and five are refused.
TEST (HeadOrientation, UserAddressTakesItsFormFromTheArgumentCount)
{
    struct Case
    {
        std::vector<float> values;
        bool decoded;
        Vector heard; // of a frontal source
    };
    // {h, 0, 0, -h} is a -90 degree yaw quaternion, so a frontal source is heard on the left.
    const Case cases[] = {{{90}, true, right},
                          {{0, 90, 0}, true, up},
                          {{h, 0, 0, -h}, true, left},
                          {{1, 2}, false, {}},
                          {{1, 2, 3, 4, 5}, false, {}}};
    for (const auto& c : cases)
    {
        // The second argument adds a user address beside the usual ones.
        HeadOrientationDecoder decoder (preset ("iem"), "/my/head");
        const auto orientation = decoder.decode (message ("/my/head", c.values));
        ASSERT_EQ (orientation.has_value (), c.decoded) << c.values.size ();
        // Refused counts have no matrix to check.
        if (!orientation)
            continue;
        // Only a frontal source is checked for each form.
        const auto heard = turned (orientation->fieldMatrix (), front);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR (heard[i], c.heard[i], 1e-6) << c.values.size ();
    }
    // The usual addresses still work beside it.
    HeadOrientationDecoder decoder (preset ("iem"), "/my/head");
    // The user address must not replace the standard ones.
    EXPECT_TRUE (decoder.decode (message ("/ypr", {1, 2, 3})).has_value ());
}

// Each preset name, upper-cased, must find the preset with its lower-case name; an unknown name
// finds nothing.
TEST (HeadOrientation, PresetsAreFoundByNameWhateverTheCase)
{
    for (const auto& sense : senses)
    {
        // Upper case must find the same preset, since the lookup ignores case.
        const auto* p = HeadTrackingPreset::find (juce::String (sense.name).toUpperCase ());
        ASSERT_NE (p, nullptr) << sense.name;
        // Looked up by name, each preset reports the name the senses table gives it.
        EXPECT_EQ (juce::String (p->name), sense.name);
    }
    EXPECT_EQ (HeadTrackingPreset::find ("nonsense"), nullptr);
    EXPECT_EQ (juce::String (HeadTrackingPreset::all ().front ().name), "iem"); // the default
}
