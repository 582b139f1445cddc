// The whole program's cost in the real main window: CPU time (user + system, every thread, from /proc) over
// quiet periods with a recording loaded and stopped, then playing with the sphere showing, then while the
// HORIZONTAL slider is dragged by real X mouse events (xdotool); and the message thread's latency throughout, from
// a thread posting a message every 10 ms. Not a Google Benchmark program: run it through bench/window-cpu.sh,
// which starts the display and the JACK dummy server it needs.
#include "../tests/app/MainWindowTestSupport.h"
#include "tests/support/PlayerTestSupport.h"

#include "app/AppServices.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "library/AmbiFileBrowserComponent.h"
#include "player/AudioPlayer.h"
#include "player/ToolbarComponent.h"
#include "sphere/SphereComponent.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <thread>

#include <pthread.h>
#include <unistd.h>
#include <vector>

using namespace MainWindowTestSupport;

namespace
{
    using Clock = std::chrono::steady_clock;

    /** User + system clock ticks of a /proc stat file (the fields after the parenthesised name). */
    long long ticksOf (const juce::File& stat)
    {
        const auto text = stat.loadFileAsString ();
        const auto fields = juce::StringArray::fromTokens (text.fromLastOccurrenceOf (")", false, false), " ", "");
        // After the name: state is field 3, utime 14 and stime 15 (1-based over the whole line).
        return fields.size () > 12 ? fields[11].getLargeIntValue () + fields[12].getLargeIntValue () : 0;
    }

    /** Nanoseconds each thread has run (schedstat's first field: exact, where stat counts whole clock ticks). */
    std::map<juce::String, long long> threadTimes ()
    {
        std::map<juce::String, long long> times;
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            const auto name = task.getChildFile ("comm").loadFileAsString ().trim () + " (" + task.getFileName () + ")";
            times[name] = task.getChildFile ("schedstat")
                              .loadFileAsString ()
                              .upToFirstOccurrenceOf (" ", false, false)
                              .getLargeIntValue ();
        }
        return times;
    }

    long long sumOf (const std::map<juce::String, long long>& times)
    {
        long long sum = 0;
        for (const auto& entry : times)
            sum += entry.second;
        return sum;
    }

    /** Posts a message every 10 ms from a thread of its own and keeps, on the message thread, how late each
        arrived. */
    class LatencyProbe final
    {
    public:
        LatencyProbe ()
            : thread (
                  [this]
                  {
                      auto next = Clock::now ();
                      while (!stopping.load ())
                      {
                          next += std::chrono::milliseconds (10);
                          std::this_thread::sleep_until (next);
                          const auto posted = Clock::now ();
                          juce::MessageManager::callAsync (
                              [this, posted] {
                                  delaysMs.push_back (
                                      std::chrono::duration<double, std::milli> (Clock::now () - posted).count ());
                              });
                      }
                  })
        {
        }
        ~LatencyProbe ()
        {
            stopping = true;
            thread.join ();
            flushMessages (); // the messages in flight refer to this probe
        }
        /** Message thread only. */
        std::vector<double> take () { return std::exchange (delaysMs, {}); }

    private:
        std::vector<double> delaysMs;
        std::atomic<bool> stopping{false};
        std::thread thread;
    };

    /** One measured period: the program's CPU share, the busiest threads, the sphere frames drawn and the
        message latency. Runs inside the program's own message loop (runDispatchLoop, which waits on the display
        and its message pipe): a loop run in slices would wake the message thread every few milliseconds and
        count its own cost. */
    class Period final
    {
    public:
        /** Starts now and calls then on the message thread when the period has ended and been printed. */
        static void run (const char* what, double seconds, SphereComponent* sphere, bool probeLatency,
                         std::function<void ()> during, std::function<void ()> then)
        {
            auto period = std::make_shared<Period> (what, sphere, probeLatency);
            if (during)
                during ();
            juce::Timer::callAfterDelay ((int)(seconds * 1000),
                                         [period, then]
                                         {
                                             period->print ();
                                             period->probe.reset ();
                                             then ();
                                         });
        }

        Period (const char* name, SphereComponent* view, bool probeLatency)
            : what (name), sphere (view), before (threadTimes ()), total (ticksOf (juce::File ("/proc/self/stat"))),
              frames (view != nullptr ? view->getFramesDrawn () : 0), start (Clock::now ())
        {
            // The probe costs a wake-up and a message every 10 ms: only where latency is asked for.
            if (probeLatency)
                probe = std::make_unique<LatencyProbe> ();
        }

    private:
        void print ()
        {
            const double elapsed = std::chrono::duration<double> (Clock::now () - start).count ();
            const auto used = ticksOf (juce::File ("/proc/self/stat")) - total;
            const double hz = (double)sysconf (_SC_CLK_TCK);
            auto delays = probe != nullptr ? probe->take () : std::vector<double>{};
            std::sort (delays.begin (), delays.end ());

            const auto after = threadTimes ();
            // schedstat misses threads that ended within the period; stat's ticks include them.
            std::cout << "\n== " << what << ": " << juce::String (elapsed, 1) << " s, CPU "
                      << juce::String (100.0 * (double)(sumOf (after) - sumOf (before)) / 1e9 / elapsed, 2)
                      << " % of one core (schedstat; stat ticks: "
                      << juce::String (100.0 * (double)used / hz / elapsed, 2) << " %)";
            if (sphere != nullptr)
                std::cout << ", sphere frames " << (sphere->getFramesDrawn () - frames);
            if (!delays.empty ())
                std::cout << ", message delay median " << juce::String (delays[delays.size () / 2], 2) << " ms, max "
                          << juce::String (delays.back (), 2) << " ms (" << delays.size () << " messages)";
            std::cout << "\n   load " << juce::File ("/proc/loadavg").loadFileAsString ().trim () << "\n";
            for (const auto& [name, ns] : after)
            {
                const auto it = before.find (name);
                const auto spent = ns - (it != before.end () ? it->second : 0);
                if (spent > 0)
                    std::cout << "   thread " << name << ": " << juce::String ((double)spent / 1e6, 1) << " ms\n";
            }
            std::cout << std::flush;
        }

        const char* what;
        SphereComponent* sphere;
        std::map<juce::String, long long> before;
        long long total;
        int frames;
        Clock::time_point start;
        std::unique_ptr<LatencyProbe> probe;
    };

    /** An xdotool command line dragging the slider's thumb left and right across its track, for seconds. */
    juce::String dragCommand (juce::Slider& slider, double seconds)
    {
        const auto area = slider.getScreenBounds ();
        const int y = area.getCentreY ();
        const int x0 = area.getX () + area.getWidth () / 4, x1 = area.getRight () - area.getWidth () / 4;
        const auto thumb =
            area.getX () + (int)std::lround (slider.valueToProportionOfLength (slider.getValue ()) * area.getWidth ());
        juce::String command = "xdotool mousemove " + juce::String (thumb) + " " + juce::String (y) + " mousedown 1";
        const int steps = (int)(seconds / 0.02);
        for (int i = 0; i < steps; ++i)
        {
            const double phase = std::abs (std::fmod (i / 50.0, 2.0) - 1.0); // a triangle, one sweep a second
            const int x = x0 + (int)std::lround ((1.0 - phase) * (x1 - x0));
            command << " mousemove " << x << " " << y << " sleep 0.02";
        }
        return command + " mouseup 1";
    }
} // namespace

int main ()
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const double period = juce::SystemStats::getEnvironmentVariable ("SECONDS_QUIET", "10").getDoubleValue ();
    const double dragSeconds = juce::SystemStats::getEnvironmentVariable ("SECONDS_DRAG", "5").getDoubleValue ();
    int status = 0;
    {
        ScopedSettings settings;
        const auto library = juce::File (getAppProperties ()->getUserSettings ()->getValue ("libraryPath"));
        // Long enough to play through every period without reaching its end.
        const int frames = (int)(48000 * (2 * period + dragSeconds + 20));
        std::vector<std::vector<float>> channels (4);
        for (int c = 0; c < 4; ++c)
            channels[(size_t)c] = PlayerTestSupport::noise (frames, 0.1f, (unsigned)c + 1);
        const auto file =
            PlayerTestSupport::writeWav (library.getChildFile ("fuma.wav"), 48000.0, channels, "Rec Mode=FuMa;");
        channels.clear ();

        auto window = std::make_unique<MainWindow> ("Trevant Velorane");
        pumpUntil ([&] { return window->getPeer () != nullptr && window->isShowing (); });
        auto& main = window->getMainComponent ();
        main.getFileBrowser ().selectFilePath (file.getFullPathName ());
        auto& toolbar = main.getToolbar ();
        auto* sphere = dynamic_cast<SphereComponent*> (toolbar.findChildWithID ("sphere"));
        auto* slider = dynamic_cast<juce::Slider*> (toolbar.findChildWithID ("horizontalSlider"));
        auto* play = dynamic_cast<juce::Button*> (toolbar.findChildWithID ("playButton"));
        if (!pumpUntil (
                [&]
                {
                    return main.getPlayer ().getFile () != nullptr && sphere != nullptr && sphere->isShowing () &&
                           sphere->isSceneReady ();
                }) ||
            slider == nullptr || play == nullptr)
        {
            std::cerr << "the recording did not open with the sphere showing\n";
            return 1;
        }
        pumpUntil ([] { return false; }, 2000); // start-up settles

        const auto startValue = slider->getValue ();
        juce::ChildProcess xdotool;
        auto finish = [&]
        {
            xdotool.waitForProcessToFinish (60000);
            std::cout << "   HORIZONTAL moved: " << (slider->getValue () != startValue ? "yes" : "NO") << "\n";
            juce::MessageManager::getInstance ()->stopDispatchLoop ();
        };
        auto drag = [&]
        {
            Period::run (
                "playing, HORIZONTAL dragged", dragSeconds, sphere, true,
                [&] { xdotool.start (dragCommand (*slider, dragSeconds)); }, finish);
        };
        auto playing = [&]
        {
            if (!main.getPlayer ().isPlaying ())
            {
                std::cerr << "playback did not start (no sound device?)\n";
                status = 1;
            }
            Period::run ("playing, sphere showing, nothing moves", period, sphere, false, {},
                         [&] {
                             Period::run ("playing, nothing moves, with the latency probe", period / 2, sphere, true,
                                          {}, drag);
                         });
        };
        juce::MessageManager::callAsync (
            [&]
            {
                Period::run ("loaded, stopped, nothing moves", period, sphere, false, {},
                             [&]
                             {
                                 play->triggerClick ();
                                 juce::Timer::callAfterDelay (1000, playing);
                             });
            });
        juce::MessageManager::getInstance ()->runDispatchLoop ();

        main.getPlayer ().stop ();
        window.reset ();
    }
    return status;
}
