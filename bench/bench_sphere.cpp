// Frame time of the sphere view at 600 x 600 pixels, end to end: a control moves, the render thread draws the frame
// and the framework composes and swaps it. One frame is always pending, so an iteration lasts one frame once the
// pipeline is full. "idle" reports the process's share of one core (from /proc/self/stat) while the view is shown and
// nothing moves. Needs a display; under a virtual one Mesa draws in software. The server must keep its atoms when
// clients come and go (-noreset, as scripts/run-tests starts it):
//   Xvfb :77 -screen 0 1280x1024x24 -noreset & DISPLAY=:77 build/bench/bench_sphere --benchmark_repetitions=5
#include "sphere/SphereComponent.h"

#include <X11/Xlib.h>
#include "tests/support/WindowManagerAtoms.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

namespace
{
    struct Window
    {
        Window ()
        {
            window.setBounds (20, 20, 600, 600);
            window.addAndMakeVisible (sphere);
            sphere.setBounds (window.getLocalBounds ());
            window.addToDesktop (0);
            window.setVisible (true);
        }
        ~Window ()
        {
            window.removeChildComponent (&sphere);
            window.removeFromDesktop ();
        }

        /** Runs the message loop (the framework's painting needs it) until a frame after the given count is drawn. */
        bool waitForFrameAfter (int frames, int timeoutMs = 10000)
        {
            const auto end = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
            while (sphere.getFramesDrawn () <= frames)
            {
                if (juce::Time::getMillisecondCounter () > end)
                    return false;
                juce::MessageManager::getInstance ()->runDispatchLoopUntil (1);
            }
            return true;
        }

        juce::Component window;
        SphereComponent sphere;
    };

    /** The window-manager atoms a bare X server lacks and the framework's GUI runtime, for one benchmark; without
        a display the benchmark is marked skipped and hasDisplay is false. */
    struct GuiSession
    {
        explicit GuiSession (benchmark::State& state)
        {
            if (!hasDisplay)
                state.SkipWithError ("no display (run under Xvfb)");
        }

        const WindowManagerAtoms atoms;
        const juce::ScopedJuceInitialiser_GUI gui;
        const bool hasDisplay = juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay () != nullptr;
    };

    void sphereFrame (benchmark::State& state, int layout)
    {
        const GuiSession session (state);
        if (!session.hasDisplay)
            return;

        Window window;
        if (!window.waitForFrameAfter (0))
        {
            state.SkipWithError ("the view drew no frame");
            return;
        }
        window.sphere.applyMarkerLayout (layout);

        double angle = 0.0;
        for (auto _ : state)
        {
            const auto frames = window.sphere.getFramesDrawn ();
            angle += 0.01;
            window.sphere.setViewRotation (angle, 0.2, 0.0);
            if (!window.waitForFrameAfter (frames))
            {
                state.SkipWithError ("a frame did not come");
                break;
            }
        }
        state.counters["frames"] = window.sphere.getFramesDrawn ();
    }

    /** User plus system CPU time of this process in clock ticks, from /proc/self/stat. */
    long processTicks ()
    {
        const auto fields = juce::StringArray::fromTokens (
            juce::File ("/proc/self/stat").loadFileAsString ().fromLastOccurrenceOf (")", false, false), true);
        // After the command name: state is field 3 of the file, utime 14 and stime 15.
        return fields[11].getLargeIntValue () + fields[12].getLargeIntValue ();
    }

    void sphereIdle (benchmark::State& state)
    {
        const GuiSession session (state);
        if (!session.hasDisplay)
            return;

        Window window;
        window.waitForFrameAfter (0);
        const auto ticksPerSecond = (double)sysconf (_SC_CLK_TCK);
        double cpuShare = 0.0;
        for (auto _ : state)
        {
            const auto ticks = processTicks ();
            const auto start = juce::Time::getMillisecondCounterHiRes ();
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (2000);
            const auto seconds = (juce::Time::getMillisecondCounterHiRes () - start) / 1000.0;
            cpuShare = (double)(processTicks () - ticks) / ticksPerSecond / seconds;
        }
        state.counters["cpuPercent"] = 100.0 * cpuShare;
        state.counters["frames"] = window.sphere.getFramesDrawn ();
    }
} // namespace

BENCHMARK_CAPTURE (sphereFrame, stereoArrows, 0)->Unit (benchmark::kMillisecond)->UseRealTime ()->MinTime (2.0);
BENCHMARK_CAPTURE (sphereFrame, customStereoPointers, 2)->Unit (benchmark::kMillisecond)->UseRealTime ()->MinTime (2.0);
BENCHMARK (sphereIdle)->Unit (benchmark::kMillisecond)->UseRealTime ()->Iterations (1);
