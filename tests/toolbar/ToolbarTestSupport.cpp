/*
 * Builds the toolbar tests' fixtures. It makes synthetic left-button mouse events aimed at a
 * component and writes noise recordings as 48 kHz WAV files carrying a given history string. A Rig
 * loads one file into its player and hooks its toolbar up to that player for the Rig's lifetime.
 */
#include "ToolbarTestSupport.h"

namespace toolbartest
{
    // Both timestamps are now, and the component is both the event's and the original target;
    // downPos is where the press began.
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> pos, juce::Point<float> downPos,
                                 int clicks, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime ();
        return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), pos,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, downPos, now,
                                 clicks, dragged);
    }

    juce::File writeRecording (const juce::File& file, int channels, double seconds, const juce::String& history)
    {
        std::vector<std::vector<float>> data;
        // The sample count is truncated, so 0.5 s gives 24000 samples; the last argument differs
        // per channel (1, 2, …), so each channel's call differs.
        for (int c = 0; c < channels; ++c)
            data.push_back (PlayerTestSupport::noise ((int)(seconds * 48000.0), 0.25f, (juce::uint32) (c + 1)));
        return PlayerTestSupport::writeWav (file, 48000.0, data, history);
    }

    Rig::Rig (const juce::File& file)
    {
        toolbar.setSize (1000, 700);
        // Throws before the toolbar is attached, so a Rig never exists with a player that failed
        // to load.
        if (!player.loadFile (file.getFullPathName ()))
            throw std::runtime_error ("could not load " + file.getFullPathName ().toStdString ());
        toolbar.setPlayer (&player);
    }

    Rig::~Rig ()
    {
        // Detaches the toolbar before the members are destroyed, so it holds no pointer to the
        // player while that happens.
        toolbar.setPlayer (nullptr);
    }
} // namespace toolbartest
