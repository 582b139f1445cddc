#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "media/VLFileInfo.h"

/** What the toolbar shows, in place of the sphere, for a four-channel recording that nothing identifies and the
    user has not yet said what it holds: what the file is, why its layout is not known when the file names one it
    cannot play (VLFileInfo::formatProblem), and how to choose ("Treat as"). Message thread only. */
class UnknownRecordingNotice final : public juce::Component
{
public:
    UnknownRecordingNotice ();

    /** Whether a recording of these facts calls for the notice. */
    static bool appliesTo (const VLFileInfo& info) noexcept;

    /** Shows the notice for info (hides it when it does not apply). */
    void showFor (const VLFileInfo& info);

    /** The text shown, for tests. */
    juce::String getText () const { return text; }

    void paint (juce::Graphics&) override;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnknownRecordingNotice)
};
