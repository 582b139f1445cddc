#include "look/VLLookAndFeel.h"
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <X11/Xlib.h>

namespace
{
    /** A bare X server without a window manager lacks the atoms a window manager creates, and the framework asks
        for some of them only if they exist, then passes None to the server (a fatal BadAtom when a window such as
        an AlertWindow is added to the desktop). Creating them first lets windows open under Xvfb. The connection
        stays open until the end: the server forgets its atoms when its last client leaves. */
    Display* internWindowManagerAtoms ()
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return nullptr;
        for (const auto* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                 "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                 "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                 "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO"})
            XInternAtom (display, name, False);
        XSync (display, False);
        return display;
    }

    /** The framework's GUI runtime and the program's look-and-feel, alive for the whole test run. */
    class GuiEnvironment final : public ::testing::Environment
    {
    public:
        void SetUp () override
        {
            atomKeeper = internWindowManagerAtoms ();
            gui = std::make_unique<juce::ScopedJuceInitialiser_GUI> ();
            lookAndFeel = std::make_unique<VLLookAndFeel> ();
            juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get ());
        }

        void TearDown () override
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            lookAndFeel.reset ();
            gui.reset ();
            if (atomKeeper != nullptr)
                XCloseDisplay (atomKeeper);
        }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
        std::unique_ptr<VLLookAndFeel> lookAndFeel;
        Display* atomKeeper = nullptr;
    };

    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new GuiEnvironment ());
} // namespace
