#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "player/OutputMode.h"

class AudioPlayer;

/** The large right-hand panel of the main window: it drives the player (transport, trim range, rotation,
    export) for the file the main component opened, in the nav bar's output mode. Message thread only. */
class ToolbarComponent final : public juce::Component
{
public:
    ToolbarComponent ();

    /** The player whose current file the controls show and drive (not owned; null detaches). Called after
        every successful file load. */
    void setPlayer (AudioPlayer* playerToDrive);
    AudioPlayer* getPlayer () const noexcept { return player; }

    /** The nav bar's output mode changed (an OutputMode value). */
    void setOutputMode (int mode);
    int getOutputMode () const noexcept { return outputMode; }

private:
    AudioPlayer* player = nullptr;
    int outputMode = static_cast<int> (OutputMode::Stereo);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolbarComponent)
};
