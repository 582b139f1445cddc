// The real program started on the test display with a settings file and a library of its own: rows clicked with
// xdotool on its window, and the main area looked at in screenshots of that window.
#include "MainWindowTestSupport.h"

#include "../player/PlayerTestSupport.h"

#include "library/AmbiFileBrowserComponent.h"
#include "library/AssetLibraryStore.h"
#include "library/MissingFileComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

using namespace MainWindowTestSupport;

namespace
{
    // Where the main component places its parts, below the window's menu bar (which has the program's look's
    // height: the test environment installs the same look). Window coordinates: without a window manager the
    // window has no frame.
    int menuBarHeight ()
    {
        return juce::LookAndFeel::getDefaultLookAndFeel ().getDefaultMenuBarHeight ();
    }
    constexpr int listLeft = 8, listTop = 80, mainAreaLeft = 296, mainAreaTop = 80;

    // The file-not-found face's title: accent-coloured text from 100 px below the top of the main area, at the
    // text column's left edge.
    const juce::Colour titleColour (0xff5c7a91);
    juce::Rectangle<int> titleStrip ()
    {
        return {mainAreaLeft + MissingFileComponent::textLeft, menuBarHeight () + mainAreaTop + 100, 300, 32};
    }

    /** Runs a program with these arguments (no shell, no quoting) to its end; returns its output. */
    juce::String runArgs (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        if (!process.start (arguments, juce::ChildProcess::wantStdOut))
            return {};
        auto output = process.readAllProcessOutput ();
        process.waitForProcessToFinish (10000);
        return output;
    }

    /** Sets an environment variable for the lifetime of the object (children started meanwhile inherit it). */
    class ScopedEnvironment final
    {
    public:
        ScopedEnvironment (const char* variable, const juce::String& value) : name (variable)
        {
            if (const char* old = std::getenv (variable))
                previous = std::string (old), hadValue = true;
            setenv (variable, value.toRawUTF8 (), 1);
        }
        ~ScopedEnvironment ()
        {
            if (hadValue)
                setenv (name, previous.c_str (), 1);
            else
                unsetenv (name);
        }

    private:
        const char* name;
        std::string previous;
        bool hadValue = false;
    };

    juce::ValueTree entry (const juce::File& file, const juce::String& format)
    {
        juce::ValueTree e (AssetLibraryStore::entryType);
        e.setProperty ("path", file.getFullPathName (), nullptr);
        e.setProperty ("filename", file.getFileNameWithoutExtension (), nullptr);
        e.setProperty ("format", format, nullptr);
        return e;
    }

    /** Pixels of the window's screenshot within area that are (nearly) the colour. */
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int n = 0;
        const auto clipped = area.getIntersection (image.getBounds ());
        for (int y = clipped.getY (); y < clipped.getBottom (); ++y)
            for (int x = clipped.getX (); x < clipped.getRight (); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (std::abs (p.getRed () - colour.getRed ()) <= 6 &&
                    std::abs (p.getGreen () - colour.getGreen ()) <= 6 &&
                    std::abs (p.getBlue () - colour.getBlue ()) <= 6)
                    ++n;
            }
        return n;
    }

    class LibraryEndToEnd : public ::testing::Test
    {
    protected:
        void SetUp () override
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty ())
                GTEST_SKIP () << "no display";
            folder = freshFolder ("LibraryEndToEnd");
            library = folder.getChildFile ("Library");
            configHome = folder.getChildFile ("config");

            const auto noise = PlayerTestSupport::noise (48000, 0.3f, 5);
            const std::vector<std::vector<float>> fuma (4, noise);
            first = PlayerTestSupport::writeWav (folder.getChildFile ("first.wav"), 48000.0, fuma, "Rec Mode=FuMa;");
            second = PlayerTestSupport::writeWav (folder.getChildFile ("second.wav"), 48000.0, fuma, "Rec Mode=FuMa;");
            const auto gone = folder.getChildFile ("gone.wav");
            ASSERT_TRUE (first.existsAsFile () && second.existsAsFile ());
            ASSERT_FALSE (gone.exists ());

            auto tree = AssetLibraryStore::makeEmptyLibrary ();
            tree.appendChild (entry (first, "FuMa"), nullptr);
            tree.appendChild (entry (gone, "FuMa"), nullptr);
            tree.appendChild (entry (second, "FuMa"), nullptr);
            ASSERT_TRUE (AssetLibraryStore::save (tree, library.getChildFile (AssetLibraryStore::fileName)));

            // The framework's XML properties file, written by hand.
            const auto settingsFile = configHome.getChildFile ("Trevant Velorane/Trevant Velorane.settings");
            ASSERT_TRUE (settingsFile.getParentDirectory ().createDirectory ());
            juce::XmlElement properties ("PROPERTIES");
            auto* value = properties.createNewChildElement ("VALUE");
            value->setAttribute ("name", "libraryPath");
            value->setAttribute ("val", library.getFullPathName ());
            ASSERT_TRUE (properties.writeTo (settingsFile));
        }

        void TearDown () override
        {
            if (program.isRunning ())
                program.kill ();
        }

        /** Starts the program and waits for its window; returns the window's X id (empty when it never came). */
        juce::String startProgram ()
        {
            const ScopedEnvironment config ("XDG_CONFIG_HOME", configHome.getFullPathName ());
            if (!program.start (juce::StringArray{VL_PROGRAM}, 0))
                return {};
            juce::String window;
            pumpUntil (
                [&window]
                {
                    window = runArgs ({"xdotool", "search", "--onlyvisible", "--name", "^Trevant Velorane$"}).trim ();
                    window = juce::StringArray::fromLines (window)[0];
                    return window.isNotEmpty ();
                },
                20000);
            return window;
        }

        juce::Image screenshot (const juce::String& window, const juce::String& name)
        {
            const auto file = artefactFolder ().getChildFile ("library-e2e-" + name + ".png");
            file.deleteFile ();
            runArgs ({"import", "-window", window, file.getFullPathName ()});
            return juce::ImageFileFormat::loadFrom (file);
        }

        /** Clicks the row (0 = top) of the file list in the window. */
        void clickRow (const juce::String& window, int row)
        {
            const int x = listLeft + 100;
            const int y = menuBarHeight () + listTop + AmbiFileBrowserComponent::headerHeight +
                          row * AmbiFileBrowserComponent::rowHeight + AmbiFileBrowserComponent::rowHeight / 2;
            runArgs ({"xdotool", "mousemove", "--window", window, juce::String (x), juce::String (y), "click", "1"});
        }

        /** Takes screenshots until the main area shows the file-not-found face (or not); keeps the last one. */
        bool waitForFace (const juce::String& window, bool missingFace, const juce::String& name)
        {
            return pumpUntil (
                [&]
                {
                    const auto shot = screenshot (window, name);
                    if (!shot.isValid ())
                        return false;
                    return (countPixels (shot, titleStrip (), titleColour) > 20) == missingFace;
                },
                10000);
        }

        juce::File folder, library, configHome, first, second;
        juce::ChildProcess program;
    };
} // namespace

TEST_F (LibraryEndToEnd, ClickingRowsShowsTheToolbarForRecordingsAndTheFileNotFoundFaceForAMissingFile)
{
    const auto window = startProgram ();
    ASSERT_TRUE (window.isNotEmpty ()) << "the window did not appear; the program "
                                       << (program.isRunning ()
                                               ? juce::String ("runs")
                                               : "ended with " + juce::String (program.getExitCode ()));

    const struct
    {
        int row;
        bool missing;
        const char* name;
    } clicks[] = {{1, true, "missing"}, {2, false, "second"}, {1, true, "missing-again"}, {0, false, "first"}};

    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.name);
        clickRow (window, c.row);
        EXPECT_TRUE (waitForFace (window, c.missing, c.name)) << "the main area did not change after a click on row "
                                                              << c.row << " (see library-e2e-" << c.name << ".png)";
        ASSERT_TRUE (program.isRunning ());
    }
    // Selecting rows reads the library; it never rewrites the entries away.
    EXPECT_EQ (AssetLibraryStore::load (library.getChildFile (AssetLibraryStore::fileName)).getNumChildren (), 3);
}
