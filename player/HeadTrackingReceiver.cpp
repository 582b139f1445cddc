#include "player/HeadTrackingReceiver.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

HeadTrackingReceiver::HeadTrackingReceiver (AmbiProcessor& processorToUse) : processor (processorToUse)
{
    receiver.addListener (this);
}

HeadTrackingReceiver::~HeadTrackingReceiver ()
{
    stop ();
    receiver.removeListener (this);
}

bool HeadTrackingReceiver::portIsFree (int port)
{
    // The framework's sockets share their port with any other that allows it (SO_REUSEADDR), so they would
    // bind beside another tracker's listener and hear nothing. A plain bind tells whether the port is taken.
    const int probe = ::socket (AF_INET, SOCK_DGRAM, 0);
    if (probe < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_ANY);
    address.sin_port = htons ((uint16_t)port);
    const bool free = ::bind (probe, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    ::close (probe);
    return free;
}

juce::Result HeadTrackingReceiver::start (int port, const HeadTrackingPreset& preset, const juce::String& userAddress)
{
    stop ();
    if (port < 1 || port > 65535)
        return juce::Result::fail (TRANS ("The head-tracking port must be between 1 and 65535."));
    {
        const std::lock_guard<std::mutex> lock (mutex);
        decoder = std::make_unique<HeadOrientationDecoder> (preset, userAddress);
        head = front = HeadOrientation ();
        publishLocked ();
    }
    accepted = 0;
    lastMessageMs = -1.0;
    if (!portIsFree (port) || !receiver.connect (port))
        return juce::Result::fail (TRANS ("UDP port PORT is in use by another program: head tracking is off.")
                                       .replace ("PORT", juce::String (port)));
    listening = true;
    return juce::Result::ok ();
}

void HeadTrackingReceiver::stop ()
{
    receiver.disconnect ();
    listening = false;
    const std::lock_guard<std::mutex> lock (mutex);
    head = front = HeadOrientation ();
    publishLocked ();
}

void HeadTrackingReceiver::recenter ()
{
    const std::lock_guard<std::mutex> lock (mutex);
    front = head;
    publishLocked ();
}

HeadOrientation HeadTrackingReceiver::orientation () const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return front.inverse () * head;
}

std::optional<double> HeadTrackingReceiver::secondsSinceLastMessage () const noexcept
{
    const double last = lastMessageMs.load ();
    if (last < 0.0)
        return std::nullopt;
    return juce::jmax (0.0, (juce::Time::getMillisecondCounterHiRes () - last) / 1000.0);
}

void HeadTrackingReceiver::oscMessageReceived (const juce::OSCMessage& message)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (decoder == nullptr)
        return;
    const auto decoded = decoder->decode (message);
    if (!decoded)
        return;
    head = *decoded;
    publishLocked ();
    ++accepted;
    lastMessageMs = juce::Time::getMillisecondCounterHiRes ();
}

void HeadTrackingReceiver::oscBundleReceived (const juce::OSCBundle& bundle)
{
    for (const auto& element : bundle)
    {
        if (element.isMessage ())
            oscMessageReceived (element.getMessage ());
        else if (element.isBundle ())
            oscBundleReceived (element.getBundle ());
    }
}

void HeadTrackingReceiver::publishLocked ()
{
    processor.setHeadRotation ((front.inverse () * head).fieldMatrix ());
}
