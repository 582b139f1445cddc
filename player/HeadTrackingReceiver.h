#pragma once

#include "dsp/AmbiProcessor.h"
#include "player/HeadOrientation.h"
#include "player/HeadOrientationDecoder.h"
#include "player/HeadTrackingPreset.h"

#include <juce_osc/juce_osc.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

/** Listens for a head tracker's OSC messages on a UDP port and turns the sound field against the head.

    juce::OSCReceiver reads and parses the packets on its own thread ("Head tracking"); each message (also inside
    bundles) goes through a HeadOrientationDecoder, and every orientation it gives is published at once to the
    processor's rotation stage (AmbiProcessor::setHeadRotation), relative to the orientation taken as the front
    by recenter(). The stage keeps only the newest and the audio thread takes it once per device block, so a
    flood of messages is coalesced to the latest and never reaches the audio thread as more than one target
    per block. Anything else a tracker may send is ignored.

    Threads: start, stop, recenter and the readers from any thread but the OSC one (typically the message
    thread or a worker); they share a mutex with the OSC thread, never with the audio thread. start binds a
    socket (a few milliseconds): the program calls it off the message thread's critical path. */
class HeadTrackingReceiver final : private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    /** The default UDP port. */
    static constexpr int defaultPort = 7000;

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
    /** Messages that gave an orientation since start. */
    juce::uint64 acceptedMessages () const noexcept { return accepted.load (); }

private:
    void oscMessageReceived (const juce::OSCMessage& message) override;
    void oscBundleReceived (const juce::OSCBundle& bundle) override;
    void publishLocked ();
    static bool portIsFree (int port);

    AmbiProcessor& processor;
    juce::OSCReceiver receiver{"Head tracking"};
    mutable std::mutex mutex; // guards decoder, head and front
    std::unique_ptr<HeadOrientationDecoder> decoder;
    HeadOrientation head, front;
    std::atomic<bool> listening{false};
    std::atomic<juce::uint64> accepted{0};
    std::atomic<double> lastMessageMs{-1.0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadTrackingReceiver)
};
