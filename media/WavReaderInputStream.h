#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class RiffChunkScanner;
struct WavSampleLayout;

/** Presents a WAV file to the framework's WAV reader in a form the reader handles safely.

    The reader keeps text from the file in strings that must hold well-formed UTF-8 (string operations step
    over multi-byte sequences without checking them), and it parses iXML and axml chunks with a general XML
    parser that reads past its buffer on malformed input. So the reader sees:
    - iXML and axml chunks renamed "JUNK" (skipped): the reader would parse them as XML; this program reads
      iXML itself and has no use for axml;
    - any chunk but "data" that claims more bytes than the file holds renamed "JUNK" too: the reader would
      allocate (or walk) the claimed size, gigabytes for a few damaged bytes. Audio cut short still plays;
    - bytes that are not well-formed UTF-8 replaced by '?' in the text the reader takes from "bext"
      (description, originator, originator reference, date, time, coding history), from LIST-adtl
      labels, notes and labelled texts, from LIST-INFO entries (not those in UTF-16) and from "Trkn";
    - the sizes of a file whose writer never finished it (see RiffChunkScanner): the RIFF size covering the
      file, and a data chunk that runs to the end of the file as long as it is (the reader would otherwise
      stop before the first chunk, or walk the audio as if it were chunk headers);
    - samples with fewer valid bits than their container (20 bits in 3 bytes) as the container's width,
      which the reader can read;
    - only the first "fmt " and "data" chunks (the reader would take the last).
    - the B-format sub-format of an extensible format chunk as the plain PCM or float one (the reader
      refuses its float form).
    Audio data and every other byte read through unchanged.

    Owns the wrapped stream. Not thread-safe (like any stream). */
class WavReaderInputStream final : public juce::InputStream
{
public:
    /** scan and layout: the chunks and sample layout of source, scanned by the caller. */
    WavReaderInputStream (std::unique_ptr<juce::InputStream> source, const RiffChunkScanner& scan,
                          const WavSampleLayout& layout);

    juce::int64 getTotalLength () override;
    bool isExhausted () override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition () override;
    bool setPosition (juce::int64 newPosition) override;

    /** Replaces, in place, every byte of text[0, size) that is not part of a well-formed UTF-8 sequence
        by '?'. Returns whether anything changed. */
    static bool makeWellFormedUtf8 (char* text, size_t size) noexcept;

private:
    /** Bytes shown instead of the file's from offset on. */
    struct Overlay
    {
        juce::int64 offset = 0;
        juce::MemoryBlock bytes;
    };

    void planOverlays (const RiffChunkScanner& scan, const WavSampleLayout& layout);
    void hideChunkId (juce::int64 idOffset);
    /** Shows value as a little-endian number of numBytes bytes at offset. */
    void showNumber (juce::int64 offset, juce::uint32 value, int numBytes = 4);
    void sanitiseText (juce::int64 start, juce::int64 end);
    void sanitiseAdtlTexts (juce::int64 listStart, juce::int64 listEnd);
    void sanitiseInfoTexts (juce::int64 listStart, juce::int64 listEnd);
    void sanitiseInfoValue (juce::int64 start, juce::int64 end);
    static bool isListInfoType (juce::uint32 type) noexcept;

    std::unique_ptr<juce::InputStream> source;
    std::vector<Overlay> overlays;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavReaderInputStream)
};
