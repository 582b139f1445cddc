#include "player/HeadTrackingReceiver.h"

#include "player/OscDatagramGate.h"
#include "player/OscDatagramParser.h"

#include <algorithm>
#include <cstring>

#if VL_LINUX_DATAGRAMS
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

HeadTrackingReceiver::HeadTrackingReceiver (AmbiProcessor& processorToUse)
    : juce::Thread ("Head tracking"), processor (processorToUse)
{
#if VL_LINUX_DATAGRAMS
    wakeHandle = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
#endif
}

HeadTrackingReceiver::~HeadTrackingReceiver ()
{
    stop ();
#if VL_LINUX_DATAGRAMS
    if (wakeHandle >= 0)
        ::close (wakeHandle);
#endif
}

bool HeadTrackingReceiver::portIsFree (int port)
{
    // The framework's sockets share their port with any other that allows it (address reuse), so they would
    // bind beside another tracker's listener and hear nothing. A bind without reuse tells whether it is taken.
    juce::DatagramSocket probe (false);
    return probe.setEnablePortReuse (false) && probe.bindToPort (port);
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
    auto bound = std::make_unique<juce::DatagramSocket> (false);
    if (!canWake () || !portIsFree (port) || !bound->bindToPort (port))
        return juce::Result::fail (TRANS ("UDP port PORT is in use by another program: head tracking is off.")
                                       .replace ("PORT", juce::String (port)));
    socket = std::move (bound);
#if VL_LINUX_DATAGRAMS
    eventfd_t stale = 0;
    ::eventfd_read (wakeHandle, &stale); // a wake-up left by the last stop
#endif
    startThread ();
    listening = true;
    return juce::Result::ok ();
}

void HeadTrackingReceiver::stop ()
{
    signalThreadShouldExit ();
#if VL_LINUX_DATAGRAMS
    if (wakeHandle >= 0)
        ::eventfd_write (wakeHandle, 1);
#endif
    stopThread (10000); // also wakes a portable pause (Thread::notify)
    socket.reset ();    // only once the thread that reads it has ended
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

#if VL_LINUX_DATAGRAMS

bool HeadTrackingReceiver::canWake () const noexcept
{
    return wakeHandle >= 0;
}

bool HeadTrackingReceiver::waitForDatagrams ()
{
    pollfd handles[2] = {{socket->getRawSocketHandle (), POLLIN, 0}, {wakeHandle, POLLIN, 0}};
    while (::poll (handles, 2, -1) < 0)
        if (errno != EINTR)
            return false;
    return !threadShouldExit ();
}

void HeadTrackingReceiver::pause (int timeoutMs)
{
    pollfd wake{wakeHandle, POLLIN, 0};
    ::poll (&wake, 1, timeoutMs);
}

#else

bool HeadTrackingReceiver::canWake () const noexcept
{
    return true;
}

bool HeadTrackingReceiver::waitForDatagrams ()
{
    // Nothing wakes the socket's wait when stop is asked for, so it waits in short spells and looks in between.
    while (!threadShouldExit ())
    {
        const int ready = socket->waitUntilReady (true, stopCheckMs);
        if (ready > 0)
            return !threadShouldExit ();
        if (ready < 0) // a socket error, reported once: wait a spell rather than spin or give up listening
            wait (stopCheckMs);
    }
    return false;
}

void HeadTrackingReceiver::pause (int timeoutMs)
{
    wait (timeoutMs);
}

#endif

void HeadTrackingReceiver::run ()
{
    double lastTakeMs = 0.0;
    while (waitForDatagrams ())
    {
        // While datagrams come faster than one per gatherMs, they are let gather and taken after each pause,
        // without waiting on the socket in between: a flood costs one wake-up and one read per gatherMs.
        for (;;)
        {
            const int read = takeWaiting ();
            const double now = juce::Time::getMillisecondCounterHiRes ();
            const bool fast = read > 1 || (read == 1 && now - lastTakeMs < gatherMs);
            if (read > 0)
                lastTakeMs = now;
            if (!fast)
                break;
            pause (gatherMs);
            if (threadShouldExit ())
                return;
        }
    }
}

int HeadTrackingReceiver::takeWaiting ()
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (decoder == nullptr)
        return 0;
    int took = 0, read = 0;
    // A bounded number of batches, so that stop is heard even under a flood.
    for (int round = 0; round < 8; ++round)
    {
        const int count = batch.read (*socket);
        read += count;
        parseNewestLocked (count);
        for (int i = 0; i < count; ++i)
            if (parsed[(size_t)i])
                took += takeLocked (*parsed[(size_t)i]);
        if (count < DatagramBatch::capacity)
            break;
    }
    if (took > 0)
    {
        publishLocked ();
        lastMessageMs = juce::Time::getMillisecondCounterHiRes ();
        accepted += (juce::uint64)took; // after the publication: a reader that sees the count sees the rotation
    }
    return read;
}

void HeadTrackingReceiver::parseNewestLocked (int count)
{
    std::array<int, DatagramBatch::capacity> settled{}; // messages, newest first, that give an orientation
    int settledCount = 0;
    for (int i = count - 1; i >= 0; --i)
    {
        auto& element = parsed[(size_t)i];
        element.reset ();
        const char* data = batch.data (i);
        const auto size = batch.size (i);
        if (!OscDatagramGate::admits (data, size))
            continue;
        const bool message = data[0] == '/';
        if (message && std::any_of (settled.begin (), settled.begin () + settledCount,
                                    [&] (int newer) { return sameHead (newer, i); }))
            continue;
        if (const auto read = OscDatagramParser::parse (data, size))
            element.emplace (*read); // the framework's elements copy but do not assign
        if (message && element && decoder->understands (element->getMessage ()))
            settled[(size_t)settledCount++] = i;
    }
}

bool HeadTrackingReceiver::sameHead (int a, int b) const noexcept
{
    const auto head = OscDatagramGate::headSize (batch.data (a), batch.size (a));
    return head == OscDatagramGate::headSize (batch.data (b), batch.size (b)) &&
           std::memcmp (batch.data (a), batch.data (b), head) == 0;
}

int HeadTrackingReceiver::takeLocked (const juce::OSCBundle::Element& element)
{
    if (element.isMessage ())
        return takeLocked (element.getMessage ());
    int took = 0;
    if (element.isBundle ())
        for (const auto& inner : element.getBundle ())
            took += takeLocked (inner);
    return took;
}

int HeadTrackingReceiver::takeLocked (const juce::OSCMessage& message)
{
    const auto decoded = decoder->decode (message);
    if (!decoded)
        return 0;
    head = *decoded;
    return 1;
}

void HeadTrackingReceiver::publishLocked ()
{
    processor.setHeadRotation ((front.inverse () * head).fieldMatrix ());
}
