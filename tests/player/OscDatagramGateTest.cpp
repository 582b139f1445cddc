/*
 * Checks the gate that screens raw OSC datagrams before they are parsed. A table of hand-built
 * packets, each breaking one framing rule, must each be refused with a fault text naming the
 * reason. Packets from recorded seed files, one from the framework's own sender read back over a
 * loopback socket, and a few built right at the gate's limits must be admitted and must also
 * parse. The helpers write OSC's big-endian, 4-byte-aligned layout byte by byte, so every case
 * differs from a valid packet in exactly one place.
 */
#include "player/OscDatagramGate.h"
#include "player/OscDatagramParser.h"

#include <gtest/gtest.h>

#include <juce_osc/juce_osc.h>

#include <string>
#include <vector>

namespace
{
    using Bytes = std::string;

    // Takes an explicit size so that embedded NUL bytes are kept; building from the plain C string
    // would stop at the first NUL.
    Bytes bytes (const char* text, std::size_t size)
    {
        return Bytes (text, size);
    }

    // Writes the low 32 bits most significant byte first, the OSC integer layout; a negative value
    // wraps through the unsigned cast, so -4 becomes FF FF FF FC.
    Bytes int32 (std::int64_t value)
    {
        const auto v = (std::uint32_t)value;
        return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    }

    /** A text, its NUL and zero padding to a multiple of 4, as a sender writes an OSC string. */
    Bytes padded (const Bytes& text)
    {
        // For example, "/ypr" is 4 bytes, the NUL makes 5, and padding brings it to 8; a 3-byte
        // text becomes exactly 4, so at least one NUL is always written.
        Bytes out = text + '\0';
        while (out.size () % 4 != 0)
            out += '\0';
        return out;
    }

    // A valid message with three float arguments, 28 bytes in all (8 address, 8 type tags, 3 × 4
    // arguments), reused as the good building block in most cases below.
    const Bytes ypr = padded ("/ypr") + padded (",fff") + int32 (0x42b40000) + int32 (0) + int32 (0);

    Bytes bundle (const std::vector<Bytes>& elements)
    {
        // The header is the padded "#bundle" tag (8 bytes) plus an 8-byte time tag written as two
        // integers; each element then follows its own 4-byte length.
        Bytes out = padded ("#bundle") + int32 (0) + int32 (1);
        for (const auto& element : elements)
            out += int32 ((std::int64_t)element.size ()) + element;
        return out;
    }

    // Depth 0 returns the bare message and each step wraps the previous packet in one more bundle,
    // so maxBundleDepth is admitted below and one level more is refused.
    Bytes nested (int depth)
    {
        Bytes packet = ypr;
        for (int i = 0; i < depth; ++i)
            packet = bundle ({packet});
        return packet;
    }

    juce::MemoryBlock fileBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        // The result of the load is not checked here; callers assert on the size or on the packet
        // count instead.
        file.loadFileAsData (block);
        return block;
    }

    /** What the framework's own OSC sender puts in a datagram for a bundle: read back from a real socket. */
    Bytes frameworkDatagram (const juce::OSCBundle& content)
    {
        // Port 0 lets the system choose a free port, read back with getBoundPort, so runs do not
        // depend on a fixed port being free.
        juce::DatagramSocket listener;
        EXPECT_TRUE (listener.bindToPort (0, "127.0.0.1"));
        juce::OSCSender sender;
        EXPECT_TRUE (sender.connect ("127.0.0.1", listener.getBoundPort ()));
        EXPECT_TRUE (sender.send (content));
        char buffer[4096];
        // Waits up to 2 s for the datagram; a failed read returns an empty packet, which the gate
        // refuses, so the later checks fail visibly.
        EXPECT_EQ (listener.waitUntilReady (true, 2000), 1);
        const int read = listener.read (buffer, sizeof (buffer), false);
        return read > 0 ? Bytes (buffer, (std::size_t)read) : Bytes ();
    }
} // namespace

TEST (OscDatagramGate, RefusesEachFaultInTheFramingWithItsReason)
{
    struct Case
    {
        const char* what;
        Bytes packet;
        const char* reason; // a part of the fault the gate names
    };
    // Each case keeps the rest of the packet valid; for example, "not a multiple of 4" drops the
    // last byte of the 28-byte ypr, leaving 27.
    const Case cases[] = {
        {"empty", Bytes (), "multiple of 4"},
        {"not a multiple of 4", ypr.substr (0, ypr.size () - 1), "multiple of 4"},
        {"neither message nor bundle", padded ("ypr") + padded (","), "neither"},
        {"address not terminated", Bytes ("/yawyawyawya"), "NUL"},
        {"address not ASCII (the framework's crash)", padded ("/\xff\xfe") + padded (","), "printable"},
        {"address with a control byte", padded ("/a\tb") + padded (","), "printable"},
        {"address padding not zero", bytes ("/ypr\0x\0\0", 8) + padded (","), "padding is not zero"},
        {"no type tags", padded ("/ypr"), "without type tags"},
        {"type tags without the comma", padded ("/ypr") + padded ("fff"), "','"},
        {"type tags not terminated", padded ("/ypr") + Bytes (",fff"), "NUL"},
        {"unsupported type tag", padded ("/ypr") + padded (",d") + int32 (0) + int32 (0), "unsupported"},
        {"float cut short", padded ("/ypr") + padded (",fff") + int32 (0) + int32 (0), "past the end"},
        {"bytes after the arguments", ypr + int32 (0), "after the last argument"},
        {"string argument not terminated", padded ("/a") + padded (",s") + Bytes ("abcd"), "NUL"},
        {"string argument not ASCII", padded ("/a") + padded (",s") + padded ("\xc3("), "printable"},
        {"blob size negative", padded ("/a") + padded (",b") + int32 (-4), "negative"},
        {"blob past the end", padded ("/a") + padded (",b") + int32 (1000) + int32 (0), "past the end"},
        {"blob padding not zero", padded ("/a") + padded (",b") + int32 (1) + Bytes ("xyzw"), "padding"},
        {"blob size missing", padded ("/a") + padded (",b"), "past the end"},
        {"bundle header wrong", padded ("#bundlx") + int32 (0) + int32 (0), "header"},
        {"bundle without a time tag", padded ("#bundle"), "header"},
        {"bundle element past the end", padded ("#bundle") + int32 (0) + int32 (0) + int32 (64) + ypr, "past the end"},
        {"bundle cut inside its element", bundle ({ypr}).substr (0, bundle ({ypr}).size () - 4), "past the end"},
        {"bundle element size zero", padded ("#bundle") + int32 (0) + int32 (0) + int32 (0), "positive"},
        {"bundle element size negative", padded ("#bundle") + int32 (0) + int32 (0) + int32 (-8) + ypr, "positive"},
        {"bundle element size unaligned", padded ("#bundle") + int32 (0) + int32 (0) + int32 (6) + ypr, "positive"},
        {"bundle element holding garbage", bundle ({padded ("xyz")}), "neither"},
        {"bundle element malformed inside", bundle ({padded ("/\xff") + padded (",")}), "printable"},
        {"bundles nested too deep", nested (OscDatagramGate::maxBundleDepth + 1), "too deep"},
    };
    for (const auto& c : cases)
    {
        const char* fault = OscDatagramGate::fault (c.packet.data (), c.packet.size ());
        ASSERT_NE (fault, nullptr) << c.what;
        // Only a substring of the fault text is matched, so the wording around the named reason
        // may change without breaking the test.
        EXPECT_NE (std::string (fault).find (c.reason), std::string::npos) << c.what << ": " << fault;
    }
}

// The admitting side: every collected packet must pass the gate and parse, which keeps the gate no
// stricter than real senders need.
TEST (OscDatagramGate, AdmitsWhatRealSendersWriteAndTheFrameworkReadsIt)
{
    // liblo's oscsend wrote these (fuzz/seeds), the framework's OSC sender writes the bundles.
    const auto seeds = juce::File (VL_SOURCE_DIR).getChildFile ("fuzz/seeds/fuzz_head_tracking");
    std::vector<std::pair<juce::String, Bytes>> packets;
    for (const auto& seed : seeds.findChildFiles (juce::File::findFiles, false, "*.osc"))
    {
        const auto block = fileBytes (seed);
        packets.emplace_back (seed.getFileName (),
                              Bytes (static_cast<const char*> (block.getData ()), block.getSize ()));
    }
    // Requires at least four seeds, so an empty or misplaced seed folder fails instead of passing
    // with nothing checked.
    ASSERT_GE (packets.size (), 4u);

    // A nested bundle plus float, string, int and blob arguments, so the framework's framing of
    // each of these reaches the gate.
    juce::OSCBundle inner;
    inner.addElement (juce::OSCMessage (juce::OSCAddressPattern ("/SceneRotator/quaternions"), 1.0f, 0.0f, 0.0f, 0.0f));
    juce::OSCBundle outer;
    outer.addElement (juce::OSCMessage (juce::OSCAddressPattern ("/ypr"), 90.0f, 0.0f, 0.0f));
    outer.addElement (inner);
    outer.addElement (
        juce::OSCMessage (juce::OSCAddressPattern ("/note"), juce::String ("text"), 3, juce::MemoryBlock ("abcde", 5)));
    // The three entries appended after the seeds must stay in this order, because the checks
    // further down find the framework bundle at size - 3.
    packets.emplace_back ("framework bundle", frameworkDatagram (outer));
    packets.emplace_back ("deepest bundle", nested (OscDatagramGate::maxBundleDepth));
    // Header only, 16 bytes and no elements, which the gate must admit.
    packets.emplace_back ("empty bundle", bundle ({}));

    for (const auto& [name, packet] : packets)
    {
        const char* fault = OscDatagramGate::fault (packet.data (), packet.size ());
        EXPECT_EQ (fault, nullptr) << name << ": " << fault;
        // The parser must accept everything the gate admits, since the gate runs in front of it.
        EXPECT_TRUE (OscDatagramParser::parse (packet.data (), packet.size ()).has_value ()) << name;
        // Any shorter piece of a good message is refused (a bundle cut between its elements is a good bundle).
        for (std::size_t size = 0; packet[0] == '/' && size < packet.size (); ++size)
            EXPECT_FALSE (OscDatagramGate::admits (packet.data (), size)) << name << " cut to " << size;
    }

    // packets.size () - 3 is the framework bundle, the first of the three entries appended after
    // the seeds.
    const auto parsed = OscDatagramParser::parse (packets[packets.size () - 3].second.data (),
                                                  packets[packets.size () - 3].second.size ());
    ASSERT_TRUE (parsed.has_value () && parsed->isBundle ());
    ASSERT_EQ (parsed->getBundle ().size (), 3);
    EXPECT_EQ (parsed->getBundle ()[0].getMessage ()[0].getFloat32 (), 90.0f);
    EXPECT_EQ (parsed->getBundle ()[1].getBundle ()[0].getMessage ().getAddressPattern ().toString (),
               "/SceneRotator/quaternions");
    // The 5-byte blob is padded to 8 on the wire but must come back with its true size.
    EXPECT_EQ (parsed->getBundle ()[2].getMessage ()[2].getBlob ().getSize (), 5u);
}

// A stored fuzzing input whose address is not valid UTF-8; only a refusal is required here, not a
// particular reason.
TEST (OscDatagramGate, RefusesTheFrameworkCrashFoundByFuzzing)
{
    const auto block =
        fileBytes (juce::File (VL_SOURCE_DIR).getChildFile ("fuzz/findings/juce-osc-address-invalid-utf8.bin"));
    // Without this check a missing file would give an empty block, refused for its size, and the
    // test would pass for the wrong reason.
    ASSERT_GT (block.getSize (), 0u);
    const char* fault = OscDatagramGate::fault (block.getData (), block.getSize ());
    ASSERT_NE (fault, nullptr);
}
