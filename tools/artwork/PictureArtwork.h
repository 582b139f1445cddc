#pragma once

class ArtworkSet;

/** Draws the larger pictures: the maker's logo, the start-page and warning icons, the three pictures of
    already-decoded formats and the About box picture. */
namespace pictureArtwork
{
    void addAll (ArtworkSet& set);
}
