#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The content of the About window: the about picture (800 x 450 pixels) with the application's version written
    onto it at (400, 182), and below the picture's description the binaural head in use ("Binaural: Built-in" or
    the measured set's name). Message thread only. */
class AboutComponent final : public juce::Component
{
public:
    /** The version label shows exactly the given version text; the head label the set's name, or the built-in
        head when the name is empty. */
    explicit AboutComponent (const juce::String& applicationVersion, const juce::String& hrtfSetName = {});

    /** Opens the About window without blocking: 800 x 450, titled "About" (translated), background 0xffd3d3d3,
        the platform's title bar, not resizable, closed by Escape, deleted when closed. The version is the running
        application object's (empty when there is none), the head the program's processor's (AmbiDsp::shared()).
        Returns the window, owned by itself. */
    static juce::DialogWindow* showAboutWindow ();

    const juce::Label& getVersionLabel () const noexcept { return versionLabel; }
    const juce::Label& getHrtfLabel () const noexcept { return hrtfLabel; }

    void paint (juce::Graphics& g) override;
    void resized () override;

private:
    juce::Label versionLabel, hrtfLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};
