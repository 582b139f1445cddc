/*
 * Runs a batch of offline renders. parseArguments fills Options from the shared and
 * command-specific options, and checkOptions rejects conflicting combinations. run makes the
 * output folder and resolves each file's output, refusing unsafe ones, and sizes a worker pool.
 * The workers claim jobs through an atomic counter and call the given Render on a copy of each
 * Job. Meanwhile the main thread watches for termination signals and redraws the progress line.
 * Results, warnings and the optional JSON report all go through ProgressDisplay. The parse helpers
 * for seconds, numbers, rotation and focus are shared with other commands, and writeWhole replaces
 * a file only after a complete write.
 */
#include "cli/RenderBatch.h"

#include "cli/BatchReport.h"
#include "cli/CompletionWords.h"
#include "dsp/AmbiProcessor.h"

#include "cli/ProgressDisplay.h"
#include "cli/TerminationSignals.h"
#include "media/OfflineRenderer.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
    juce::File fromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory ().getChildFile (path);
    }

    // Per-job state, stored in an atomic slot: workers write it and the main thread reads it once
    // they have joined.
    enum JobState
    {
        jobWaiting,
        jobRunning,
        jobWritten,
        jobFailed,
        jobInterrupted
    };

    /** Names what a signal left unfinished; returns the exit status, 128 + signal. */
    int reportInterruption (ProgressDisplay& display, const juce::String& prefix, int signal,
                            const juce::StringArray& paths, const std::atomic<int>* states)
    {
        int unfinished = 0;
        for (int j = 0; j < paths.size (); ++j)
        {
            const int state = states[j];
            if (state == jobInterrupted)
                display.message (prefix + paths[j] + ": interrupted; nothing written");
            else if (state == jobWaiting)
                display.message (prefix + paths[j] + ": not started");
            // Only interrupted and never-started jobs count: for example 2 written, 1 interrupted
            // and 2 waiting give "3 files left unfinished".
            unfinished += (state == jobInterrupted || state == jobWaiting) ? 1 : 0;
        }
        const auto left = unfinished == 0   ? juce::String ("every file was already finished")
                          : unfinished == 1 ? juce::String ("1 file left unfinished")
                                            : juce::String (unfinished) + " files left unfinished";
        display.message (prefix + "stopped by " + TerminationSignals::name (signal) + "; " + left);
        // For example, SIGTERM (15) gives 143.
        return 128 + signal;
    }
} // namespace

RenderBatch::RenderBatch (juce::String commandName, Options batchOptions, juce::String outputSuffix)
    : command (std::move (commandName)), options (std::move (batchOptions)), suffix (std::move (outputSuffix))
{
}

// Returns 0 after printing help and 2 after a usage error. It returns nullopt when parsing
// succeeded and the command should go on.
std::optional<int> RenderBatch::parseArguments (const juce::String& command, const juce::StringArray& args,
                                                const char* help, Options& options,
                                                const std::function<void (CommandLine&)>& addOwnOptions)
{
    struct HelpRequested
    {
    };

    // Unknown options become usage errors, and every non-option word is appended to the input
    // files in the order it was given.
    CommandLine commandLine ({true, true, [] (const juce::String& word) { return "unknown option " + word; },
                              [&options] (const juce::String& file) { options.files.add (file); }});
    // Thrown from inside the parser so --help stops parsing at once, even when later words are
    // invalid.
    commandLine.addFlag ({"--help", "-h"}, [] { throw HelpRequested{}; });
    addSharedOptions (commandLine, options);
    addOwnOptions (commandLine);

    try
    {
        commandLine.parse (args);
    }
    catch (const HelpRequested&)
    {
        std::cout << help;
        return 0;
    }
    catch (const CommandLine::UsageError& e)
    {
        return usageError (command, e.text);
    }
    return std::nullopt;
}

int RenderBatch::usageError (const juce::String& command, const juce::String& message)
{
    std::cerr << "velorane " << command << ": " << message << "\nRun 'velorane " << command
              << " --help' for the options.\n";
    return 2;
}

void RenderBatch::addSharedOptions (CommandLine& commandLine, Options& options)
{
    using Value = CommandLine::Value;
    // Typed as a word of its own, an empty name is a mistake; after "=" it is taken as no name at all.
    const auto needed = [] (const Value& value)
    {
        if (!value.inSameWord && value.text.isEmpty ())
            throw CommandLine::UsageError{value.name + " needs a value"};
        return value.text;
    };

    commandLine.addFlag ({"--force"}, [&options] { options.force = true; });
    commandLine.addFlag ({"--quiet", "-q"}, [&options] { options.quiet = true; });
    commandLine.addValue ({"-o", "--output"}, [&options, needed] (const Value& v) { options.outFile = needed (v); });
    commandLine.addValue (
        {"--out-dir"}, [&options, needed] (const Value& v) { options.outDir = needed (v); },
        CompletionWords::folders ());
    commandLine.addValue ({"--jobs", "-j"},
                          [&options] (const Value& v)
                          {
                              options.jobs = v.text.getIntValue ();
                              // Checks the raw text as well as the number: "4x" and "" fail
                              // containsOnly, and "0" fails the minimum.
                              if (!v.text.containsOnly ("0123456789") || v.text.isEmpty () || options.jobs < 1)
                                  throw CommandLine::UsageError{"--jobs needs a whole number of 1 or more, not '" +
                                                                v.text + "'"};
                          });
    commandLine.addValue ({"--files-from"},
                          [&options, needed] (const Value& v) { options.files.addArray (readFileList (needed (v))); });
    commandLine.addValue ({"--report"},
                          [&options] (const Value& v)
                          {
                              // "json" is the only accepted value.
                              options.jsonReport = v.text == "json";
                              if (!options.jsonReport)
                                  throw CommandLine::UsageError{"--report must be json, not '" + v.text + "'"};
                          },
                          {{"json"}, {}});
}

juce::StringArray RenderBatch::readFileList (const juce::String& listPath)
{
    juce::StringArray paths;
    const auto take = [&paths] (std::string line)
    {
        // Drops one trailing carriage return so lists with CRLF line endings work; blank lines are
        // skipped.
        if (!line.empty () && line.back () == '\r')
            line.pop_back ();
        if (!line.empty ())
            paths.add (juce::String::fromUTF8 (line.data (), (int)line.size ()));
    };

    // "-" reads the list from standard input; a read error there is a usage error, while a plain
    // end of input is not.
    if (listPath == "-")
    {
        for (std::string line; std::getline (std::cin, line);)
            take (std::move (line));
        if (std::cin.bad ())
            throw CommandLine::UsageError{"--files-from -: cannot read standard input"};
        return paths;
    }

    const auto file = fromArgument (listPath);
    std::ifstream in (file.getFullPathName ().toStdString (), std::ios::binary);
    // Opening a folder can succeed on some systems, so folders are rejected explicitly.
    if (!in || file.isDirectory ())
        throw CommandLine::UsageError{"--files-from " + listPath + ": cannot read the list"};
    for (std::string line; std::getline (in, line);)
        take (std::move (line));
    return paths;
}

void RenderBatch::addOnOff (CommandLine& commandLine, const char* name, bool& on)
{
    commandLine.addValue (
        {name},
        [&on, name] (const CommandLine::Value& v)
        {
            // Exactly "on" or "off"; any other value is a usage error.
            on = v.text == "on";
            if (v.text != "on" && v.text != "off")
                throw CommandLine::UsageError{juce::String (name) + " must be on or off, not '" + v.text + "'"};
        },
        CompletionWords::onOff ());
}

bool RenderBatch::parseNumbers (const juce::String& text, int count, std::vector<double>& numbers)
{
    const auto parts = juce::StringArray::fromTokens (text, ",", "");
    // The count must match exactly. numbers is cleared only after this check, so a wrong count
    // leaves it untouched.
    if (parts.size () != count)
        return false;

    numbers.clear ();
    for (const auto& part : parts)
    {
        const auto trimmed = part.trim ();
        char* end = nullptr;
        const auto value = std::strtod (trimmed.toRawUTF8 (), &end);
        // Each part must be non-empty and consumed entirely by strtod as a finite number: "12abc",
        // an empty part from "1,,2", and "inf" all fail.
        if (trimmed.isEmpty () || end == nullptr || *end != 0 || !std::isfinite (value))
            return false;
        numbers.push_back (value);
    }
    return true;
}

bool RenderBatch::parseFocus (const juce::String& text, Focus& focus)
{
    std::vector<double> values;
    const int count = juce::StringArray::fromTokens (text, ",", "").size ();
    // Two to four numbers are accepted; width and depth keep Focus's defaults when left out, so
    // "30,10" sets azimuth 30 and elevation 10 only.
    if (count < 2 || count > 4 || !parseNumbers (text, count, values))
        return false;
    Focus read;
    read.azimuth = values[0];
    read.elevation = values[1];
    if (count > 2)
        read.width = values[2];
    if (count > 3)
        read.depth = values[3];
    // Range check before anything is stored: elevation ±90, width 1 to 180 degrees, depth 0 to 60
    // dB; "0,95" is rejected.
    if (std::abs (read.elevation) > 90.0 || read.width < 1.0 || read.width > 180.0 || read.depth < 0.0 ||
        read.depth > 60.0)
        return false;
    // focus changes only when the whole value is valid.
    focus = read;
    return true;
}

juce::String RenderBatch::focusError (const juce::String& value)
{
    return "--focus needs AZ,EL[,WIDTH[,DEPTH]]: degrees, elevation -90 to 90, width 1 to 180 degrees, depth 0 to "
           "60 dB; not '" +
           value + "'";
}

void RenderBatch::applyFocus (AmbiProcessor& dsp, const Focus& focus)
{
    FocusFilter& f = dsp.focusControls ();
    f.setFocus (float (focus.azimuth), float (focus.elevation));
    f.setWidth (float (focus.width));
    f.setDepth (float (focus.depth));
    f.setEnabled (true);
}

bool RenderBatch::parseSeconds (const juce::String& text, double& seconds)
{
    std::vector<double> value;
    // Written so a NaN would fail too; the accepted range is 0 to maxSeconds inclusive.
    if (!parseNumbers (text, 1, value) || !(value[0] >= 0.0 && value[0] <= maxSeconds))
        return false;
    seconds = value[0];
    return true;
}

juce::String RenderBatch::secondsError (const juce::String& option, const juce::String& value)
{
    return option + " needs seconds from 0 to " + juce::String ((juce::int64)maxSeconds) + ", not '" + value + "'";
}

juce::int64 RenderBatch::secondsToFrames (double seconds, double sampleRate) noexcept
{
    // Truncates toward zero: 2.5 s at 48000 Hz gives 120000 frames.
    const auto frames = seconds * sampleRate;
    // 2^63 as a double: every double below it converts to a 64-bit integer. NaN fails both tests.
    constexpr double limit = 9223372036854775808.0;
    if (!(frames > 0.0))
        return 0;
    if (!(frames < limit))
        return std::numeric_limits<juce::int64>::max ();
    return (juce::int64)frames;
}

juce::String RenderBatch::checkOptions (const Options& options)
{
    // Checked in this order, and only the first rule that fails is reported.
    if (options.files.isEmpty ())
        return "no input files";
    if (options.outFile.isNotEmpty () && options.outDir.isNotEmpty ())
        return "-o and --out-dir cannot be used together";
    if (options.outFile.isNotEmpty () && options.files.size () > 1)
        return "-o names one output file; use --out-dir for several inputs";
    if (options.outFile.isNotEmpty () && fromArgument (options.outFile).isDirectory ())
        return "-o " + options.outFile + " is a folder; use --out-dir";
    if (options.outDir.isNotEmpty () && fromArgument (options.outDir).existsAsFile ())
        return "--out-dir " + options.outDir + " is a file, not a folder";
    return {};
}

// Resolves links and relative parts so that different spellings of one file compare equal. A file
// that does not exist yet, such as a planned output, is resolved through its parent folder; when
// that fails too, the plain full path is returned.
juce::String RenderBatch::realPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    if (::realpath (file.getFullPathName ().toRawUTF8 (), resolved) != nullptr)
        return juce::String::fromUTF8 (resolved);

    const auto parent = file.getParentDirectory ();
    if (parent != file && ::realpath (parent.getFullPathName ().toRawUTF8 (), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved)).getChildFile (file.getFileName ()).getFullPathName ();
    return file.getFullPathName ();
}

// -o names the output directly. Otherwise the output is the source name without its extension plus
// suffix, placed in --out-dir or beside the source.
juce::File RenderBatch::outputFor (const juce::File& source) const
{
    if (options.outFile.isNotEmpty ())
        return fromArgument (options.outFile);

    const auto folder = options.outDir.isNotEmpty () ? fromArgument (options.outDir) : source.getParentDirectory ();
    return folder.getChildFile (source.getFileNameWithoutExtension () + suffix);
}

// Returns an empty string when the job may run, otherwise the reason. The first matching check
// wins, and resolved paths catch an output that reaches a source or another output through a link
// or "..".
juce::String RenderBatch::refusal (const juce::File& source, const juce::File& output,
                                   const juce::StringArray& sourcePaths, const juce::StringArray& plannedOutputs) const
{
    if (source.isDirectory ())
        return "is a folder";
    if (!source.existsAsFile ())
        return "no such file";

    const auto outputPath = realPath (output);
    if (outputPath == realPath (source))
        return "the output would overwrite the source itself";
    if (sourcePaths.contains (outputPath))
        return "the output " + output.getFullPathName () + " is another input of this batch";
    // plannedOutputs holds only the jobs accepted so far, so the first of two clashing files runs
    // and the later one is refused.
    if (plannedOutputs.contains (outputPath))
        return "the output " + output.getFullPathName () + " is also written by an earlier file of this batch";
    if (output.isDirectory ())
        return "the output " + output.getFullPathName () + " is a folder";
    // exists() is false for a link whose target is missing, hence the separate check below.
    if (output.exists () && !options.force)
        return "the output " + output.getFullPathName () + " exists (use --force to overwrite it)";
    // A link to nothing is still a file of that name: replacing it needs --force as well.
    if (output.isSymbolicLink () && !options.force)
        return "the output " + output.getFullPathName () +
               " exists as a symbolic link to a missing file (use --force to replace it)";
    return {};
}

juce::Result RenderBatch::makeOutputFolder () const
{
    if (options.outDir.isEmpty ())
        return juce::Result::ok ();
    const auto folder = fromArgument (options.outDir);
    if (folder.isDirectory ())
        return juce::Result::ok ();

    std::error_code error;
    // Creates any missing parent folders as well; the folder is checked again afterwards in case a
    // file took its place.
    std::filesystem::create_directories (folder.getFullPathName ().toStdString (), error);
    if (error || !folder.isDirectory ())
        return juce::Result::fail ("cannot create the folder " + options.outDir + ": " +
                                   (error ? juce::String (error.message ()) : juce::String ("not a folder")));
    return juce::Result::ok ();
}

int RenderBatch::run (const Render& render)
{
    const auto prefix = "velorane " + command + ": ";
    // From here on an interrupt stops the renders cleanly instead of killing the process with their
    // temporary files left behind.
    const TerminationSignals signals;

    const auto folderMade = makeOutputFolder ();
    if (folderMade.failed ())
    {
        std::cerr << prefix << folderMade.getErrorMessage () << std::endl;
        return 1;
    }

    juce::StringArray sourcePaths;
    // Resolved once so refusal can tell whether an output coincides with any input of the batch.
    for (const auto& path : options.files)
        sourcePaths.add (realPath (fromArgument (path)));

    std::vector<Job> jobs;
    juce::StringArray jobPaths; // as given, for messages
    juce::StringArray jobNames; // file names, for the progress line
    juce::StringArray plannedOutputs;
    int failures = 0;

    const bool drawProgress = !options.quiet && ProgressDisplay::stderrIsTerminal ();
    juce::StringArray refusals;
    juce::StringArray refusedPaths, refusedOutputs; // for the report, in the order of refusals

    for (const auto& path : options.files)
    {
        const auto source = fromArgument (path);
        const auto output = outputFor (source);
        const auto reason = refusal (source, output, sourcePaths, plannedOutputs);
        if (reason.isNotEmpty ())
        {
            refusals.add (prefix + path + ": " + reason);
            refusedPaths.add (path);
            refusedOutputs.add (output.getFullPathName ());
            ++failures;
            continue;
        }
        plannedOutputs.add (realPath (output));
        // Only accepted files become jobs, so job indices, jobPaths, jobNames and the display's
        // slots all line up.
        jobs.push_back ({source, output, {}, {}, nullptr});
        jobPaths.add (path);
        jobNames.add (source.getFileName ());
    }

    ProgressDisplay display (jobNames, drawProgress);
    const auto report = [&] (const juce::String& path, const juce::File& output, BatchReport::Status status,
                             const juce::String& error, double seconds)
    {
        if (options.jsonReport)
            display.stdoutLine (BatchReport::line (path, output.getFullPathName (), status, error, seconds));
    };
    // Refusals are printed only now, through the display, so they share its locking with the
    // workers' output.
    for (int r = 0; r < refusals.size (); ++r)
    {
        display.message (refusals[r]);
        report (refusedPaths[r], juce::File (refusedOutputs[r]), BatchReport::Status::failed,
                refusals[r].fromFirstOccurrenceOf (prefix + refusedPaths[r] + ": ", false, false), 0.0);
    }

    // One extra slot keeps the allocation non-empty when every file was refused.
    std::unique_ptr<std::atomic<int>[]> states (new std::atomic<int>[jobs.size () + 1]);
    for (size_t j = 0; j < jobs.size (); ++j)
        states[j] = jobWaiting;

    std::atomic<bool> stop{false};
    std::atomic<int> next{0};
    std::atomic<int> activeWorkers{0};
    std::mutex doneMutex;
    std::condition_variable done;

    auto worker = [&]
    {
        // next++ claims each index atomically, so no job runs twice. Once stop is set, a worker
        // claims nothing new.
        for (int index = next++; index < (int)jobs.size () && !stop; index = next++)
        {
            // A copy per run, so each run's callbacks capture its own index and path.
            auto job = jobs[(size_t)index];
            const auto path = jobPaths[index];
            job.progress = [&display, index] (double fraction) { display.setProgress (index, fraction); };
            job.warn = [&, path] (const juce::String& text)
            {
                if (!options.quiet)
                    display.message (prefix + path + ": warning: " + text);
            };
            // The renderer can poll this flag to abandon its file when a signal arrives.
            job.cancel = &stop;

            states[(size_t)index] = jobRunning;
            display.setProgress (index, 0.0);
            const auto started = juce::Time::getMillisecondCounterHiRes ();
            juce::Result result = juce::Result::ok ();
            try
            {
                // A thrown exception becomes an ordinary failure, so the worker goes on to the
                // next job.
                result = render (job);
            }
            catch (const std::exception& e)
            {
                result = juce::Result::fail (e.what ());
            }
            // Marked done on the progress line whatever the outcome.
            display.setFinished (index);
            const auto seconds = (juce::Time::getMillisecondCounterHiRes () - started) / 1000.0;

            if (result.wasOk ())
            {
                states[(size_t)index] = jobWritten;
                // With --report json only the JSON line is printed; otherwise the written path,
                // unless --quiet.
                if (options.jsonReport)
                    report (path, job.output, BatchReport::Status::written, {}, seconds);
                else if (!options.quiet)
                    display.stdoutLine (job.output.getFullPathName ());
            }
            else if (stop && result.getErrorMessage () == OfflineRenderer::cancelledMessage)
            {
                states[(size_t)index] = jobInterrupted; // named in the summary
                report (path, job.output, BatchReport::Status::interrupted, "interrupted; nothing written", seconds);
            }
            else
            {
                states[(size_t)index] = jobFailed;
                display.message (prefix + path + ": " + result.getErrorMessage ());
                report (path, job.output, BatchReport::Status::failed, result.getErrorMessage (), seconds);
            }
        }
        // Decremented under doneMutex, so the main thread cannot test the count and then miss this
        // notification.
        const std::lock_guard<std::mutex> lock (doneMutex);
        --activeWorkers;
        done.notify_all ();
    };

    const int cores = juce::jmax (1, juce::SystemStats::getNumCpus ());
    // --jobs overrides the core count, and the result never exceeds the number of jobs: 3 jobs on
    // 8 cores give 3 threads, and no jobs give 0.
    const int threads = juce::jlimit (0, juce::jmax (0, (int)jobs.size ()), options.jobs > 0 ? options.jobs : cores);
    std::vector<std::thread> pool;
    // Set before any thread starts, so the main loop cannot see zero while workers are still being
    // created.
    activeWorkers = threads;
    {
        // The workers inherit the block: the signals come to this thread, which watches for them.
        const TerminationSignals::BlockedInThisThread blocked;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back (worker);
    }

    // Wakes at least every 100 ms to look for a caught signal and redraw progress, and leaves once
    // the last worker has finished.
    for (;;)
    {
        if (TerminationSignals::caught () != 0)
            stop = true;
        display.redraw ();
        std::unique_lock<std::mutex> lock (doneMutex);
        if (done.wait_for (lock, std::chrono::milliseconds (100), [&] { return activeWorkers.load () == 0; }))
            break;
    }
    for (auto& thread : pool)
        thread.join ();
    display.finish ();

    // On a signal, the jobs never claimed are reported as not started, then the summary is printed
    // and 128 plus the signal number is returned.
    if (const auto signal = TerminationSignals::caught (); signal != 0)
    {
        for (size_t j = 0; j < jobs.size (); ++j)
            if (states[j] == jobWaiting)
                report (jobPaths[(int)j], jobs[j].output, BatchReport::Status::notStarted, "not started", 0.0);
        return reportInterruption (display, prefix, signal, jobPaths, states.get ());
    }

    int failedJobs = 0;
    for (size_t j = 0; j < jobs.size (); ++j)
        failedJobs += states[j] == jobWritten ? 0 : 1;
    // 1 when any file was refused or any job did not end written; 0 only when every input was
    // written.
    return (failures + failedJobs) == 0 ? 0 : 1;
}

void RenderBatch::addSeconds (CommandLine& commandLine, const char* name, double& seconds, bool* given)
{
    commandLine.addValue ({name},
                          [&seconds, given, name] (const CommandLine::Value& v)
                          {
                              // given records that the option appeared, and is set before the
                              // value is checked.
                              if (given != nullptr)
                                  *given = true;
                              if (!parseSeconds (v.text, seconds))
                                  throw CommandLine::UsageError{secondsError (name, v.text)};
                          });
}

void RenderBatch::addRotation (CommandLine& commandLine, std::vector<double>& rotation)
{
    commandLine.addValue ({"--rotate"},
                          [&rotation] (const CommandLine::Value& v)
                          {
                              // Exactly three finite numbers, in horizontal, vertical, roll order.
                              if (!parseNumbers (v.text, 3, rotation))
                                  throw CommandLine::UsageError{"--rotate needs three angles in degrees, H,V,R; not '" +
                                                                v.text + "'"};
                          });
}

void RenderBatch::addFocus (CommandLine& commandLine, std::optional<Focus>& focus)
{
    commandLine.addValue ({"--focus"},
                          [&focus] (const CommandLine::Value& v)
                          {
                              Focus given;
                              if (!parseFocus (v.text, given))
                                  throw CommandLine::UsageError{focusError (v.text)};
                              focus = given;
                          });
}

juce::Result RenderBatch::writeWhole (const juce::File& dest, const std::function<bool (juce::OutputStream&)>& write)
{
    const auto folder = dest.getParentDirectory ();
    // Checked first, because the temporary file is created in the destination's folder.
    if (!folder.isDirectory ())
        return juce::Result::fail ("the folder " + folder.getFullPathName () + " does not exist");
    juce::TemporaryFile temporary (dest);
    {
        juce::FileOutputStream out (temporary.getFile ());
        // The write callback returning false also counts as a failure; the destination is left
        // untouched.
        if (!out.openedOk () || !write (out))
            return juce::Result::fail ("cannot write " + dest.getFullPathName ());
        out.flush ();
        // Flushed before the status check so errors from buffered writes are caught before the
        // destination is replaced.
        if (out.getStatus ().failed ())
            return juce::Result::fail ("cannot write " + dest.getFullPathName () + ": " +
                                       out.getStatus ().getErrorMessage ());
    }
    // The stream is closed by this point. Only a complete write replaces dest, and the temporary
    // file is deleted by its own destructor.
    if (!temporary.overwriteTargetFileWithTemporary ())
        return juce::Result::fail ("cannot replace " + dest.getFullPathName ());
    return juce::Result::ok ();
}
