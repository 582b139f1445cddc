/*
 * Decides whether a UDP datagram is a well-formed OSC packet before the framework parses it,
 * walking its bytes through a read-only span that each helper advances. An element is a message or
 * a bundle; a bundle's elements are checked recursively on sub-spans up to maxBundleDepth. Each
 * check returns a short reason on the first fault or null when everything fits, and headSize
 * reuses the string walker to measure a message's address and type tags.
 */
#include "player/OscDatagramGate.h"

#include <cstdint>
#include <cstring>

namespace
{
    using Byte = unsigned char;

    /** A read-only window on the datagram's bytes, [at, end). */
    struct Span
    {
        const Byte* at;
        const Byte* end;

        std::size_t left () const noexcept { return (std::size_t) (end - at); }
    };

    bool readInt32 (Span& span, std::int64_t& value) noexcept
    {
        if (span.left () < 4)
            return false;
        // Reads a big-endian 32-bit integer and sign-extends it, so a size field such as a blob's
        // can come out negative and be rejected.
        value = (std::int32_t) (((std::uint32_t)span.at[0] << 24) | ((std::uint32_t)span.at[1] << 16) |
                                ((std::uint32_t)span.at[2] << 8) | (std::uint32_t)span.at[3]);
        span.at += 4;
        return true;
    }

    /** Steps over a NUL-terminated string of printable ASCII and its zero padding to a multiple of 4; first, when
        not 0, is the character the string must start with. */
    const char* skipString (Span& span, char first) noexcept
    {
        // The search stays inside the span, so a string lacking its NUL is caught here rather than
        // read past the end.
        const Byte* nul = static_cast<const Byte*> (std::memchr (span.at, 0, span.left ()));
        if (nul == nullptr)
            return "string without its terminating NUL";
        if (first != 0 && (nul == span.at || span.at[0] != (Byte)first))
            return first == '/' ? "address does not start with '/'" : "type tags do not start with ','";
        for (const Byte* c = span.at; c < nul; ++c)
            if (*c < 0x20 || *c > 0x7e)
                return "string holds a byte that is not printable ASCII";
        // The length plus the NUL, rounded up to 4: "abc" takes 3 + 1 = 4 bytes, "abcd" takes 4 +
        // 1 = 5, rounded to 8.
        const std::size_t padded = (((std::size_t) (nul - span.at) + 1) + 3) & ~(std::size_t)3;
        if (padded > span.left ())
            return "string padding runs past the end";
        for (const Byte* c = nul; c < span.at + padded; ++c)
            if (*c != 0)
                return "string padding is not zero";
        span.at += padded;
        return nullptr;
    }

    const char* skipBlob (Span& span) noexcept
    {
        std::int64_t size = 0;
        if (!readInt32 (span, size))
            return "blob size runs past the end";
        if (size < 0)
            return "blob size is negative";
        // size is non-negative and came from 32 bits, so this rounding cannot wrap; a 5-byte blob
        // takes 8 bytes.
        const std::size_t padded = ((std::size_t)size + 3) & ~(std::size_t)3;
        if (padded > span.left ())
            return "blob runs past the end";
        // Only the bytes after the blob's data up to the padded end must be zero; the data itself
        // may hold anything.
        for (const Byte* c = span.at + size; c < span.at + padded; ++c)
            if (*c != 0)
                return "blob padding is not zero";
        span.at += padded;
        return nullptr;
    }

    const char* checkArguments (Span& span, const Byte* tags, const Byte* tagsEnd) noexcept
    {
        // Each type tag consumes its argument from the span in order; any tag outside i, f, r, s
        // and b ends the check.
        for (const Byte* tag = tags; tag < tagsEnd; ++tag)
        {
            const char* fault = nullptr;
            switch (*tag)
            {
                case 'i':
                case 'f':
                case 'r':
                    // Only the space matters for the 4-byte kinds; their values are not read.
                    if (span.left () < 4)
                        return "argument runs past the end";
                    span.at += 4;
                    break;
                case 's':
                    fault = skipString (span, 0);
                    break;
                case 'b':
                    fault = skipBlob (span);
                    break;
                default:
                    return "unsupported type tag";
            }
            if (fault != nullptr)
                return fault;
        }
        // Every byte must be used by some argument; leftover bytes are rejected.
        return span.left () == 0 ? nullptr : "bytes after the last argument";
    }

    const char* checkMessage (Span span) noexcept
    {
        if (const char* fault = skipString (span, '/'))
            return fault;
        if (span.left () == 0)
            return "message without type tags";
        // skipString below checks that the tags start with ',', so this points at the first real
        // tag.
        const Byte* tags = span.at + 1; // after the ','
        if (const char* fault = skipString (span, ','))
            return fault;
        // The NUL is found within the tag string that skipString just checked, so tagsEnd marks
        // where its characters end.
        const Byte* tagsEnd = static_cast<const Byte*> (std::memchr (tags, 0, (std::size_t) (span.at - tags)));
        return checkArguments (span, tags, tagsEnd);
    }

    const char* checkElement (Span span, int depth) noexcept;

    const char* checkBundle (Span span, int depth) noexcept
    {
        // The top level is depth 1 and each nested bundle adds 1, which bounds the recursion.
        if (depth > OscDatagramGate::maxBundleDepth)
            return "bundles nested too deep";
        static const Byte header[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};
        // The 8-byte header including its NUL, then an 8-byte time tag that is skipped without
        // being read.
        if (span.left () < 16 || std::memcmp (span.at, header, 8) != 0)
            return "bundle without its \"#bundle\" header and time tag";
        span.at += 16;
        while (span.left () > 0)
        {
            std::int64_t size = 0;
            if (!readInt32 (span, size))
                return "bundle element size runs past the end";
            // Sizes such as 0, -4 or 6 fail here, before the span is cut.
            if (size <= 0 || size % 4 != 0)
                return "bundle element size is not a positive multiple of 4";
            if ((std::size_t)size > span.left ())
                return "bundle element runs past the end";
            // The element is checked on a span ending at its own size, so it cannot claim the
            // bytes of the elements that follow.
            if (const char* fault = checkElement ({span.at, span.at + size}, depth + 1))
                return fault;
            span.at += size;
        }
        return nullptr;
    }

    const char* checkElement (Span span, int depth) noexcept
    {
        // An empty packet, or one whose size is not a multiple of 4 (such as 6), is rejected
        // before its first byte is read.
        if (span.left () < 4 || span.left () % 4 != 0)
            return "size is not a positive multiple of 4";
        if (span.at[0] == '/')
            return checkMessage (span);
        if (span.at[0] == '#')
            return checkBundle (span, depth);
        return "neither a message nor a bundle";
    }
} // namespace

// Returns null when the datagram is admitted and otherwise the reason; the nesting depth starts at
// 1.
const char* OscDatagramGate::fault (const void* data, std::size_t size) noexcept
{
    if (data == nullptr)
        return "no datagram";
    const auto* bytes = static_cast<const Byte*> (data);
    return checkElement ({bytes, bytes + size}, 1);
}

std::size_t OscDatagramGate::headSize (const void* data, std::size_t size) noexcept
{
    // Returns 0 for a bundle, a short packet or malformed strings, so such datagrams never compare
    // equal as messages.
    if (data == nullptr || size < 4 || static_cast<const Byte*> (data)[0] != '/')
        return 0;
    const auto* bytes = static_cast<const Byte*> (data);
    Span span{bytes, bytes + size};
    if (skipString (span, '/') != nullptr || span.left () == 0 || skipString (span, ',') != nullptr)
        return 0;
    // The size of the padded address and type tags: "/a" and ",f" take 4 bytes each, giving 8.
    return (std::size_t) (span.at - bytes);
}
