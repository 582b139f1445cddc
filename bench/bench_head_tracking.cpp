// Head tracking: the time from a tracker message's arrival to the first output sample that reflects it (and to
// the end of its ramp), through a device-paced audio thread of 512-frame blocks at 48 kHz; and the CPU share of a
// flood of 10,000 messages a second sent by another process.
#include "dsp/AmbiProcessor.h"
#include "player/HeadOrientationDecoder.h"
#include "player/HeadTrackingReceiver.h"

#include <benchmark/benchmark.h>

#include <juce_osc/juce_osc.h>

#include <atomic>
#include <cmath>
#include <sys/resource.h>
#include <thread>

namespace
{
    constexpr int rate = 48000, blockFrames = 512;

    double nowMs ()
    {
        return juce::Time::getMillisecondCounterHiRes ();
    }

    int freePort ()
    {
        juce::DatagramSocket socket;
        socket.bindToPort (0);
        return socket.getBoundPort ();
    }

    /** A device's audio thread at real-time pace: every block follows the head, then rotates a frontal source in
        64-frame chunks, and notes when its output first moves towards the awaited side and when it gets there. */
    class PacedAudio
    {
    public:
        explicit PacedAudio (AmbiProcessor& p) : processor (p), thread ([this] { run (); }) {}
        ~PacedAudio ()
        {
            stop = true;
            thread.join ();
        }

        /** Arms the measurement for a message sent at sentAt that moves the source's Y output to targetY. */
        void await (double sentAtMs, float targetY)
        {
            firstMs = settledMs = -1.0;
            target = targetY;
            sentAt = sentAtMs;
            armed = true;
        }

        std::atomic<double> firstMs{-1.0}, settledMs{-1.0};

    private:
        void run ()
        {
            float chunk[64 * 4];
            auto deadline = nowMs ();
            float lastY = 0.0f;
            while (!stop)
            {
                const double blockStart = nowMs ();
                processor.followHeadRotation (rate);
                for (int offset = 0; offset < blockFrames; offset += 64)
                {
                    for (int i = 0; i < 64; ++i)
                        chunk[i * 4] = 0.70710677f, chunk[i * 4 + 1] = 1.0f, chunk[i * 4 + 2] = 0.0f,
                                  chunk[i * 4 + 3] = 0.0f;
                    processor.rotate (chunk, chunk, 64);
                    for (int i = 0; i < 64; ++i)
                    {
                        const float y = chunk[i * 4 + 2];
                        const double at = blockStart + 1000.0 * (offset + i) / rate - sentAt.load ();
                        if (armed && firstMs < 0.0 && std::abs (y - lastY) > 1e-6f)
                            firstMs = at;
                        if (armed && firstMs >= 0.0 && std::abs (y - target.load ()) < 1e-5f)
                        {
                            settledMs = at;
                            armed = false;
                        }
                        lastY = y;
                    }
                }
                deadline += 1000.0 * blockFrames / rate;
                const double wait = deadline - nowMs ();
                if (wait > 0)
                    std::this_thread::sleep_for (std::chrono::microseconds ((long)(wait * 1000)));
            }
        }

        AmbiProcessor& processor;
        std::atomic<bool> stop{false}, armed{false};
        std::atomic<float> target{0.0f};
        std::atomic<double> sentAt{0.0};
        std::thread thread;
    };

    void MessageToOutput (benchmark::State& state)
    {
        auto processor = std::make_unique<AmbiProcessor> ();
        processor->prepareForRate (rate);
        HeadTrackingReceiver receiver (*processor);
        const int port = freePort ();
        if (receiver.start (port, HeadTrackingPreset::all ().front ()).failed ())
        {
            state.SkipWithError ("no port");
            return;
        }
        juce::OSCSender sender;
        sender.connect ("127.0.0.1", port);
        PacedAudio audio (*processor);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

        double firstSum = 0, firstWorst = 0, settledSum = 0, settledWorst = 0;
        int count = 0;
        bool left = true;
        for (auto _ : state)
        {
            // Yaw -90 (frontal source to the left, Y = 1) and back to 0 (Y = 0), taking turns.
            const float yaw = left ? -90.0f : 0.0f;
            audio.await (nowMs (), left ? 1.0f : 0.0f);
            sender.send ("/ypr", yaw, 0.0f, 0.0f);
            const auto deadline = nowMs () + 1000.0;
            while (audio.settledMs.load () < 0.0 && nowMs () < deadline)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            firstSum += audio.firstMs, settledSum += audio.settledMs;
            firstWorst = std::max (firstWorst, audio.firstMs.load ());
            settledWorst = std::max (settledWorst, audio.settledMs.load ());
            ++count;
            left = !left;
            // A random phase against the blocks for the next message.
            std::this_thread::sleep_for (std::chrono::microseconds (1000 + (count * 3779) % 9000));
        }
        state.counters["first_ms_mean"] = firstSum / count;
        state.counters["first_ms_worst"] = firstWorst;
        state.counters["settled_ms_mean"] = settledSum / count;
        state.counters["settled_ms_worst"] = settledWorst;
        state.counters["bound_ms"] = 1000.0 * blockFrames / rate + 16.0;
    }
    BENCHMARK (MessageToOutput)->Iterations (100)->UseRealTime ()->Unit (benchmark::kMillisecond);

    /** Our share of a message's cost, without the socket and the framework's parsing: decoding a message in
        the default preset and publishing its rotation to the audio side. */
    void DecodeAndPublish (benchmark::State& state)
    {
        auto processor = std::make_unique<AmbiProcessor> ();
        HeadOrientationDecoder decoder (HeadTrackingPreset::all ().front ());
        juce::OSCMessage message{juce::OSCAddressPattern ("/SceneRotator/ypr"), 30.0f, 10.0f, 5.0f};
        for (auto _ : state)
        {
            const auto orientation = decoder.decode (message);
            processor->setHeadRotation (orientation->fieldMatrix ());
            benchmark::DoNotOptimize (orientation);
        }
    }
    BENCHMARK (DecodeAndPublish)->Unit (benchmark::kMicrosecond);

    double processCpuSeconds ()
    {
        rusage usage{};
        getrusage (RUSAGE_SELF, &usage);
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }

    /** Nanoseconds the process's thread named name has run on a CPU (the scheduler's own account); -1 when there is
        no such thread. */
    double threadCpuNanoseconds (const juce::String& name)
    {
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (task.getChildFile ("comm").loadFileAsString ().trim () == name)
                return task.getChildFile ("schedstat")
                    .loadFileAsString ()
                    .upToFirstOccurrenceOf (" ", false, false)
                    .getDoubleValue ();
        return -1.0;
    }

    /** Another process sends seconds of /ypr messages at perSecond (plus one malformed packet in ten), then prints
        how many it sent. It sends what is due every half millisecond and sleeps in between, rather than spinning,
        so that it leaves the receiving side a core on a small machine. */
    juce::StringArray floodCommand (int port, int perSecond, double seconds)
    {
        const juce::String script =
            "import socket, struct, time, sys\n"
            "port, rate, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])\n"
            "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
            "def ypr(y): return b'/ypr\\0\\0\\0\\0,fff\\0\\0\\0\\0' + struct.pack('>fff', y, 0.0, 0.0)\n"
            "start = time.monotonic(); n = 0\n"
            "while True:\n"
            "    elapsed = time.monotonic() - start\n"
            "    if elapsed >= seconds: break\n"
            "    while n < int(elapsed * rate) + 1:\n"
            "        s.sendto(ypr(float(n % 360)) if n % 10 else b'/ypr\\0\\0\\0\\0,s\\0\\0junk', ('127.0.0.1', "
            "port))\n"
            "        n += 1\n"
            "    time.sleep(0.0005)\n"
            "print(n)\n";
        return {"python3", "-c", script, juce::String (port), juce::String (perSecond), juce::String (seconds)};
    }

    /** The receiving side's CPU during a flood from another process: the receiving thread's own time (from the
        scheduler) and the whole process's (getrusage), as a share of one core, and per datagram received. */
    void Flood (benchmark::State& state)
    {
        const int perSecond = (int)state.range (0);
        constexpr double seconds = 3.0;
        auto processor = std::make_unique<AmbiProcessor> ();
        processor->prepareForRate (rate);
        HeadTrackingReceiver receiver (*processor);
        const int port = freePort ();
        if (receiver.start (port, HeadTrackingPreset::all ().front ()).failed ())
        {
            state.SkipWithError ("no port");
            return;
        }
        double threadShare = 0.0, processShare = 0.0, sent = 0.0, threadNs = 0.0;
        for (auto _ : state)
        {
            juce::ChildProcess sender;
            const double cpuBefore = processCpuSeconds (), threadBefore = threadCpuNanoseconds ("Head tracking");
            sender.start (floodCommand (port, perSecond, seconds), juce::ChildProcess::wantStdOut);
            sent = sender.readAllProcessOutput ().trim ().getDoubleValue ();
            sender.waitForProcessToFinish (20000);
            // The receiving side works only while the sender sends (it waits in poll otherwise): its CPU over
            // the sending time is its share of a core during the flood.
            threadNs = threadCpuNanoseconds ("Head tracking") - threadBefore;
            threadShare = 100.0 * threadNs * 1e-9 / seconds;
            processShare = 100.0 * (processCpuSeconds () - cpuBefore) / seconds;
        }
        state.counters["thread_cpu_percent_of_a_core"] = threadShare;
        state.counters["process_cpu_percent_of_a_core"] = processShare;
        state.counters["sent_per_second"] = sent / seconds;
        state.counters["accepted_per_second"] = (double)receiver.acceptedMessages () / seconds;
        state.counters["thread_us_per_datagram"] = sent > 0 ? threadNs * 1e-3 / sent : 0.0;
    }
    BENCHMARK (Flood)->Arg (10000)->Iterations (1)->UseRealTime ()->Unit (benchmark::kSecond);
} // namespace
