#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

/** Shared helpers of the tests of produced files (media's and the command line's): WAV files made by an
    independent script, files read back through JUCE's reader, outside tools run through the shell. */
namespace rendertest
{
    /** A fresh folder, deleted with its contents at the end of the test. */
    struct ScratchFolder
    {
        ScratchFolder ()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("velorane-render-test", "", false))
        {
            folder.createDirectory ();
            folder.setExecutePermission (true);
        }
        ~ScratchFolder ()
        {
            folder.setReadOnly (false, true);
            folder.deleteRecursively ();
        }
        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        juce::File folder;
    };

    /** Writes file with tests/fixtures/make_render_wav.py from a JSON description. */
    inline juce::File makeWav (const juce::File& file, const juce::var& layout)
    {
        juce::ChildProcess process;
        const juce::StringArray command{"python3", juce::String (VL_SOURCE_DIR) + "/tests/fixtures/make_render_wav.py",
                                        file.getFullPathName (), juce::JSON::toString (layout, true)};
        EXPECT_TRUE (process.start (command, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));
        const auto output = process.readAllProcessOutput ();
        process.waitForProcessToFinish (60000);
        EXPECT_EQ (process.getExitCode (), 0u) << output;
        return file;
    }

    inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* o = new juce::DynamicObject ();
        for (const auto& [k, v] : members)
            o->setProperty (k, v);
        return juce::var (o);
    }

    struct ReadBack
    {
        juce::AudioBuffer<float> samples;
        juce::StringPairArray metadata;
        double sampleRate = 0;
        unsigned int bits = 0;
        bool ok = false;
    };

    inline ReadBack readWav (const juce::File& file)
    {
        ReadBack result;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (file.createInputStream ().release (), true));
        if (reader == nullptr)
            return result;
        result.samples.setSize ((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read (&result.samples, 0, (int)reader->lengthInSamples, 0, true, true);
        result.metadata = reader->metadataValues;
        result.sampleRate = reader->sampleRate;
        result.bits = reader->bitsPerSample;
        result.ok = true;
        return result;
    }

    /** Standard output (and error) of a shell command. */
    inline juce::String shell (const juce::String& command)
    {
        juce::String out;
        if (auto* pipe = popen ((command + " 2>&1").toRawUTF8 (), "r"))
        {
            char buffer[4096];
            size_t n;
            while ((n = fread (buffer, 1, sizeof (buffer), pipe)) > 0)
                out += juce::String::fromUTF8 (buffer, (int)n);
            pclose (pipe);
        }
        return out;
    }

    inline juce::String quoted (const juce::File& f)
    {
        return "'" + f.getFullPathName () + "'";
    }

    /** The iXML chunk's size as sndfile-info reports it, -1 when it lists none. */
    inline int ixmlSizeBySndfile (const juce::File& file)
    {
        const auto info = shell ("sndfile-info " + quoted (file));
        const auto line = info.fromFirstOccurrenceOf ("iXML : ", false, false);
        return info.contains ("iXML : ") ? line.getIntValue () : -1;
    }

#ifdef VL_VELORANE_EXE
    struct CommandRun
    {
        int exitCode = -1;
        juce::String output; // standard output and error
    };

    /** Runs the built `velorane` with args (absolute paths: the working folder is not changed). */
    inline CommandRun runVelorane (const juce::StringArray& args)
    {
        juce::StringArray command{VL_VELORANE_EXE};
        command.addArray (args);
        juce::ChildProcess process;
        CommandRun run;
        if (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            run.output = process.readAllProcessOutput ();
            process.waitForProcessToFinish (60000);
            run.exitCode = (int)process.getExitCode ();
        }
        return run;
    }
#endif

    const char* const recorderHistory =
        "A=PCM,F=48000,W=24,M=multi,T=Q8-XT;Rec Mode=FuMa;        Mic Position=Upright;";
} // namespace rendertest
