// Arbitrary packets through the datagram gate and the framework's OSC parsing (directly, and as a real UDP packet
// on the loopback to the receiver) and our decoding into head orientations; and arbitrary messages built from the
// bytes straight into the decoder.
#include "dsp/AmbiProcessor.h"
#include "player/HeadOrientationDecoder.h"
#include "player/HeadTrackingReceiver.h"
#include "player/OscDatagramGate.h"
#include "player/OscDatagramParser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
    /** A unit quaternion whose field matrix is a rotation: orthonormal rows, finite. */
    void checkOrientation (const HeadOrientation& o)
    {
        const double norm = o.w () * o.w () + o.x () * o.x () + o.y () * o.y () + o.z () * o.z ();
        if (!std::isfinite (norm) || std::abs (norm - 1.0) > 1e-9)
            __builtin_trap ();
        const auto m = o.fieldMatrix ();
        for (size_t a = 0; a < 3; ++a)
            for (size_t b = 0; b < 3; ++b)
            {
                const double dot = (double)m[a * 3] * m[b * 3] + (double)m[a * 3 + 1] * m[b * 3 + 1] +
                                   (double)m[a * 3 + 2] * m[b * 3 + 2];
                if (!(std::abs (dot - (a == b ? 1.0 : 0.0)) < 1e-5))
                    __builtin_trap ();
            }
    }

    struct Loopback
    {
        std::unique_ptr<AmbiProcessor> dsp = std::make_unique<AmbiProcessor> ();
        HeadTrackingReceiver receiver{*dsp};
        juce::DatagramSocket sender;
        int port = 0;

        Loopback ()
        {
            for (port = 47000; port < 48000; ++port)
                if (receiver.start (port, HeadTrackingPreset::all ().front (), "/fuzz").wasOk ())
                    return;
            __builtin_trap ();
        }

        /** Sends the packet, then a good message after it, and waits until the good one has been taken: the
            packet has then been parsed (one socket to one socket on the loopback keeps the order). */
        void send (const std::uint8_t* data, std::size_t size)
        {
            const auto before = receiver.acceptedMessages ();
            sender.write ("127.0.0.1", port, data, (int)std::min<std::size_t> (size, 65000));
            // A sentinel: /yaw ,f 0.0
            static const char sentinel[] = "/yaw\0\0\0\0,f\0\0\0\0\0\0";
            sender.write ("127.0.0.1", port, sentinel, 16);
            const auto deadline = juce::Time::getMillisecondCounter () + 2000;
            while (receiver.acceptedMessages () < before + 1)
            {
                if (juce::Time::getMillisecondCounter () > deadline)
                    __builtin_trap (); // the receiver stopped taking messages
                juce::Thread::yield ();
            }
            checkOrientation (receiver.orientation ());
        }
    };

    /** A message made from the bytes: an address from a short list (or the bytes), then arguments. */
    juce::OSCMessage messageFrom (const std::uint8_t* data, std::size_t size)
    {
        static const char* addresses[] = {"/ypr",         "/quaternion",
                                          "/quaternions", "/SceneRotator/ypr",
                                          "/yaw",         "/pitch",
                                          "/roll",        "/SceneRotator/quaternions",
                                          "/fuzz",        "/SceneRotator/roll"};
        juce::OSCMessage message{juce::OSCAddressPattern (size > 0 ? addresses[data[0] % 10] : "/ypr")};
        for (std::size_t i = 1; i + 4 < size && message.size () < 6; i += 5)
        {
            float f = 0;
            int n = 0;
            std::memcpy (&f, data + i + 1, 4);
            std::memcpy (&n, data + i + 1, 4);
            switch (data[i] % 4)
            {
                case 0:
                    message.addFloat32 (f);
                    break;
                case 1:
                    message.addInt32 (n);
                    break;
                case 2:
                    message.addString ("x");
                    break;
                default:
                    message.addFloat32 ((float)(n % 720));
                    break;
            }
        }
        return message;
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // What the gate admits, the framework's parser reads without failing (it may still refuse it).
    if (OscDatagramGate::admits (data, size))
        OscDatagramParser::parse (data, size);

    static Loopback loopback;
    loopback.send (data, size);

    for (const auto& preset : HeadTrackingPreset::all ())
    {
        HeadOrientationDecoder decoder (preset, "/fuzz");
        if (const auto orientation = decoder.decode (messageFrom (data, size)))
            checkOrientation (*orientation);
    }
    return 0;
}
