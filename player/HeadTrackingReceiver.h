#pragma once

#include "dsp/AmbiProcessor.h"
#include "player/DatagramBatch.h"
#include "player/HeadOrientation.h"
#include "player/HeadOrientationDecoder.h"
#include "player/HeadTrackingPreset.h"

#include <juce_osc/juce_osc.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

/** Listens for a head tracker's OSC messages on a UDP port and turns the sound field against the head.

    Its own thread ("Head tracking") reads the socket in batches (DatagramBatch). Every datagram is first checked
    by OscDatagramGate, and only one it admits is parsed, by the framework's OSC parser (OscDatagramParser): the
    framework's reader is not safe on every packet a network can bring. Of the messages read at once, one that a
    newer message of the same address and type tags overwrites is passed over before it is parsed. Each message
    (also inside bundles) goes through a HeadOrientationDecoder, and the newest orientation of a batch is
    published to the processor's rotation stage (AmbiProcessor::setHeadRotation), relative to the orientation
    taken as the front by recenter(). The stage keeps only the newest and the audio thread takes it once per
    device block, so a flood of messages is coalesced to the latest and never reaches the audio thread as more
    than one target per block. While datagrams come faster than one per gatherMs, the thread pauses that long
    between batches and reads without waiting on the socket, so a flood wakes it some 200 times a second rather
    than once per packet. Anything else a tracker may send is ignored.

    On Linux the thread waits with poll, and stop wakes it through an eventfd. Elsewhere (and on Linux with
    VL_PORTABLE_DATAGRAMS, see DatagramBatch.h) it waits with the framework's DatagramSocket::waitUntilReady in
    spells of stopCheckMs and looks between them whether it should stop.

    Threads: start, stop, recenter and the readers from any thread but the receiving one (typically the message
    thread or a worker); they share a mutex with the receiving thread, never with the audio thread. start binds
    a socket (a few milliseconds): the program calls it off the message thread's critical path. */
class HeadTrackingReceiver final : private juce::Thread
{
public:
    /** The default UDP port. */
    static constexpr int defaultPort = 7000;
    /** Milliseconds the receiving thread lets datagrams gather while they come faster than that. */
    static constexpr int gatherMs = 5;
    /** Where the socket's wait cannot be woken (not Linux, see DatagramBatch.h): the longest the receiving
        thread waits on it before it looks whether it should stop, so the longest a stop may take. */
    static constexpr int stopCheckMs = 50;

    explicit HeadTrackingReceiver (AmbiProcessor& processor);
    ~HeadTrackingReceiver () override;

    /** Listens on port (1 to 65535) for messages in preset's sense (and on userAddress, if not empty; see
        HeadOrientationDecoder). The head starts facing the front. Fails, listening to nothing, with a sentence
        for the user when the port is out of range or another program holds it. */
    juce::Result start (int port, const HeadTrackingPreset& preset, const juce::String& userAddress = {});
    /** Stops listening; the field returns to the controls' rotation alone. */
    void stop ();
    bool isListening () const noexcept { return listening.load (); }

    /** The head's present orientation becomes the front. */
    void recenter ();

    /** The orientation the field is turned against: the head's, relative to the front. */
    HeadOrientation orientation () const;
    /** Seconds since the last message that gave an orientation; nothing before the first one. */
    std::optional<double> secondsSinceLastMessage () const noexcept;
    /** Messages that gave an orientation since start; of a burst read at once, an older message passed over for
        a newer one of the same address and type tags does not count. */
    juce::uint64 acceptedMessages () const noexcept { return accepted.load (); }

private:
    void run () override;
    /** Reads, checks, parses and decodes what waits on the socket; publishes the newest orientation. The number
        of datagrams read. */
    int takeWaiting ();
    /** Parses the count datagrams of the batch the gate admits, newest first, into parsed, and passes over a
        message when a newer one of the batch with the same address and type tags gives an orientation: that one
        overwrites all the older one said (a burst is coalesced before the framework's parsing). */
    void parseNewestLocked (int count);
    bool sameHead (int a, int b) const noexcept;
    /** Decodes a parsed message, or each one of a bundle; the number that gave an orientation. */
    int takeLocked (const juce::OSCBundle::Element& element);
    int takeLocked (const juce::OSCMessage& message);
    void publishLocked ();
    /** Whether stop can wake the receiving thread (on Linux: the eventfd was made). */
    bool canWake () const noexcept;
    /** Waits for a datagram or stop; false when the thread should end. */
    bool waitForDatagrams ();
    /** Waits timeoutMs, or less when stop is asked for. */
    void pause (int timeoutMs);
    static bool portIsFree (int port);

    AmbiProcessor& processor;
    std::unique_ptr<juce::DatagramSocket> socket; // made by start, read by the receiving thread
#if VL_LINUX_DATAGRAMS
    int wakeHandle = -1; // an eventfd: stop's wake-up for the receiving thread
#endif
    DatagramBatch batch;                                                                 // the receiving thread's
    std::array<std::optional<juce::OSCBundle::Element>, DatagramBatch::capacity> parsed; // the batch, parsed
    mutable std::mutex mutex; // guards decoder, head and front
    std::unique_ptr<HeadOrientationDecoder> decoder;
    HeadOrientation head, front;
    std::atomic<bool> listening{false};
    std::atomic<juce::uint64> accepted{0};
    std::atomic<double> lastMessageMs{-1.0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadTrackingReceiver)
};
