// The file library at scale: opening a library of 10,000 entries and listing it (what start-up adds), one scroll
// step of that list, and a drop of 1,000 recordings (admitted, added, saved once). Runs without a display.
// Targets: open and list <= 300 ms; a scroll step well under a 60 Hz frame (16.7 ms).
#include "app/AppServices.h"
#include "app/SettingsKeys.h"
#include "library/AmbiFileBrowserComponent.h"
#include "library/AssetLibraryStore.h"
#include "look/VLLookAndFeel.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace
{
    /** A private settings store, a library folder and the GUI runtime for the whole run. */
    struct Setting
    {
        // Sets up an empty temporary folder for the run, points the settings store at its
        // "settings" child and installs the look and feel for every component made later. A
        // negative millisecondsBeforeSaving means the settings file is written only when it is
        // closed, never on a timer.
        Setting ()
        {
            root.createDirectory ();
            auto options = makeSettingsOptions ();
            options.folderName = root.getChildFile ("settings").getFullPathName ();
            options.millisecondsBeforeSaving = -1;
            getAppProperties ()->setStorageParameters (options);
            juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        }
        ~Setting ()
        {
            // The default look and feel is cleared before the lookAndFeel member is destroyed
            // after this body. The settings files are closed before root, which holds them, is
            // deleted.
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            getAppProperties ()->closeFiles ();
            root.deleteRecursively ();
        }

        // Sets the libraryPath setting to the folder root/name, so each benchmark, and each drop
        // run, can use a library folder of its own.
        void useLibraryFolder (const juce::String& name)
        {
            getAppProperties ()->getUserSettings ()->setValue (SettingsKeys::libraryPath,
                                                               root.getChildFile (name).getFullPathName ());
        }

        // Declared first so the GUI runtime exists before lookAndFeel is built, and is torn down
        // only after it.
        juce::ScopedJuceInitialiser_GUI gui;
        VLLookAndFeel lookAndFeel;
        juce::File root = juce::File::createTempFile ("velorane-bench-library");
    };

    // A function-local static is built on first use and lives until exit, so every benchmark in
    // the run shares one runtime and one temporary folder.
    Setting& setting ()
    {
        static Setting instance;
        return instance;
    }

    // Writes only library entries to the "Large" folder; no audio files exist at these paths.
    // Indices are padded to five digits, so 42 becomes "take 00042". Every third entry (i = 0, 3,
    // 6, …) is "Ambisonics A" and the rest are "FuMa".
    void writeLargeLibrary (int entries)
    {
        setting ().useLibraryFolder ("Large");
        auto library = AssetLibraryStore::makeEmptyLibrary ();
        for (int i = 0; i < entries; ++i)
        {
            juce::ValueTree entry (AssetLibraryStore::entryType);
            const auto name = "Forest dawn take " + juce::String (i).paddedLeft ('0', 5);
            entry.setProperty ("path", "/home/user/Recordings/2024-05-01/" + name + ".wav", nullptr);
            entry.setProperty ("filename", name, nullptr);
            entry.setProperty ("format", i % 3 == 0 ? "Ambisonics A" : "FuMa", nullptr);
            library.appendChild (entry, nullptr);
        }
        AssetLibraryStore::save (
            library, AssetLibraryStore::libraryFileIn (setting ().root.getChildFile ("Large").getFullPathName ()));
    }

    // Builds a fresh list inside the timed loop, so each iteration times loading the library plus
    // painting one 280×512 screen.
    void openAndListLibrary (benchmark::State& state)
    {
        writeLargeLibrary ((int)state.range (0));
        juce::Image screen (juce::Image::ARGB, 280, 512, true);
        for (auto _ : state)
        {
            AmbiFileBrowserComponent list;
            list.setBounds (0, 0, 280, 512);
            juce::Graphics g (screen);
            list.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (list.getNumRows ());
        }
    }

    // The list is built once outside the loop; each iteration times only moving down one row and
    // repainting.
    void scrollLibrary (benchmark::State& state)
    {
        writeLargeLibrary ((int)state.range (0));
        AmbiFileBrowserComponent list;
        list.setBounds (0, 0, 280, 512);
        juce::Image screen (juce::Image::ARGB, 280, 512, true);
        auto* viewport = list.getListBox ().getViewport ();
        int y = 0;
        for (auto _ : state)
        {
            // Wraps at the full list height. With 10,000 rows, the first step gives y = rowHeight
            // and, after 9,999 rows, y returns to 0.
            y = (y + AmbiFileBrowserComponent::rowHeight) % (state.range (0) * AmbiFileBrowserComponent::rowHeight);
            viewport->setViewPosition (0, y);
            juce::Graphics g (screen);
            list.paintEntireComponent (g, true);
        }
    }

    // Writes 0.1 s of silent 4-channel 24-bit WAV per take, tagged "Rec Mode=Ambisonics A" in its
    // BWAV coding history. Files already on disk are reused.
    juce::StringArray makeRecordings (int count)
    {
        const auto folder = setting ().root.getChildFile ("Recordings");
        juce::StringArray paths;
        folder.createDirectory ();
        juce::AudioBuffer<float> buffer (4, 4800); // 0.1 s at 48 kHz
        buffer.clear ();
        const auto metadata = juce::WavAudioFormat::createBWAVMetadata ("", "TREVANT Q8-XT", "", juce::Time (), 0,
                                                                        "Rec Mode=Ambisonics A;\r\n");
        for (int i = 0; i < count; ++i)
        {
            const auto file = folder.getChildFile ("take" + juce::String (i) + ".wav");
            if (!file.existsAsFile ())
            {
                std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat ().createWriterFor (
                    new juce::FileOutputStream (file), 48000.0, 4, 24, metadata, 0));
                writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples ());
            }
            paths.add (file.getFullPathName ());
        }
        return paths;
    }

    // Each run drops into a new folder (Drop0, Drop1, …), so no run finds entries left by an
    // earlier one. Only filesDropped is timed.
    void dropRecordings (benchmark::State& state)
    {
        const auto paths = makeRecordings ((int)state.range (0));
        int run = 0;
        for (auto _ : state)
        {
            state.PauseTiming ();
            setting ().useLibraryFolder ("Drop" + juce::String (run++));
            auto list = std::make_unique<AmbiFileBrowserComponent> ();
            list->setBounds (0, 0, 280, 512);
            state.ResumeTiming ();

            list->filesDropped (paths, 10, 10);

            state.PauseTiming ();
            // Each dropped path must produce exactly one row.
            if (list->getNumRows () != paths.size ())
                state.SkipWithError ("not every recording was admitted");
            // The list is destroyed while timing is paused, so its teardown is not counted.
            list.reset ();
            state.ResumeTiming ();
        }
    }
} // namespace

BENCHMARK (openAndListLibrary)->Arg (10000)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (scrollLibrary)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (dropRecordings)->Arg (1000)->Unit (benchmark::kMillisecond)->Iterations (3);
