#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The flat close / minimise / maximise button of title bars drawn by the look-and-feel: a filled shape on
    no background, the toggled shape while the toggle state is on. Shapes are scaled to fit, so any unit works. */
class CadrelleWindowButton final : public juce::Button
{
public:
    CadrelleWindowButton (const juce::String& name, juce::Colour colour, const juce::Path& normalShape,
                          const juce::Path& toggledShape);

    /** The fill colour for the current state: dimmed when disabled, brighter under the mouse. */
    juce::Colour getShapeColour (bool isMouseOver) const;

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isDown) override;

private:
    juce::Colour buttonColour;
    juce::Path normalShape;
    juce::Path toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CadrelleWindowButton)
};
