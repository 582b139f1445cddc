/*
 * Registers a test-framework global environment. It brings up the window-manager atoms, the
 * framework's GUI runtime and the program's look-and-feel before the first test and takes them
 * down after the last one.
 */
#include "look/VLLookAndFeel.h"
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "tests/support/WindowManagerAtoms.h"

namespace
{
    /** The framework's GUI runtime and the program's look-and-feel, alive for the whole test run. */
    class GuiEnvironment final : public ::testing::Environment
    {
    public:
        void SetUp () override
        {
            atoms = std::make_unique<WindowManagerAtoms> ();
            gui = std::make_unique<juce::ScopedJuceInitialiser_GUI> ();
            lookAndFeel = std::make_unique<VLLookAndFeel> ();
            juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get ());
        }

        void TearDown () override
        {
            // The default look-and-feel is cleared before that object is destroyed, so the
            // framework keeps no pointer to a deleted one. The rest is released in reverse order
            // of SetUp.
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            lookAndFeel.reset ();
            gui.reset ();
            atoms.reset ();
        }

    private:
        std::unique_ptr<WindowManagerAtoms> atoms;
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
        std::unique_ptr<VLLookAndFeel> lookAndFeel;
    };

    // The test framework takes ownership of the environment. Registering during static
    // initialisation makes it cover the whole run of any test program that links this file.
    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new GuiEnvironment ());
} // namespace
