// Binaural exports judged by what the ears get: each side on its own ear, the parametric rendering lined up with
// the standard one, the head's level difference kept, and the metadata unchanged by either choice.
#include "RenderCommandsSupport.h"
#include "tests/support/InterauralTimeDifference.h"
#include "tests/support/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

using namespace rendertest;
using namespace rendercommands;

namespace
{
    /** The RIFF chunks of a WAV file by identifier, the "data" chunk's payload left out. */
    std::vector<std::pair<juce::String, juce::MemoryBlock>> chunksButData (const juce::File& f)
    {
        // Reads the whole file into memory. Each entry pairs a chunk identifier with its payload
        // bytes, in file order.
        const auto b = bytes (f);
        const auto* p = static_cast<const char*> (b.getData ());
        std::vector<std::pair<juce::String, juce::MemoryBlock>> chunks;
        // Bytes 8 to 11 of a RIFF file hold the form type, and they are kept under the name
        // "head". The RIFF size field at bytes 4 to 7 is left out, since it also counts the data
        // chunk's bytes.
        chunks.emplace_back ("head", juce::MemoryBlock (p + 8, 4));
        // Chunks start after the 12-byte RIFF header. Each one begins with an 8-byte header: a
        // four-character identifier and a little-endian 32-bit size. The loop stops once a whole
        // header no longer fits.
        for (size_t at = 12; at + 8 <= b.getSize ();)
        {
            const juce::String id (p + at, 4);
            const auto size = size_t (juce::ByteOrder::littleEndianInt (p + at + 4));
            // The data chunk keeps its place in the list with an empty payload. Chunk order is
            // still compared, but the audio itself never counts as a difference.
            chunks.emplace_back (id, id == "data" ? juce::MemoryBlock () : juce::MemoryBlock (p + at + 8, size));
            // RIFF pads odd-sized payloads to an even length. For example, a 5-byte chunk advances
            // 8 + 5 + 1 = 14 bytes.
            at += 8 + size + (size & 1);
        }
        return chunks;
    }
} // namespace

// The same one-sided click is exported with the KEMAR measured head and with the built-in head.
// The measured export is then checked for arrival time and level at each ear, and for metadata
// identical to the built-in export's.
TEST (RenderCommands, ExportWithAMeasuredHeadPutsEachSideOnItsOwnEarAndKeepsTheMetadata)
{
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
    ASSERT_TRUE (kemar.existsAsFile ()) << "scripts/install-deps installs it";
    ScratchFolder scratch;
    // Azimuth is positive to the left, so 90 puts the source on the left ear (channel 0) and -90
    // on the right.
    for (const auto side : {90, -90})
    {
        SCOPED_TRACE (side);
        const auto name = juce::String ("click") + (side > 0 ? "Left" : "Right");
        makeWav (scratch.file (name + ".wav"),
                 object ({{"frames", 4800},
                          {"plane_wave", object ({{"encoding", "fuma"},
                                                  {"azimuth", side},
                                                  {"elevation", 0},
                                                  {"click", juce::Array<juce::var>{480, 0.5}}})},
                          {"bext", object ({{"history", recorderHistory},
                                            {"originator", "TREVANT Q8-XT"},
                                            {"description", "zTRK1=W\r\nzNOTE=x"}})}}));
        // Only the --hrtf option differs between the two exports, so any difference between them
        // comes from the head model.
        const auto measured =
            velorane (scratch.folder, {"export", "--mode", "binaural", "--hrtf", kemar.getFullPathName (), "-o",
                                       name + "_kemar.wav", name + ".wav"});
        ASSERT_EQ (measured.exitCode, 0) << measured.output;
        const auto builtIn =
            velorane (scratch.folder, {"export", "--mode", "binaural", "-o", name + "_builtin.wav", name + ".wav"});
        ASSERT_EQ (builtIn.exitCode, 0) << builtIn.output;

        // A plane wave from one side reaches that ear first and louder: the head's time difference at 90 degrees
        // is about 0.65 ms (a head of radius 8.75 cm, Woodworth's formula).
        const auto out = readWav (scratch.file (name + "_kemar.wav"));
        ASSERT_TRUE (out.ok);
        // Copies channel c into doubles, the form the time-difference measure takes.
        const auto ear = [&out] (int c)
        {
            const auto* p = out.samples.getReadPointer (c);
            return std::vector<double> (p, p + out.samples.getNumSamples ());
        };
        // Measured in milliseconds. A source on the left is expected near +0.65 ms and one on the
        // right near -0.65 ms, within 0.12 ms.
        const double itd = measures::interauralTimeDifferenceMs (ear (0), ear (1), out.sampleRate);
        EXPECT_NEAR (itd, side > 0 ? 0.65 : -0.65, 0.12) << "ms";
        // The near ear is the channel on the source's side: 0 for 90 degrees, 1 for -90.
        const int near = side > 0 ? 0 : 1, far = 1 - near;
        // A factor of 1.4 in RMS is about 2.9 dB (20·log10 1.4) louder at the near ear.
        EXPECT_GT (out.samples.getRMSLevel (near, 0, out.samples.getNumSamples ()),
                   1.4f * out.samples.getRMSLevel (far, 0, out.samples.getNumSamples ()));

        // Every chunk other than the audio must match byte for byte, so the choice of head leaves
        // the bext and other metadata untouched.
        const auto withSet = chunksButData (scratch.file (name + "_kemar.wav"));
        const auto without = chunksButData (scratch.file (name + "_builtin.wav"));
        ASSERT_EQ (withSet.size (), without.size ());
        for (size_t i = 0; i < withSet.size (); ++i)
        {
            EXPECT_EQ (withSet[i].first, without[i].first);
            EXPECT_TRUE (withSet[i].second == without[i].second) << "chunk " << withSet[i].first;
        }
        // The metadata is equal, so any byte difference between the whole files must lie in the
        // audio data.
        EXPECT_FALSE (bytes (scratch.file (name + "_kemar.wav")) == bytes (scratch.file (name + "_builtin.wav")))
            << "the measured head is heard, not the built-in one";
    }
}

namespace
{
    /** Index of the largest magnitude over both channels. */
    int loudestFrame (const juce::AudioBuffer<float>& b)
    {
        // Starting at -1 lets the first sample, even a silent one, set the answer. Ties keep the
        // earlier frame, and channel 0 is scanned completely before channel 1.
        int at = 0;
        float largest = -1;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples (); ++i)
                if (std::abs (b.getSample (c, i)) > largest)
                    largest = std::abs (b.getSample (c, i)), at = i;
        return at;
    }

    /** Energy of channel c between two frequencies (Hz): the squared DFT magnitudes of the bins in the band
        (Goertzel's recursion in double, every `stride`-th bin). */
    double bandEnergy (const juce::AudioBuffer<float>& b, int c, double rate, double low, double high, int stride = 4)
    {
        const int n = b.getNumSamples ();
        const auto* x = b.getReadPointer (c);
        double energy = 0;
        // Bins run from ceil(low·n/rate) to floor(high·n/rate). For example, with n = 48000 at 48
        // kHz and 4000–8000 Hz, bins 4000 to 8000 are taken every 4th one, giving 1001 bins. The
        // result is a sampled sum, meaningful only as a ratio against the same band.
        for (int k = int (std::ceil (low * n / rate)); k <= int (high * n / rate); k += stride)
        {
            const double coefficient = 2.0 * std::cos (2.0 * M_PI * k / n);
            double s1 = 0, s2 = 0;
            for (int i = 0; i < n; ++i)
            {
                const double s0 = x[i] + coefficient * s1 - s2;
                s2 = s1, s1 = s0;
            }
            // This is the squared magnitude of bin k from the last two Goertzel states.
            energy += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        }
        return energy;
    }

    /** A FuMa recording of seeded noise (about 0.3 peak) arriving from azimuth (degrees, left positive) on the
        horizon, 24-bit, marked as FuMa the way the recorder does. */
    juce::File noisePlaneWave (const juce::File& file, double rate, double azimuth, int frames)
    {
        // The fixed seed makes every run write the same noise.
        juce::Random random (17);
        const double a = azimuth * M_PI / 180.0;
        juce::AudioBuffer<float> fuma (4, frames);
        for (int i = 0; i < frames; ++i)
        {
            const float s = 0.3f * (2.0f * random.nextFloat () - 1.0f);
            // W is scaled by 0.70710678 (1/√2), as FuMa requires. X and Y carry the cosine and
            // sine of the azimuth. Z stays silent because the source sits on the horizon.
            fuma.setSample (0, i, s * 0.70710678f);
            fuma.setSample (1, i, s * float (std::cos (a)));
            fuma.setSample (2, i, s * float (std::sin (a)));
            fuma.setSample (3, i, 0.0f);
        }
        juce::StringPairArray metadata;
        metadata.set (juce::WavAudioFormat::bwavCodingHistory, "Rec Mode=FuMa;");
        // A JUCE FileOutputStream writes at the end of an existing file, so any old file is
        // deleted first.
        file.deleteFile ();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat ().createWriterFor (new juce::FileOutputStream (file), rate, 4, 24, metadata, 0));
        if (writer == nullptr)
            return {};
        writer->writeFromAudioSampleBuffer (fuma, 0, frames);
        return file;
    }
} // namespace

// Each case exports the same recording twice, with the standard and the parametric binaural
// renderer. The two must have equal metadata, the same length, and a click peak at about the same
// frame.
TEST (RenderCommands, ParametricExportLinesUpWithTheStandardOneAndKeepsItsMetadata)
{
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
    ASSERT_TRUE (kemar.existsAsFile ()) << "scripts/install-deps installs it";
    struct Case
    {
        const char* name;
        int rate;
        double azimuth;
        int click;               // frame of the click in the 9600-frame recording
        juce::StringArray range; // --start / --end
        bool measuredHead;       // --hrtf with the KEMAR file
        int frames;              // of the export
    };
    const Case cases[] = {
        {"left, the whole recording", 48000, 90, 2000, {}, false, 9600},
        {"front right, a range the recording runs on after",
         48000,
         -30,
         2400,
         {"--start", "0.01", "--end", "0.1"},
         false,
         4352},
        // The parametric output of the last frames comes from the silence fed after the recording's end.
        {"left, 200 frames before the end", 48000, 90, 9400, {}, false, 9600},
        {"back left at 96 kHz", 96000, 150, 5000, {}, false, 9600},
        {"right at 44.1 kHz, 100 frames before the range's end",
         44100,
         -90,
         4700,
         {"--end", "0.108843537"},
         false,
         4800},
        {"left, measured head", 48000, 90, 2000, {}, true, 9600},
    };

    ScratchFolder scratch;
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto name = "click" + juce::String (index++);
        makeWav (scratch.file (name + ".wav"),
                 object ({{"frames", 9600},
                          {"rate", c.rate},
                          {"plane_wave", object ({{"encoding", "fuma"},
                                                  {"azimuth", c.azimuth},
                                                  {"elevation", 0},
                                                  {"click", juce::Array<juce::var>{c.click, 0.5}}})},
                          {"bext", object ({{"history", recorderHistory},
                                            {"originator", "TREVANT Q8-XT"},
                                            {"description", "zTRK1=W\r\nzNOTE=x"}})}}));
        // Index 0 holds the standard rendering and index 1 the parametric one, matching the loop's
        // flag.
        juce::AudioBuffer<float> exports[2];
        for (int parametric = 0; parametric < 2; ++parametric)
        {
            juce::StringArray args{"export", "--mode", "binaural", "-o",
                                   name + "_" + juce::String (parametric) + ".wav"};
            args.addArray (c.range);
            if (c.measuredHead)
                args.addArray ({"--hrtf", kemar.getFullPathName ()});
            if (parametric == 1)
                args.addArray ({"--binaural", "parametric"});
            args.add (name + ".wav");
            const auto run = velorane (scratch.folder, args);
            ASSERT_EQ (run.exitCode, 0) << args.joinIntoString (" ") << "\n" << run.output;
            const auto out = readWav (scratch.file (name + "_" + juce::String (parametric) + ".wav"));
            ASSERT_TRUE (out.ok);
            // Frame counts are fixed per case. For example, --end 0.108843537 at 44.1 kHz rounds
            // to 4800 frames, which puts the click at 4700 100 frames before the range's end.
            ASSERT_EQ (out.samples.getNumSamples (), c.frames);
            exports[parametric] = out.samples;
        }

        // The parametric choice must not change any chunk other than the audio.
        const auto standard = chunksButData (scratch.file (name + "_0.wav"));
        const auto parametric = chunksButData (scratch.file (name + "_1.wav"));
        ASSERT_EQ (standard.size (), parametric.size ());
        for (size_t i = 0; i < standard.size (); ++i)
        {
            EXPECT_EQ (standard[i].first, parametric[i].first);
            EXPECT_TRUE (standard[i].second == parametric[i].second) << "chunk " << standard[i].first;
        }

        // The click's sound peaks at the same frame both ways, to within the filters' lead: the standard filters
        // keep 0.27 ms before the earliest onset, and their main peak lies about that much later.
        const int lead = int (std::ceil (0.0006 * c.rate));
        const int atStandard = loudestFrame (exports[0]), atParametric = loudestFrame (exports[1]);
        std::cout << c.name << ": loudest at " << atStandard << " (standard), " << atParametric << " (parametric)\n";
        EXPECT_NEAR (atParametric, atStandard, lead);
        // Sums the mean squared level of both channels.
        const auto energy = [] (const juce::AudioBuffer<float>& b)
        {
            return std::pow (b.getRMSLevel (0, 0, b.getNumSamples ()), 2.0f) +
                   std::pow (b.getRMSLevel (1, 0, b.getNumSamples ()), 2.0f);
        };
        // The parametric energy must exceed a quarter of the standard energy, meaning it may lose
        // at most about 6 dB.
        EXPECT_GT (energy (exports[1]), 0.25f * energy (exports[0])) << "the parametric export holds the click";
    }
}

// One second of noise from the left is rendered both ways, with the built-in head and with the
// measured head. The interaural level difference in the 4–8 kHz band is then compared.
TEST (RenderCommands, ParametricExportKeepsTheHighFrequencyLevelDifferenceOfTheHead)
{
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
    ASSERT_TRUE (kemar.existsAsFile ()) << "scripts/install-deps installs it";
    ScratchFolder scratch;
    const double rate = 48000;
    noisePlaneWave (scratch.file ("left.wav"), rate, 90, 48000);
    for (const bool measuredHead : {false, true})
    {
        SCOPED_TRACE (measuredHead ? "measured head" : "built-in head");
        // Each entry is 10·log10 of the left-ear band energy over the right-ear band energy, in
        // dB. A positive value means the left ear is louder.
        double ild[2] = {};
        for (int parametric = 0; parametric < 2; ++parametric)
        {
            const auto name = "left_" + juce::String (int (measuredHead)) + juce::String (parametric) + ".wav";
            juce::StringArray args{"export", "--mode", "binaural", "-o", name};
            if (measuredHead)
                args.addArray ({"--hrtf", kemar.getFullPathName ()});
            if (parametric == 1)
                args.addArray ({"--binaural", "parametric"});
            args.add ("left.wav");
            const auto run = velorane (scratch.folder, args);
            ASSERT_EQ (run.exitCode, 0) << run.output;
            const auto out = readWav (scratch.file (name));
            ASSERT_TRUE (out.ok);
            ild[parametric] = 10.0 * std::log10 (bandEnergy (out.samples, 0, rate, 4000, 8000) /
                                                 bandEnergy (out.samples, 1, rate, 4000, 8000));
        }
        std::cout << (measuredHead ? "measured" : "built-in") << " head, noise from the left, 4-8 kHz: ILD " << ild[0]
                  << " dB (standard), " << ild[1] << " dB (parametric)\n";
        EXPECT_GT (ild[0], 0.0) << "the left ear is louder";
        // The parametric rendering must show at least 6 dB more level difference than the standard
        // rendering of the same head.
        EXPECT_GE (ild[1], ild[0] + 6.0) << "the parametric rendering keeps more of the head's level difference";
    }
}
