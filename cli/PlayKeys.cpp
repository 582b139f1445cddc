/*
 * Turns bytes read from the terminal into play keys, scanning them once in order and dropping any
 * byte that is not a known key.
 */
#include "cli/PlayKeys.h"

std::vector<PlayKeys::Key> PlayKeys::decode (const std::string& typed)
{
    std::vector<Key> keys;
    for (size_t i = 0; i < typed.size (); ++i)
    {
        const char c = typed[i];
        if (c == ' ')
            keys.push_back (Key::pause);
        else if (c == 'q' || c == 'Q')
            keys.push_back (Key::quit);
        else if (c == 'r' || c == 'R')
            keys.push_back (Key::recenter);
        else if (c == '\x1b' && i + 2 < typed.size () && (typed[i + 1] == '[' || typed[i + 1] == 'O'))
        {
            // Any three-byte ESC [ x or ESC O x sequence is taken as one unit, but only D (left)
            // and C (right) add a key.
            if (typed[i + 2] == 'D')
                keys.push_back (Key::back);
            else if (typed[i + 2] == 'C')
                keys.push_back (Key::forward);
            // Skips the sequence's second and third bytes so the bracket and the letter are not
            // decoded again as keys on their own.
            i += 2;
        }
    }
    return keys;
}
