#include "media/SofaFile.h"

#include "dsp/BinauralDesign.h"
#include "dsp/FilterSet.h"
#include "media/ChildProcessRunner.h"

#include <mysofa.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
    struct HrtfDeleter
    {
        void operator() (MYSOFA_HRTF* h) const { mysofa_free (h); }
    };
    struct LookupDeleter
    {
        void operator() (MYSOFA_LOOKUP* l) const { mysofa_lookup_free (l); }
    };
    struct NeighbourhoodDeleter
    {
        void operator() (MYSOFA_NEIGHBORHOOD* n) const { mysofa_neighborhood_free (n); }
    };
    using Hrtf = std::unique_ptr<MYSOFA_HRTF, HrtfDeleter>;

    const char hdf5Signature[] = "\x89HDF\r\n\x1a\n";
    constexpr size_t hdf5SignatureBytes = 8;

    juce::String say (const char* text, const juce::File& file)
    {
        return juce::translate (text).replace ("<file>", file.getFileName ());
    }

    juce::String damaged (const juce::File& file, int code)
    {
        return say ("The SOFA file \"<file>\" is damaged or cannot be read (libmysofa error <code>).", file)
            .replace ("<code>", juce::String (code));
    }

    juce::String attribute (MYSOFA_ATTRIBUTE* attributes, const char* name)
    {
        char* value = mysofa_getAttribute (attributes, const_cast<char*> (name));
        return value == nullptr ? juce::String () : juce::String::fromUTF8 (value).trim ();
    }

    bool startsWithSignature (const juce::MemoryBlock& contents)
    {
        return contents.getSize () >= hdf5SignatureBytes &&
               std::memcmp (contents.getData (), hdf5Signature, hdf5SignatureBytes) == 0;
    }

    // The length the file's HDF5 superblock gives (its base address plus its end-of-file address), or -1 when the
    // superblock cannot tell. A file shorter than that was cut off (an incomplete copy or download), and
    // libmysofa must never see it: it may crash reading past the end.
    juce::int64 declaredLength (const juce::MemoryBlock& contents)
    {
        const auto* bytes = static_cast<const unsigned char*> (contents.getData ());
        const size_t size = contents.getSize ();
        if (size < 16)
            return -1;
        const int version = bytes[8];
        int offsetBytes = 0;
        size_t addresses = 0; // where the base address is
        if (version == 0 || version == 1)
            offsetBytes = bytes[13], addresses = version == 0 ? 24 : 28;
        else if (version == 2 || version == 3)
            offsetBytes = bytes[9], addresses = 12;
        else
            return -1;
        if (offsetBytes != 2 && offsetBytes != 4 && offsetBytes != 8)
            return -1;
        const size_t endAddress = addresses + 2 * size_t (offsetBytes); // after the base and one other address
        if (size < endAddress + size_t (offsetBytes))
            return -1;
        auto read = [&] (size_t at)
        {
            juce::uint64 v = 0;
            for (int i = offsetBytes - 1; i >= 0; --i)
                v = (v << 8) | bytes[at + size_t (i)];
            return v;
        };
        const juce::uint64 base = read (addresses), end = read (endAddress);
        const juce::uint64 undefined =
            offsetBytes == 8 ? ~juce::uint64 (0) : (juce::uint64 (1) << (8 * offsetBytes)) - 1;
        if (base == undefined || end == undefined || end > (juce::uint64 (1) << 62) || base > (juce::uint64 (1) << 62))
            return -1;
        return juce::int64 (base + end);
    }

    bool allFinite (const MYSOFA_ARRAY& a)
    {
        if (a.values == nullptr)
            return a.elements == 0;
        for (unsigned i = 0; i < a.elements; ++i)
            if (!std::isfinite (a.values[i]))
                return false;
        return true;
    }

    juce::String unusable (const juce::File& file)
    {
        return say ("The SOFA file \"<file>\" holds responses that cannot be used (silent, or not finite numbers).",
                    file);
    }

    // A design from responses that are silent, or so large that the design overflows, is no set.
    bool isUsable (const BinauralFilters& filters)
    {
        bool sound = false;
        for (const auto* ear : {&filters.left, &filters.right})
            for (const auto& h : *ear)
                for (float v : h)
                {
                    if (!std::isfinite (v))
                        return false;
                    sound = sound || v != 0.0f;
                }
        return sound;
    }

    // Loads the contents and checks everything the design relies on, except the directions' coverage.
    Hrtf load (const juce::MemoryBlock& contents, const juce::File& file, HrtfSet::Facts& facts, juce::String& error)
    {
        if (!startsWithSignature (contents))
        {
            error = say ("The file \"<file>\" is not a SOFA file (it is not a netCDF-4 file).", file);
            return nullptr;
        }
        const auto expected = declaredLength (contents);
        if (expected < 0)
        {
            error = damaged (file, MYSOFA_INVALID_FORMAT); // no superblock libmysofa could read either
            return nullptr;
        }
        if (expected > juce::int64 (contents.getSize ()))
        {
            error = say ("The SOFA file \"<file>\" is incomplete: it should be <expected> bytes long but has "
                         "<actual>.",
                         file)
                        .replace ("<expected>", juce::String (expected))
                        .replace ("<actual>", juce::String (juce::int64 (contents.getSize ())));
            return nullptr;
        }
        int err = MYSOFA_OK;
        Hrtf hrtf (mysofa_load_data (static_cast<const char*> (contents.getData ()), contents.getSize (), &err));
        if (hrtf == nullptr || err != MYSOFA_OK)
        {
            error = damaged (file, err == MYSOFA_OK ? MYSOFA_INTERNAL_ERROR : err);
            return nullptr;
        }

        const auto& h = *hrtf;
        if (h.ListenerPosition.elements == 0 || h.ReceiverPosition.elements == 0)
        {
            error = say ("The SOFA file \"<file>\" has no listener or receiver positions.", file);
            return nullptr;
        }
        if (h.R != 2)
        {
            error =
                say ("The SOFA file \"<file>\" has <count> receivers; a head-related set has two, one per ear.", file)
                    .replace ("<count>", juce::String (h.R));
            return nullptr;
        }
        if (h.DataSamplingRate.elements < 1 || h.DataSamplingRate.values == nullptr)
        {
            error = damaged (file, MYSOFA_INVALID_FORMAT);
            return nullptr;
        }
        const double rate = double (h.DataSamplingRate.values[0]);
        if (FilterSet::checkRate (rate).failed ())
        {
            error = say ("The SOFA file \"<file>\" has a sample rate of <rate> Hz, which cannot be used "
                         "(8 to 192 kHz).",
                         file)
                        .replace ("<rate>", juce::String (rate));
            return nullptr;
        }
        if (const int check = mysofa_check (hrtf.get ()); check != MYSOFA_OK)
        {
            error = say ("The SOFA file \"<file>\" is not a head-related impulse response set that can be used "
                         "(libmysofa error <code>).",
                         file)
                        .replace ("<code>", juce::String (check));
            return nullptr;
        }
        // libmysofa's check looks at the dimensions; the arrays must hold what they say before anything indexes
        // them.
        const unsigned long long irs = (unsigned long long)h.M * h.R;
        if (h.M == 0 || h.N == 0 || h.DataIR.values == nullptr || h.DataIR.elements != irs * h.N ||
            h.SourcePosition.values == nullptr || h.SourcePosition.elements != (unsigned long long)h.M * 3 ||
            (h.DataDelay.elements != 0 && h.DataDelay.elements != h.R && h.DataDelay.elements != irs))
        {
            error = damaged (file, MYSOFA_INVALID_DIMENSIONS);
            return nullptr;
        }

        if (!allFinite (h.DataIR) || !allFinite (h.SourcePosition) || !allFinite (h.DataDelay))
        {
            error = unusable (file);
            return nullptr;
        }

        facts.name = file.getFileNameWithoutExtension ();
        facts.sourcePath = file.getFullPathName ();
        facts.directions = int (h.M);
        facts.receivers = int (h.R);
        facts.sampleRate = rate;
        facts.filterLength = int (h.N);
        facts.listenerName = attribute (h.attributes, "ListenerShortName");
        facts.databaseName = attribute (h.attributes, "DatabaseName");
        facts.title = attribute (h.attributes, "Title");
        return hrtf;
    }

    // A named pipe or a device is never opened: opening a pipe waits for a writer for ever.
    bool isRegularFile (const juce::File& file)
    {
        struct stat s;
        return stat (file.getFullPathName ().toRawUTF8 (), &s) == 0 && S_ISREG (s.st_mode);
    }

    bool readContents (const juce::File& file, juce::MemoryBlock& contents, juce::String& error)
    {
        if (!file.existsAsFile ())
        {
            error = say ("The file \"<file>\" does not exist.", file);
            return false;
        }
        if (!isRegularFile (file))
        {
            error = say ("The file \"<file>\" cannot be read.", file);
            return false;
        }
        if (file.getSize () > SofaFile::maxFileBytes)
        {
            error = say ("The file \"<file>\" is too large for a SOFA file (more than 256 MB).", file);
            return false;
        }
        if (!file.loadFileAsData (contents))
        {
            error = say ("The file \"<file>\" cannot be read.", file);
            return false;
        }
        return true;
    }

    double degreesBetween (const std::array<double, 3>& u, const float* p)
    {
        const double norm = std::sqrt (double (p[0]) * p[0] + double (p[1]) * p[1] + double (p[2]) * p[2]);
        if (!(norm > 0.0) || !std::isfinite (norm))
            return 180.0;
        const double cosine = (u[0] * p[0] + u[1] * p[1] + u[2] * p[2]) / norm;
        return std::acos (std::clamp (cosine, -1.0, 1.0)) * 180.0 / M_PI;
    }

    // Where each ear's response for a direction comes from: the nearest measurement, and the coordinate
    // (moved onto the measured radii by mysofa_lookup) the interpolation weighs its neighbours from.
    struct Source
    {
        int nearest = -1;
        std::array<float, 3> coordinate{};
    };

    // The left ear's source for a direction as libmysofa looks it up, and the right ear's as the mirror image of
    // the left ear's for the mirrored direction. A direction half way between two measurements (as 67.5 degrees
    // is on a ring measured every 6.43 degrees) has two nearest; libmysofa's lookup picks one by the order of its
    // tree, differently on the two sides, and a symmetric head would come out lopsided. This way the right ear's
    // responses are the left ear's mirror image whenever the file's directions are symmetric (and they are
    // always from measurements equally near).
    std::array<Source, 2> sourcesOf (const MYSOFA_HRTF& hrtf, MYSOFA_LOOKUP* lookup, const std::array<double, 3>& u)
    {
        std::array<Source, 2> ears;
        auto& left = ears[0].coordinate;
        left = {float (u[0]), float (u[1]), float (u[2])};
        ears[0].nearest = mysofa_lookup (lookup, left.data ());

        float mirror[3] = {float (u[0]), -float (u[1]), float (u[2])};
        const int mirrorNearest = mysofa_lookup (lookup, mirror);
        ears[1].coordinate = {mirror[0], -mirror[1], mirror[2]};
        if (mirrorNearest >= 0 && unsigned (mirrorNearest) < hrtf.M)
        {
            const float* p = hrtf.SourcePosition.values + 3 * mirrorNearest;
            float image[3] = {p[0], -p[1], p[2]};
            ears[1].nearest = mysofa_lookup (lookup, image);
        }
        return ears;
    }

    juce::String directionText (const std::array<double, 3>& u)
    {
        double azimuth = std::atan2 (u[1], u[0]) * 180.0 / M_PI;
        if (azimuth < 0)
            azimuth += 360.0;
        const double elevation = std::asin (u[2]) * 180.0 / M_PI;
        return juce::translate ("azimuth <azimuth> degrees, elevation <elevation> degrees")
            .replace ("<azimuth>", juce::String (azimuth, 1))
            .replace ("<elevation>", juce::String (elevation, 1));
    }

    double delayOf (const MYSOFA_HRTF& hrtf, int measurement, size_t ear)
    {
        const auto& d = hrtf.DataDelay;
        if (d.elements == hrtf.R)
            return double (d.values[ear]);
        if (d.elements == hrtf.M * hrtf.R)
            return double (d.values[size_t (measurement) * hrtf.R + ear]);
        return 0.0;
    }

    // `length` taps of one ear's response, `delay` taps late; the rest of the measurement is cut with a fade.
    std::vector<float> taken (const float* response, int available, double delay, int length)
    {
        std::vector<float> out (size_t (length), 0.0f);
        const int shift = std::isfinite (delay) ? int (std::clamp (std::lround (delay), 0L, long (length))) : 0;
        for (int k = shift; k < length && k - shift < available; ++k)
            out[size_t (k)] = response[k - shift];
        if (available + shift > length)
        {
            const int fade = length / 8;
            for (int k = length - fade; k < length; ++k)
                out[size_t (k)] *=
                    float (0.5 * (1.0 + std::cos (M_PI * double (k - (length - fade) + 1) / double (fade + 1))));
        }
        return out;
    }

    // Taps of every response taken from the file: the measurement behind its longest Data.Delay (finite: checked
    // when loaded), at most BinauralDesign::maxMeasuredTaps.
    int responseLength (const MYSOFA_HRTF& hrtf)
    {
        const double rate = double (hrtf.DataSamplingRate.values[0]);
        double longestDelay = 0.0;
        for (unsigned i = 0; i < hrtf.DataDelay.elements; ++i)
            longestDelay = std::max (longestDelay, double (hrtf.DataDelay.values[i]));
        const int maxTaps = BinauralDesign::maxMeasuredTaps (rate);
        return int (std::min (double (hrtf.N) + std::ceil (longestDelay), double (maxTaps)));
    }

    // Both ears' responses for every virtual loudspeaker direction, or an empty list (and the message) when a
    // direction has no measurement near enough. `hrtf` is cartesian.
    std::vector<BinauralDesign::Responses> responsesFor (MYSOFA_HRTF* hrtf, MYSOFA_LOOKUP* lookup,
                                                         const juce::File& file, juce::String& error)
    {
        const auto directions = BinauralDesign::directions ();
        std::array<std::array<Source, 2>, BinauralDesign::loudspeakers> sources;
        juce::StringArray missing;
        for (size_t d = 0; d < directions.size (); ++d)
        {
            sources[d] = sourcesOf (*hrtf, lookup, directions[d]);
            for (const auto& ear : sources[d])
                if (ear.nearest < 0 || unsigned (ear.nearest) >= hrtf->M ||
                    degreesBetween (directions[d], hrtf->SourcePosition.values + 3 * ear.nearest) >
                        SofaFile::maxCoverageDegrees)
                {
                    missing.add (directionText (directions[d]));
                    break;
                }
        }
        if (!missing.isEmpty ())
        {
            error = say ("The SOFA file \"<file>\" has too few directions: nothing is measured within <degrees> "
                         "degrees of <directions>.",
                         file)
                        .replace ("<degrees>", juce::String (int (SofaFile::maxCoverageDegrees)))
                        .replace ("<directions>", missing.joinIntoString ("; "));
            return {};
        }

        std::unique_ptr<MYSOFA_NEIGHBORHOOD, NeighbourhoodDeleter> neighbourhood (
            mysofa_neighborhood_init (hrtf, lookup));
        if (neighbourhood == nullptr)
        {
            error = damaged (file, MYSOFA_INTERNAL_ERROR);
            return {};
        }

        const int available = int (hrtf->N);
        const int length = responseLength (*hrtf);
        std::vector<float> interpolated (size_t (hrtf->N) * hrtf->R);
        std::vector<BinauralDesign::Responses> responses;
        for (size_t d = 0; d < directions.size (); ++d)
        {
            BinauralDesign::Responses r;
            for (size_t ear = 0; ear < 2; ++ear)
            {
                auto& source = sources[d][ear];
                float delays[2] = {0.0f, 0.0f};
                const float* ir = mysofa_interpolate (hrtf, source.coordinate.data (), source.nearest,
                                                      mysofa_neighborhood (neighbourhood.get (), source.nearest),
                                                      interpolated.data (), delays);
                // The file's Data.Delay, in samples (a set of minimum-phase responses keeps its interaural delay
                // there): one per ear for the whole set, or one per measurement and ear (the nearest's is taken).
                (ear == 0 ? r.left : r.right) =
                    taken (ir + ear * size_t (available), available, delayOf (*hrtf, source.nearest, ear), length);
            }
            responses.push_back (std::move (r));
        }
        return responses;
    }

    // The head's grid for the parametric decoder: for each grid direction both ears' responses of the nearest
    // measurement as they are (each ear its own, with the file's Data.Delay; no interpolation between
    // measurements, whose differing onsets would comb-filter the levels). `hrtf` is cartesian.
    std::shared_ptr<const HrtfGrid> gridOf (const MYSOFA_HRTF& hrtf, MYSOFA_LOOKUP* lookup)
    {
        const int available = int (hrtf.N);
        const int length = responseLength (hrtf);
        return std::make_shared<const HrtfGrid> (HrtfGrid::measure (
            double (hrtf.DataSamplingRate.values[0]),
            [&] (const std::array<double, 3>& u)
            {
                float coordinate[3] = {float (u[0]), float (u[1]), float (u[2])};
                int nearest = mysofa_lookup (lookup, coordinate);
                if (nearest < 0 || unsigned (nearest) >= hrtf.M)
                    nearest = 0; // the lookup found nothing (never for a set that passed the coverage rule)
                const float* ir = hrtf.DataIR.values + size_t (nearest) * hrtf.R * size_t (available);
                return BinauralDesign::Responses{taken (ir, available, delayOf (hrtf, nearest, 0), length),
                                                 taken (ir + available, available, delayOf (hrtf, nearest, 1), length)};
            }));
    }

    // ---- Reading a file in a child process first ----

    using Verdict = SofaFile::CheckResult::Verdict;

    juce::String secondsText (int milliseconds)
    {
        return milliseconds % 1000 == 0 ? juce::String (milliseconds / 1000) : juce::String (milliseconds / 1000.0, 1);
    }
} // namespace

std::shared_ptr<const HrtfSet> SofaFile::loadHrtfSet (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock contents;
    if (!readContents (file, contents, error))
        return nullptr;
    return loadHrtfSet (contents, file, error);
}

std::shared_ptr<const HrtfSet> SofaFile::loadHrtfSet (const juce::MemoryBlock& contents, const juce::File& file,
                                                      juce::String& error)
{
    HrtfSet::Facts facts;
    const Hrtf hrtf = load (contents, file, facts, error);
    if (hrtf == nullptr)
        return nullptr;
    mysofa_tocartesian (hrtf.get ());
    std::unique_ptr<MYSOFA_LOOKUP, LookupDeleter> lookup (mysofa_lookup_init (hrtf.get ()));
    if (lookup == nullptr)
    {
        error = damaged (file, MYSOFA_INTERNAL_ERROR);
        return nullptr;
    }
    const auto responses = responsesFor (hrtf.get (), lookup.get (), file, error);
    if (responses.empty ())
        return nullptr;
    const int length = int (responses[0].left.size ());
    const auto window = BinauralDesign::measuredWindow (facts.sampleRate, length);
    auto designed = BinauralDesign::design (facts.sampleRate, responses, BinauralDesign::Ears::both, window);
    if (!isUsable (designed))
    {
        error = unusable (file);
        return nullptr;
    }
    return std::make_shared<const HrtfSet> (facts, std::move (designed), gridOf (*hrtf, lookup.get ()));
}

juce::Result SofaFile::readFacts (const juce::File& file, HrtfSet::Facts& facts)
{
    juce::MemoryBlock contents;
    juce::String error;
    if (!readContents (file, contents, error) || load (contents, file, facts, error) == nullptr)
        return juce::Result::fail (error);
    return juce::Result::ok ();
}

bool SofaFile::looksLikeSofa (const juce::File& file)
{
    if (file.hasFileExtension (".sofa"))
        return true;
    if (!isRegularFile (file))
        return false;
    juce::FileInputStream in (file);
    char head[hdf5SignatureBytes] = {};
    return in.openedOk () && in.read (head, int (hdf5SignatureBytes)) == int (hdf5SignatureBytes) &&
           std::memcmp (head, hdf5Signature, hdf5SignatureBytes) == 0;
}

SofaFile::CheckResult SofaFile::checkInChildProcess (const juce::File& file, const juce::StringArray& command,
                                                     int timeoutMs)
{
    auto words = command;
    words.add (file.getFullPathName ());
    const auto end = ChildProcessRunner::run (words, timeoutMs);

    using How = ChildProcessRunner::End::How;
    CheckResult result;
    if (end.how == How::timedOut)
        result.verdict = Verdict::hung;
    else if (end.how == How::signalled)
        result.verdict = Verdict::crashed;
    else if (end.how == How::exited && end.exitStatus == 0)
        result.verdict = Verdict::accepted;
    else if (end.how == How::exited && end.exitStatus == 1)
        result.verdict = Verdict::refused;
    else
        result.verdict = Verdict::unchecked;

    switch (result.verdict)
    {
        case Verdict::accepted:
            break;
        case Verdict::refused:
            result.message = juce::String::fromUTF8 (end.output.data (), int (end.output.size ())).trim ();
            if (result.message.isEmpty ())
                result.message = damaged (file, MYSOFA_INTERNAL_ERROR);
            break;
        case Verdict::crashed:
            result.message = say ("The SOFA file \"<file>\" is damaged: the SOFA reader crashed on it.", file);
            break;
        case Verdict::hung:
            result.message = say ("The SOFA file \"<file>\" is damaged: the SOFA reader did not finish reading it "
                                  "within <seconds> seconds.",
                                  file)
                                 .replace ("<seconds>", secondsText (timeoutMs));
            break;
        case Verdict::unchecked:
            result.message = say ("The SOFA file \"<file>\" was not read: it could not be checked first (the "
                                  "checking program did not run).",
                                  file);
            break;
    }
    return result;
}

int SofaFile::checkHere (const juce::File& file)
{
    juce::String error;
    if (loadHrtfSet (file, error) != nullptr)
        return 0;
    std::fputs ((error.replaceCharacters ("\r\n", "  ") + "\n").toRawUTF8 (), stdout);
    std::fflush (stdout);
    return 1;
}

juce::StringArray SofaFile::ownCommand (const juce::String& hiddenOption)
{
    // The running image itself: it holds even when the program was started through a relative path or a link,
    // or has been moved or replaced by an update since it started.
    const juce::File self ("/proc/self/exe");
    const auto executable = self.exists () ? self : juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return {executable.getFullPathName (), hiddenOption};
}

std::shared_ptr<const HrtfSet> SofaFile::loadCheckedHrtfSet (const juce::File& file, const juce::StringArray& command,
                                                             juce::String& error, int timeoutMs)
{
    // Messages that need no child (a missing file, a pipe) come from the loader here, in this process's language.
    if (!file.existsAsFile () || !isRegularFile (file))
        return loadHrtfSet (file, error);
    if (const auto check = checkInChildProcess (file, command, timeoutMs); !check.accepted ())
    {
        error = check.message;
        return nullptr;
    }
    return loadHrtfSet (file, error);
}
