#pragma once

class ArtworkSet;

/** Draws the slider thumbs and scales of the toolbar, the unused roll track, and the textures of the sphere view
    (letters, markers and the two virtual-microphone pointers). */
namespace controlArtwork
{
    void addAll (ArtworkSet& set);
}
