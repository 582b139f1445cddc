#include "app/InstanceChannel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    constexpr int maxMessageBytes = 1 << 20; // far beyond any real list of recordings

    bool fillAddress (sockaddr_un& address, const juce::File& socket)
    {
        const auto path = socket.getFullPathName ().toStdString ();
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;
        if (path.size () >= sizeof (address.sun_path))
            return false;
        std::memcpy (address.sun_path, path.c_str (), path.size ());
        return true;
    }

    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::send (fd, data, size, MSG_NOSIGNAL);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= (size_t)written;
        }
        return true;
    }

    /** A connected socket to the instance listening at socket, or -1. */
    int connectToRunningInstance (const juce::File& socket)
    {
        sockaddr_un address;
        if (!fillAddress (address, socket))
            return -1;
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
        {
            ::close (fd);
            return -1;
        }
        return fd;
    }
} // namespace

//==============================================================================
juce::String InstanceChannel::displayKey (const juce::String& displayName)
{
    const auto colon = displayName.lastIndexOfChar (':');
    if (colon < 0)
        return {};
    auto host = displayName.substring (0, colon);
    const auto number = displayName.substring (colon + 1).upToFirstOccurrenceOf (".", false, false);
    if (number.isEmpty () || !number.containsOnly ("0123456789"))
        return {};
    if (host == "unix")
        host.clear (); // "unix:0" is the local ":0"

    juce::String key;
    for (const auto c : host.isEmpty () ? number : host + "-" + number)
        key << ((c < 128 && juce::CharacterFunctions::isLetterOrDigit (c)) || c == '.' || c == '-' || c == '_'
                    ? c
                    : (juce::juce_wchar)'_');
    // A socket's path has room for about a hundred bytes: a long host name is cut, its hash keeps it apart.
    constexpr int longestKey = 48;
    if (key.length () > longestKey)
        key = key.substring (0, 32) + "-" + juce::String::toHexString (displayName.hashCode64 ());
    return key;
}

juce::File InstanceChannel::socketFile ()
{
    // One program per user and display: a start on another display must not hand its files to a window that
    // shows on a screen its user may not even see.
    const auto display = displayKey (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}));
    if (display.isEmpty ())
        return {};

    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    if (runtime.isNotEmpty () && juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory ())
        return juce::File (runtime).getChildFile ("trevant-velorane-display-" + display + ".socket");

    // A folder of this user's own, closed to everybody else; /tmp is shared, hence the user id in its name.
    const juce::File folder ("/tmp/trevant-velorane-" + juce::String ((int)::getuid ()));
    ::mkdir (folder.getFullPathName ().toRawUTF8 (), 0700);
    struct stat info;
    if (::lstat (folder.getFullPathName ().toRawUTF8 (), &info) != 0 || !S_ISDIR (info.st_mode) ||
        info.st_uid != ::getuid ())
        return {}; // someone else's folder: no door at all rather than one another user controls
    ::chmod (folder.getFullPathName ().toRawUTF8 (), 0700);
    return folder.getChildFile ("display-" + display + ".socket");
}

juce::StringArray InstanceChannel::pathsFromArguments (const juce::StringArray& arguments)
{
    juce::StringArray paths;
    bool optionsEnded = false;
    for (const auto& word : arguments)
    {
        if (!optionsEnded && word == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (word.isEmpty () || (!optionsEnded && word.startsWithChar ('-') && word != "-"))
            continue;
        paths.add (word);
    }
    return paths;
}

bool InstanceChannel::handOver (const juce::StringArray& paths)
{
    const auto socket = socketFile ();
    if (socket == juce::File ())
        return false;
    const int fd = connectToRunningInstance (socket);
    if (fd < 0)
        return false;

    juce::String message;
    for (const auto& path : paths)
        if (!path.containsAnyOf ("\r\n"))
            message << juce::File::getCurrentWorkingDirectory ().getChildFile (path).getFullPathName () << "\n";
    const auto utf8 = message.toStdString ();
    const bool sent = writeAll (fd, utf8.data (), utf8.size ());
    ::close (fd);
    return sent;
}

//==============================================================================
InstanceChannel::InstanceChannel (PathsReceiver r)
    : juce::Thread ("instance channel"), receiver (std::move (r)), socketPath (socketFile ())
{
    sockaddr_un address;
    if (socketPath == juce::File () || !fillAddress (address, socketPath) || ::pipe2 (wakePipe, O_CLOEXEC) != 0)
        return;

    // A socket file nobody answers on is left over from a crashed run.
    if (const int running = connectToRunningInstance (socketPath); running >= 0)
    {
        ::close (running);
        return;
    }
    ::unlink (address.sun_path);

    listeningSocket = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listeningSocket < 0)
        return;
    const auto oldMask = ::umask (0077);
    const bool bound = ::bind (listeningSocket, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    ::umask (oldMask);
    if (!bound || ::listen (listeningSocket, 8) != 0)
    {
        ::close (listeningSocket);
        listeningSocket = -1;
        return;
    }
    startThread ();
}

InstanceChannel::~InstanceChannel ()
{
    if (wakePipe[1] >= 0)
    {
        signalThreadShouldExit ();
        const char wake = 0;
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &wake, 1);
        stopThread (2000);
    }
    if (listeningSocket >= 0)
    {
        ::close (listeningSocket);
        ::unlink (socketPath.getFullPathName ().toRawUTF8 ());
    }
    for (const int fd : wakePipe)
        if (fd >= 0)
            ::close (fd);
}

void InstanceChannel::run ()
{
    while (!threadShouldExit ())
    {
        pollfd waiting[2] = {{listeningSocket, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        if (::poll (waiting, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (threadShouldExit () || (waiting[1].revents & POLLIN) != 0)
            return;
        if ((waiting[0].revents & POLLIN) == 0)
            continue;
        const int connection = ::accept4 (listeningSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            receiveFrom (connection);
    }
}

void InstanceChannel::receiveFrom (int connection)
{
    // Only this user could connect (the socket's folder and file are the user's own); still, a peer that never
    // closes must not hold the door: give up after a few seconds of silence.
    juce::MemoryBlock received;
    char buffer[4096];
    while (received.getSize () < (size_t)maxMessageBytes && !threadShouldExit ())
    {
        pollfd waiting{connection, POLLIN, 0};
        if (::poll (&waiting, 1, 5000) <= 0)
            break;
        const auto count = ::recv (connection, buffer, sizeof (buffer), 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        received.append (buffer, (size_t)count);
    }
    ::close (connection);

    juce::StringArray paths;
    paths.addLines (received.toString ());
    paths.removeEmptyStrings ();
    juce::StringArray absolute;
    for (const auto& path : paths)
        if (juce::File::isAbsolutePath (path))
            absolute.add (path);

    juce::MessageManager::callAsync ([handler = receiver, absolute] { handler (absolute); });
}
