#pragma once

#include "cli/CommandLine.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

/** What `velorane export` and `velorane convert` share: the batch options, output names and the checks that
    keep a batch from overwriting anything by accident, and running the renders on worker threads with a
    progress line.

    Each file is one job. A job that fails (or is refused) is reported with the file's name and the reason,
    and the others still run. run() returns the exit status: 0 when every file was written, 1 otherwise.
    Constructed and run on the main thread; the render function runs on worker threads, one call per file,
    several at a time when jobs > 1: it must use no state shared with other calls. */
class AmbiProcessor;

/** The help's lines for the options every batch command shares (after --jobs) and its closing paragraph, a string
    literal so that each command's help text takes it in place. */
#define VL_BATCH_OPTIONS_HELP                                                                                          \
    "  -q, --quiet             no progress line, no output names, no warnings; errors only\n"                          \
    "  --files-from LIST       also take the files named in LIST, one path per line (\"-\": standard\n"                \
    "                          input)\n"                                                                               \
    "  --report json           print one JSON object per file on its own line on standard output instead\n"            \
    "                          of the written paths: source, output, status (written, failed,\n"                       \
    "                          interrupted, not started), error (null or the reason) and seconds\n"                    \
    "  -h, --help              this text\n"                                                                            \
    "\n"                                                                                                               \
    "Prints each written file's path on standard output and a progress line on standard error when\n"                  \
    "that is a terminal. Exit status: 0 when every file was written, 1 when any file failed (the\n"                    \
    "others are still written), 2 for a usage error.\n"

class RenderBatch final
{
public:
    struct Options
    {
        juce::String outFile; // -o: the one output file
        juce::String outDir;  // --out-dir
        bool force = false;
        bool quiet = false;
        int jobs = 0; // 0: one per core
        juce::StringArray files;
        bool jsonReport = false; // --report json: a BatchReport line per file on stdout instead of the paths
    };

    struct Job
    {
        juce::File source;
        juce::File output;
        std::function<void (double)> progress; // fraction 0..1
        std::function<void (const juce::String&)> warn;
        /** Set when the batch is interrupted: the render stops, fails and leaves no file behind
            (OfflineRenderer::setCancelFlag). */
        const std::atomic<bool>* cancel = nullptr;
    };

    /** Renders job.source into job.output. */
    using Render = std::function<juce::Result (const Job& job)>;

    /** command: "export" or "convert", for messages. suffix: e.g. "_Binaural.wav". */
    RenderBatch (juce::String command, Options options, juce::String suffix);

    int run (const Render& render);

    /** Reads a render command's words into options: -h/--help prints help, "--" ends the options, then the
        shared options (addSharedOptions) and those addOwnOptions declares; other words starting with "-" are
        unknown, the rest are files. Returns the exit status when the command must stop now (0 after --help, 2
        after a usage error). */
    static std::optional<int> parseArguments (const juce::String& command, const juce::StringArray& args,
                                              const char* help, Options& options,
                                              const std::function<void (CommandLine&)>& addOwnOptions);
    /** Prints a usage error of command to stderr; returns exit status 2. */
    static int usageError (const juce::String& command, const juce::String& message);

    /** Declares the options both commands share: -o/--output, --out-dir, --force, -q/--quiet, -j/--jobs,
        --files-from (more input paths, one per line, from a file or "-" for standard input) and --report. */
    static void addSharedOptions (CommandLine& commandLine, Options& options);
    /** Declares an on/off option ("--name on|off"); any other value is a usage error. */
    static void addOnOff (CommandLine& commandLine, const char* name, bool& on);
    /** The largest time in seconds that an option accepts: about 31 years. Times any WAV sample rate (a
        32-bit number) it stays a 64-bit frame position. */
    static constexpr double maxSeconds = 1.0e9;
    /** A time in seconds from 0 to maxSeconds (a finite decimal number); false for anything else. */
    static bool parseSeconds (const juce::String& text, double& seconds);
    /** The usage error of a time option whose value parseSeconds refused. */
    static juce::String secondsError (const juce::String& option, const juce::String& value);
    /** seconds x sampleRate as a frame position, truncated; never overflows (saturates at 0 and the largest
        64-bit value). */
    static juce::int64 secondsToFrames (double seconds, double sampleRate) noexcept;

    /** count comma-separated finite numbers. */
    static bool parseNumbers (const juce::String& text, int count, std::vector<double>& numbers);
    /** The checks shared by both commands' option sets; "" when fine. */
    static juce::String checkOptions (const Options& options);
    /** The path with every symbolic link and "." / ".." resolved (a missing file: its folder resolved). */
    static juce::String realPath (const juce::File& file);

    /** Declares a time option ("--start SECONDS"): parseSeconds' rule; sets given (when not null) once seen. */
    static void addSeconds (CommandLine& commandLine, const char* name, double& seconds, bool* given = nullptr);
    /** Declares "--rotate H,V,R": three angles in degrees (horizontal, vertical, roll). */
    static void addRotation (CommandLine& commandLine, std::vector<double>& rotation);
    /** Writes a file whole or not at all: write fills a temporary file beside dest, which then replaces dest.
        A failure says why in a phrase that reads after a file name. Any thread. */
    static juce::Result writeWhole (const juce::File& dest, const std::function<bool (juce::OutputStream&)>& write);
    /** --focus AZ,EL[,WIDTH[,DEPTH]]: the direction in degrees (azimuth towards the left, elevation -90 .. 90
        upwards), the width in degrees (1 .. 180) and the depth in dB (0 .. 60). */
    struct Focus
    {
        double azimuth = 0.0, elevation = 0.0, width = 30.0, depth = 18.0;
    };
    /** Reads --focus's value; false (focus untouched) for anything but two to four numbers in range. */
    static bool parseFocus (const juce::String& text, Focus& focus);
    static juce::String focusError (const juce::String& value);
    /** Declares "--focus AZ,EL[,WIDTH[,DEPTH]]" (parseFocus' rule). */
    static void addFocus (CommandLine& commandLine, std::optional<Focus>& focus);
    /** Turns a processor's focus on with these settings (any thread). */
    static void applyFocus (AmbiProcessor& dsp, const Focus& focus);

private:
    /** Creates --out-dir with any missing parents. */
    juce::Result makeOutputFolder () const;
    juce::File outputFor (const juce::File& source) const;
    juce::String refusal (const juce::File& source, const juce::File& output, const juce::StringArray& sourcePaths,
                          const juce::StringArray& plannedOutputs) const;

    /** Reads --files-from: one path per line (a CR before the line end is dropped, empty lines are skipped).
        Throws CommandLine::UsageError when it cannot be read. */
    static juce::StringArray readFileList (const juce::String& listPath);

    const juce::String command;
    const Options options;
    const juce::String suffix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderBatch)
};
