/*
 * Builds what the toolbar tests drive: left-button mouse events made without a real mouse, 24-bit
 * noise recordings carrying optional BWF coding history and originator, and the Rig. The Rig loads
 * a recording into its player and then attaches the 1000 x 700 toolbar to that player. Its
 * destructor detaches the toolbar again before either member is destroyed.
 */
#include "ToolbarTestSupport.h"

namespace toolbartest
{
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> pos, juce::Point<float> downPos,
                                 int clicks, bool dragged)
    {
        // A single timestamp is used as both the event time and the press time.
        const auto now = juce::Time::getCurrentTime ();
        return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), pos,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, downPos, now,
                                 clicks, dragged);
    }

    juce::File writeRecording (const juce::File& file, int channels, double seconds, const juce::String& history,
                               const juce::String& originator)
    {
        file.deleteFile ();
        juce::StringPairArray metadata;
        // An empty string adds no field, so a recording written without history carries no coding
        // history at all.
        if (history.isNotEmpty ())
            metadata.set (juce::WavAudioFormat::bwavCodingHistory, history);
        if (originator.isNotEmpty ())
            metadata.set (juce::WavAudioFormat::bwavOriginator, originator);

        // The writer is made at 48 kHz and 24 bits; when it cannot be made, an empty File is
        // returned.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat ().createWriterFor (
            new juce::FileOutputStream (file), 48000.0, (unsigned int)channels, 24, metadata, 0));
        if (writer == nullptr)
            return {};
        std::vector<std::vector<float>> data;
        std::vector<const float*> pointers;
        // Each channel gets its own seed, c + 1, so no two channels are the same. seconds * 48000
        // is truncated to whole frames.
        for (int c = 0; c < channels; ++c)
            data.push_back (PlayerTestSupport::noise ((int)(seconds * 48000.0), 0.25f, (juce::uint32) (c + 1)));
        for (const auto& c : data)
            pointers.push_back (c.data ());
        writer->writeFromFloatArrays (pointers.data (), channels, (int)data.front ().size ());
        return file;
    }

    Rig::Rig (const juce::File& file)
    {
        toolbar.setSize (1000, 700);
        // Throws, so a test fails at once when its recording cannot be loaded instead of driving
        // an empty toolbar.
        if (!player.loadFile (file.getFullPathName ()))
            throw std::runtime_error ("could not load " + file.getFullPathName ().toStdString ());
        toolbar.setPlayer (&player);
    }

    Rig::~Rig ()
    {
        // Runs before the members are destroyed, so the toolbar lets go of the player while both
        // still exist.
        toolbar.setPlayer (nullptr);
    }
} // namespace toolbartest
