#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's one top-level window. Closing it asks the application to quit. */
class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& title);
    ~MainWindow() override;

    void closeButtonPressed() override;

    static constexpr juce::uint32 backgroundColour = 0xff313840;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
