#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small modal dialog in which the user picks the B-format convention of an A-format conversion.
    It ends its dialog window's modal state with resultCancelled, resultFuMa or resultAmbiX. Message thread only. */
class AmbiConvertDialogComponent final : public juce::Component
{
public:
    enum Result
    {
        resultCancelled = 0,
        resultFuMa = 1,
        resultAmbiX = 2
    };

    static constexpr int dialogWidth = 352, dialogHeight = 124; // pixels

    AmbiConvertDialogComponent ();

    void paint (juce::Graphics&) override;
    void resized () override;

    /** Runs dialog (ownership passes to its window) in a modal dialog window; returns its Result (Escape and
        closing give resultCancelled). Runs a modal loop. */
    static int showConvertDialog (AmbiConvertDialogComponent* dialog);

    juce::ToggleButton fumaButton;
    juce::ToggleButton ambixButton;
    juce::TextButton okButton;
    juce::TextButton cancelButton;

private:
    void finish (int result);

    juce::String promptText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmbiConvertDialogComponent)
};
