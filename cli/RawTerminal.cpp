/*
 * Puts standard input into non-canonical, unechoed mode for the object's lifetime and reads the
 * pending bytes without blocking. The constructor saves the terminal settings and the destructor
 * restores them only when the switch succeeded.
 */
#include "cli/RawTerminal.h"

#include <poll.h>
#include <unistd.h>

RawTerminal::RawTerminal ()
{
    if (!isatty (STDIN_FILENO) || tcgetattr (STDIN_FILENO, &saved) != 0)
        return;
    auto raw = saved;
    // Only line buffering and echo are turned off; ISIG stays set, so Ctrl-C still raises a
    // signal.
    raw.c_lflag &= (tcflag_t) ~(ICANON | ECHO);
    // With VMIN and VTIME at zero, read returns at once with whatever bytes are there.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    active = tcsetattr (STDIN_FILENO, TCSANOW, &raw) == 0;
}

RawTerminal::~RawTerminal ()
{
    if (active)
        tcsetattr (STDIN_FILENO, TCSANOW, &saved);
}

std::string RawTerminal::readKeys () const
{
    std::string keys;
    if (!active)
        return keys;
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    // A zero poll timeout means this never waits; it drains 32-byte chunks until nothing is
    // pending.
    while (poll (&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0)
    {
        char buffer[32];
        const auto n = read (STDIN_FILENO, buffer, sizeof (buffer));
        if (n <= 0)
            break;
        keys.append (buffer, (size_t)n);
    }
    return keys;
}
