#pragma once

#include <cstddef>

/** Decides whether a UDP datagram is framed as an OSC packet well enough to be handed to the framework's OSC
    parser, which must only ever see such datagrams (it crashes on an address that is not UTF-8, and trusts a
    blob's size).

    It walks the framing alone and decodes no values:
    - a message: an address ('/' then printable ASCII) and a type-tag string (',' then the tags i, f, s, b, r),
      each NUL-terminated and zero-padded to a multiple of 4 bytes inside the datagram; then each argument inside
      the datagram: 4 bytes for i, f and r, a string of printable ASCII with the same termination and padding for
      s, a non-negative size and that many bytes, zero-padded, for b; and nothing after the last argument;
    - a bundle: "#bundle", a time tag, then elements, each a positive size (a multiple of 4) and that many bytes
      holding a message or a bundle, filling the bundle exactly; bundles nest at most maxBundleDepth deep.

    Pure, allocation-free and lock-free: any thread. */
class OscDatagramGate final
{
public:
    /** Bundles inside bundles deeper than this are refused (the top-level packet is depth 1). */
    static constexpr int maxBundleDepth = 8;

    /** Nothing (nullptr) when the datagram of size bytes at data may go to the framework's parser; otherwise why
        not, in a few words (a static text). */
    static const char* fault (const void* data, std::size_t size) noexcept;

    static bool admits (const void* data, std::size_t size) noexcept { return fault (data, size) == nullptr; }

    /** For a message the gate admits: the bytes of its address and type tags with their padding (two messages
        with the same ones have the same form); 0 for anything else. */
    static std::size_t headSize (const void* data, std::size_t size) noexcept;

    OscDatagramGate () = delete;
};
