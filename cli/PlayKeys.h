#pragma once

#include <string>
#include <vector>

/** The keys of `velorane play`: space pauses or resumes, the left and right arrows step back and forward,
    q (or Q) quits, r (or R)
    recenters the head tracking. Any thread may call decode. */
class PlayKeys final
{
public:
    enum class Key
    {
        pause,
        back,
        forward,
        quit,
        recenter
    };

    /** Splits typed bytes into keys, in order, leaving out every other byte. Arrow keys arrive as ESC [ D /
        ESC [ C (or ESC O D / ESC O C); an escape sequence cut off at the end of typed is left out whole. */
    static std::vector<Key> decode (const std::string& typed);

    PlayKeys () = delete;
};
