#pragma once

#include "tests/support/PlayerTestSupport.h"
#include "player/AudioPlayer.h"
#include "player/ToolbarComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

/** Helpers of the toolbar tests: the toolbar's children found by their IDs, mouse events made by hand, and
    recordings written with the framework's WAV writer. */
namespace toolbartest
{
    /** The toolbar's child with this component ID (its member name), as the given type. */
    template <typename T> T& child (juce::Component& parent, const char* id)
    {
        auto* found = dynamic_cast<T*> (parent.findChildWithID (id));
        if (found == nullptr)
            throw std::runtime_error (std::string ("no child ") + id);
        return *found;
    }

    /** A left-button mouse event on the component at pos, with the press made at downPos. */
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> pos, juce::Point<float> downPos,
                                 int clicks = 1, bool dragged = false);

    /** A 24-bit recording of the given channels, seconds long, at 48 kHz: noise, one seed per channel, with the
        coding history and originator given (the recorder names itself "Q8-XT" there). */
    juce::File writeRecording (const juce::File& file, int channels, double seconds, const juce::String& history,
                               const juce::String& originator = {});

    /** A 1000 x 700 toolbar driving a player, with the player's file loaded and set. */
    struct Rig
    {
        explicit Rig (const juce::File& file);
        ~Rig ();

        AudioPlayer player;
        ToolbarComponent toolbar;
    };
} // namespace toolbartest
