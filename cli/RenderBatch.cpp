#include "cli/RenderBatch.h"

#include <iostream>

#include "cli/ProgressDisplay.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
    juce::File fromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory ().getChildFile (path);
    }
} // namespace

RenderBatch::RenderBatch (juce::String commandName, Options batchOptions, juce::String outputSuffix)
    : command (std::move (commandName)), options (std::move (batchOptions)), suffix (std::move (outputSuffix))
{
}

bool RenderBatch::takeValue (const juce::StringArray& args, int& i, const juce::String& name, juce::String& value,
                             juce::String& error)
{
    const auto& arg = args[i];
    if (arg.startsWith (name + "="))
    {
        value = arg.fromFirstOccurrenceOf ("=", false, false);
        return true;
    }
    if (arg != name)
        return false;
    if (i + 1 >= args.size ())
    {
        error = name + " needs a value";
        return true;
    }
    value = args[++i];
    return true;
}

std::optional<int> RenderBatch::parseArguments (const juce::String& command, const juce::StringArray& args,
                                                const char* help, Options& options, const OwnOption& ownOption)
{
    for (int i = 0; i < args.size (); ++i)
    {
        const auto arg = args[i];
        juce::String error;

        if (arg == "--help" || arg == "-h")
        {
            std::cout << help;
            return 0;
        }
        if (arg == "--")
        {
            for (++i; i < args.size (); ++i)
                options.files.add (args[i]);
            break;
        }

        const auto shared = parseSharedOption (args, i, options, error);
        if (shared == 0 && !ownOption (args, i, error))
        {
            if (arg.startsWith ("-") && arg != "-")
                error = "unknown option " + arg;
            else
                options.files.add (arg);
        }

        if (error.isNotEmpty ())
            return usageError (command, error);
    }
    return std::nullopt;
}

int RenderBatch::usageError (const juce::String& command, const juce::String& message)
{
    std::cerr << "velorane " << command << ": " << message << "\nRun 'velorane " << command
              << " --help' for the options.\n";
    return 2;
}

int RenderBatch::parseSharedOption (const juce::StringArray& args, int& i, Options& options, juce::String& error)
{
    const auto& arg = args[i];
    juce::String value;

    if (arg == "--force")
        options.force = true;
    else if (arg == "--quiet" || arg == "-q")
        options.quiet = true;
    else if (takeValue (args, i, "-o", value, error) || takeValue (args, i, "--output", value, error))
        options.outFile = value;
    else if (takeValue (args, i, "--out-dir", value, error))
        options.outDir = value;
    else if (takeValue (args, i, "--jobs", value, error) || takeValue (args, i, "-j", value, error))
    {
        if (error.isEmpty () && (!value.containsOnly ("0123456789") || value.isEmpty () || value.getIntValue () < 1))
            error = "--jobs needs a whole number of 1 or more, not '" + value + "'";
        options.jobs = value.getIntValue ();
    }
    else
        return 0;

    if (error.isEmpty () && (arg == "-o" || arg == "--output" || arg == "--out-dir") && value.isEmpty ())
        error = arg + " needs a value";
    return error.isEmpty () ? 1 : -1;
}

bool RenderBatch::takeOnOff (const juce::StringArray& args, int& i, const juce::String& name, bool& on,
                             juce::String& error)
{
    juce::String value;
    if (!takeValue (args, i, name, value, error))
        return false;
    if (error.isEmpty () && value != "on" && value != "off")
        error = name + " must be on or off, not '" + value + "'";
    on = value == "on";
    return true;
}

bool RenderBatch::parseNumbers (const juce::String& text, int count, std::vector<double>& numbers)
{
    const auto parts = juce::StringArray::fromTokens (text, ",", "");
    if (parts.size () != count)
        return false;

    numbers.clear ();
    for (const auto& part : parts)
    {
        const auto trimmed = part.trim ();
        char* end = nullptr;
        const auto value = std::strtod (trimmed.toRawUTF8 (), &end);
        if (trimmed.isEmpty () || end == nullptr || *end != 0 || !std::isfinite (value))
            return false;
        numbers.push_back (value);
    }
    return true;
}

juce::String RenderBatch::checkOptions (const Options& options)
{
    if (options.files.isEmpty ())
        return "no input files";
    if (options.outFile.isNotEmpty () && options.outDir.isNotEmpty ())
        return "-o and --out-dir cannot be used together";
    if (options.outFile.isNotEmpty () && options.files.size () > 1)
        return "-o names one output file; use --out-dir for several inputs";
    if (options.outFile.isNotEmpty () && fromArgument (options.outFile).isDirectory ())
        return "-o " + options.outFile + " is a folder; use --out-dir";
    if (options.outDir.isNotEmpty () && !fromArgument (options.outDir).isDirectory ())
        return "--out-dir " + options.outDir + " is not an existing folder";
    return {};
}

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

juce::File RenderBatch::outputFor (const juce::File& source) const
{
    if (options.outFile.isNotEmpty ())
        return fromArgument (options.outFile);

    const auto folder = options.outDir.isNotEmpty () ? fromArgument (options.outDir) : source.getParentDirectory ();
    return folder.getChildFile (source.getFileNameWithoutExtension () + suffix);
}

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
    if (plannedOutputs.contains (outputPath))
        return "the output " + output.getFullPathName () + " is also written by an earlier file of this batch";
    if (output.isDirectory ())
        return "the output " + output.getFullPathName () + " is a folder";
    if (output.exists () && !options.force)
        return "the output " + output.getFullPathName () + " exists (use --force to overwrite it)";
    return {};
}

int RenderBatch::run (const Render& render)
{
    const auto prefix = "velorane " + command + ": ";

    juce::StringArray sourcePaths;
    for (const auto& path : options.files)
        sourcePaths.add (realPath (fromArgument (path)));

    std::vector<Job> jobs;
    juce::StringArray jobNames;
    juce::StringArray plannedOutputs;
    int failures = 0;

    const bool drawProgress = !options.quiet && ProgressDisplay::stderrIsTerminal ();
    juce::StringArray refusals;

    for (const auto& path : options.files)
    {
        const auto source = fromArgument (path);
        const auto output = outputFor (source);
        const auto reason = refusal (source, output, sourcePaths, plannedOutputs);
        if (reason.isNotEmpty ())
        {
            refusals.add (prefix + path + ": " + reason);
            ++failures;
            continue;
        }
        plannedOutputs.add (realPath (output));
        jobs.push_back ({source, output, {}, {}});
        jobNames.add (source.getFileName ());
    }

    ProgressDisplay display (jobNames, drawProgress);
    for (const auto& text : refusals)
        display.message (text);

    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::atomic<int> running{0};
    std::mutex doneMutex;
    std::condition_variable done;

    auto worker = [&]
    {
        for (int index = next++; index < (int)jobs.size (); index = next++)
        {
            auto job = jobs[(size_t)index];
            const auto name = job.source.getFileName ();
            job.progress = [&display, index] (double fraction) { display.setProgress (index, fraction); };
            job.warn = [&, name] (const juce::String& text)
            {
                if (!options.quiet)
                    display.message (prefix + name + ": warning: " + text);
            };

            display.setProgress (index, 0.0);
            juce::Result result = juce::Result::ok ();
            try
            {
                result = render (job);
            }
            catch (const std::exception& e)
            {
                result = juce::Result::fail (e.what ());
            }
            display.setFinished (index);

            if (result.wasOk ())
            {
                if (!options.quiet)
                    display.stdoutLine (job.output.getFullPathName ());
            }
            else
            {
                display.message (prefix + name + ": " + result.getErrorMessage ());
                ++failed;
            }
        }
        const std::lock_guard<std::mutex> lock (doneMutex);
        --running;
        done.notify_all ();
    };

    const int cores = juce::jmax (1, juce::SystemStats::getNumCpus ());
    const int threads = juce::jlimit (0, juce::jmax (0, (int)jobs.size ()), options.jobs > 0 ? options.jobs : cores);
    std::vector<std::thread> pool;
    running = threads;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back (worker);

    for (;;)
    {
        display.redraw ();
        std::unique_lock<std::mutex> lock (doneMutex);
        if (done.wait_for (lock, std::chrono::milliseconds (100), [&] { return running.load () == 0; }))
            break;
    }
    for (auto& thread : pool)
        thread.join ();
    display.finish ();

    return (failures + failed.load ()) == 0 ? 0 : 1;
}
