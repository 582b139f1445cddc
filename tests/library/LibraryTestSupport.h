/*
 * Gives the library tests a private environment: LibraryFixture points the app's settings at a
 * fresh temporary folder, sets libraryPath to a Library folder inside it and deletes the whole
 * tree in TearDown. writeRecording makes real 24-bit WAV files with broadcast-WAV coding history,
 * and recording() places them under root/rec.
 */
#pragma once

#include "app/AppServices.h"
#include "app/SettingsKeys.h"
#include "tests/support/ChangeCounter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Shared helpers of the library tests: a private settings file and library folder, and real WAV recordings. */
namespace librarytest
{
    /** Writes a WAV recording with the recorder's metadata: history is its coding history ("Rec Mode=...;"). */
    inline juce::File writeRecording (const juce::File& file, double sampleRate, int channels = 4,
                                      const juce::String& history = "Rec Mode=FuMa;", int frames = 256)
    {
        // Deleting first matters, because FileOutputStream would otherwise append to an older
        // file.
        file.deleteFile ();
        file.getParentDirectory ().createDirectory ();
        juce::WavAudioFormat wav;
        // The Rec Mode text in the coding history is what the tests expect to reappear as an
        // admitted entry's format.
        const auto metadata =
            juce::WavAudioFormat::createBWAVMetadata ("", "TREVANT Q8-XT", "", juce::Time (), 0, history + "\r\n");
        // A null writer becomes an exception, so a test cannot go on with a file that was never
        // written.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::FileOutputStream (file), sampleRate, (unsigned int)channels, 24, metadata, 0));
        if (writer == nullptr)
            throw std::runtime_error ("cannot write " + file.getFullPathName ().toStdString ());
        juce::AudioBuffer<float> buffer (channels, frames);
        // A quiet sine with a different frequency on each channel; the samples only need to form a
        // valid signal.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, 0.25f * std::sin (0.05f * (float)(i * (c + 1))));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        return file;
    }

    using MessagePump::flushMessages;
    using MessagePump::pumpUntil;

    /** A settings store of its own in a temporary folder, with "libraryPath" set to a folder there. */
    class LibraryFixture : public ::testing::Test
    {
    protected:
        void SetUp () override
        {
            root.createDirectory ();
            auto options = makeSettingsOptions ();
            options.folderName = root.getChildFile ("settings").getFullPathName ();
            // A negative delay turns off automatic saving, so settings changes stay in memory
            // without a save timer.
            options.millisecondsBeforeSaving = -1;
            getAppProperties ()->setStorageParameters (options);
            // The setting must be in place before a test builds a list, because the list reads the
            // library location when it is constructed.
            setLibraryFolder (libraryFolder);
        }

        void TearDown () override
        {
            getAppProperties ()->closeFiles ();
            // Clears read-only flags throughout the tree so the recursive delete can remove
            // everything.
            root.setReadOnly (false, true);
            root.deleteRecursively ();
        }

        void setLibraryFolder (const juce::File& folder)
        {
            getAppProperties ()->getUserSettings ()->setValue (SettingsKeys::libraryPath, folder.getFullPathName ());
        }

        juce::File recording (const juce::String& name, double rate, int channels = 4,
                              const juce::String& history = "Rec Mode=FuMa;")
        {
            return writeRecording (root.getChildFile ("rec").getChildFile (name), rate, channels, history);
        }

        juce::MemoryBlock libraryBytes () const
        {
            juce::MemoryBlock b;
            libraryFolder.getChildFile ("Assets.db").loadFileAsData (b);
            return b;
        }

        // createTempFile only picks a unique unused name; SetUp creates it as a directory.
        juce::File root = juce::File::createTempFile ("velorane-list");
        // Only a path; it exists on disk once something saves the library there.
        juce::File libraryFolder = root.getChildFile ("Library");
    };
} // namespace librarytest
