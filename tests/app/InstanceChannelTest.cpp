// One program per user and X display: which display names are one display, and the real program started on two
// displays (the test display and a second Xvfb of the test's own), where a start on the second display gets a
// window there instead of handing its file to the program on the first.
#include "app/InstanceChannel.h"
#include "library/AssetLibraryStore.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "tests/support/ProgramDriver.h"

#include <gtest/gtest.h>

using namespace ProgramDriver;

TEST (InstanceChannel, DisplayNamesOfOneDisplayShareTheChannelAndOthersDoNot)
{
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {":0", ":0.0", true},           // a screen of the display
        {":0", ":0.1", true},           // another screen, same display
        {":0", "unix:0", true},         // the local display spelt out
        {":0", ":1", false},            // a second login, or a parallel test run
        {":1", ":10", false},           // no prefix confusion
        {":10", "localhost:10", false}, // a remote session through ssh is another display than the local :10
        {"localhost:10.0", "localhost:10", true},
        {"hostA:0", "hostB:0", false},
        {"/tmp/launch-x/org.x:0", "/tmp/launch-y/org.x:0", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " / " + c.b);
        const auto a = InstanceChannel::displayKey (c.a), b = InstanceChannel::displayKey (c.b);
        EXPECT_TRUE (a.isNotEmpty () && b.isNotEmpty ());
        EXPECT_EQ (a == b, c.same) << a << " / " << b;
        // A file name in one folder: no separators, nothing a shell or a path would take for something else.
        for (const auto& key : {a, b})
            EXPECT_TRUE (key.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-")) << key;
    }
    for (const char* notADisplay : {"", "0", ":", ":x", "host:"})
        EXPECT_EQ (InstanceChannel::displayKey (notADisplay), "") << notADisplay;

    // Without a display there is no channel at all: no program could answer on it.
    const ScopedEnvironment noDisplay ("DISPLAY", "");
    EXPECT_EQ (InstanceChannel::socketFile (), juce::File ());
}

namespace
{
    /** Polls the condition every 20 ms until it holds or the time is up; returns it. */
    bool waitUntil (const std::function<bool ()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
        while (!condition ())
        {
            if (juce::Time::getMillisecondCounter () > end)
                return false;
            juce::Thread::sleep (20);
        }
        return true;
    }

    /** A second X display of the test's own (Xvfb picks a free number and tells it), stopped by the destructor. */
    class SecondDisplay final
    {
    public:
        explicit SecondDisplay (const juce::File& folder) : numberFile (folder.getChildFile ("display-number"))
        {
            // exec: the child process is Xvfb itself, so that stopping the child stops the server.
            server.start (juce::StringArray{"sh", "-c",
                                            "exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>\"$0\"",
                                            numberFile.getFullPathName ()},
                          0);
            if (waitUntil ([this] { return numberFile.loadFileAsString ().trim ().isNotEmpty (); }, 10000))
                name = ":" + numberFile.loadFileAsString ().trim ();
        }
        ~SecondDisplay () { server.kill (); }

        juce::String name; // empty when the server did not come up
    private:
        juce::File numberFile;
        juce::ChildProcess server;
    };

    /** Visible main windows of the program on the display. */
    juce::StringArray mainWindowsOn (const juce::String& display)
    {
        const ScopedEnvironment on ("DISPLAY", display);
        return windowsNamed ("^Trevant Velorane$");
    }

    /** A settings folder whose library (in folder/library) holds no entries yet; returns the library file. */
    juce::File prepareSettings (const juce::File& configHome, const juce::File& libraryFolder)
    {
        libraryFolder.createDirectory ();
        ProgramDriver::writeSettings (configHome, {{"libraryPath", libraryFolder.getFullPathName ()}});
        const auto library = libraryFolder.getChildFile (AssetLibraryStore::fileName);
        AssetLibraryStore::save (AssetLibraryStore::makeEmptyLibrary (), library);
        return library;
    }

    juce::StringArray storedPaths (const juce::File& library)
    {
        juce::StringArray paths;
        for (const auto& e : AssetLibraryStore::load (library))
            paths.add (e["path"].toString ());
        return paths;
    }

    juce::File recording (const juce::File& file)
    {
        juce::StringPairArray metadata;
        metadata.set (juce::WavAudioFormat::bwavCodingHistory, "Rec Mode=FuMa;");
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat ().createWriterFor (new juce::FileOutputStream (file), 48000.0, 4, 24, metadata, 0));
        juce::AudioBuffer<float> silence (4, 4800);
        silence.clear ();
        writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples ());
        return file;
    }
} // namespace

TEST (InstanceChannel, AStartOnAnotherDisplayOpensItsOwnWindowThereAndOneOnTheSameDisplayHandsOver)
{
    const auto testDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    if (testDisplay.isEmpty ())
        GTEST_SKIP () << "no display";
    const auto folder = juce::File::createTempFile ("instance-channel");
    ASSERT_TRUE (folder.getChildFile ("run").createDirectory ());
    // The same user's starts meet in one runtime folder: a folder of this test's own.
    const ScopedEnvironment runtime ("XDG_RUNTIME_DIR", folder.getChildFile ("run").getFullPathName ());
    SecondDisplay second (folder);
    ASSERT_TRUE (second.name.isNotEmpty ()) << "the second Xvfb did not start";

    const auto firstLibrary = prepareSettings (folder.getChildFile ("config1"), folder.getChildFile ("library1"));
    const auto secondLibrary = prepareSettings (folder.getChildFile ("config2"), folder.getChildFile ("library2"));
    const auto take1 = recording (folder.getChildFile ("take1.wav"));
    const auto take2 = recording (folder.getChildFile ("take2.wav"));
    const auto take3 = recording (folder.getChildFile ("take3.wav"));

    juce::ChildProcess first, other;
    {
        const ScopedEnvironment config ("XDG_CONFIG_HOME", folder.getChildFile ("config1").getFullPathName ());
        ASSERT_TRUE (first.start (juce::StringArray{VL_PROGRAM, take1.getFullPathName ()}, 0));
    }
    ASSERT_TRUE (waitUntil ([&] { return mainWindowsOn (testDisplay).size () == 1; }, 20000)) << "no first window";
    ASSERT_TRUE (waitUntil ([&] { return storedPaths (firstLibrary).size () == 1; }, 10000));

    // A start on the second display: a program and a window of its own there; the first gets nothing.
    {
        const ScopedEnvironment config ("XDG_CONFIG_HOME", folder.getChildFile ("config2").getFullPathName ());
        const ScopedEnvironment display ("DISPLAY", second.name);
        ASSERT_TRUE (other.start (juce::StringArray{VL_PROGRAM, take2.getFullPathName ()}, 0));
    }
    EXPECT_TRUE (waitUntil ([&] { return mainWindowsOn (second.name).size () == 1; }, 20000))
        << "no window on the second display; the start "
        << (other.isRunning () ? juce::String ("runs") : "ended with " + juce::String (other.getExitCode ()));
    EXPECT_TRUE (
        waitUntil ([&] { return storedPaths (secondLibrary) == juce::StringArray (take2.getFullPathName ()); }, 10000));
    EXPECT_EQ (storedPaths (firstLibrary), juce::StringArray (take1.getFullPathName ()));
    EXPECT_EQ (mainWindowsOn (testDisplay).size (), 1);

    // A start on another screen of the second display hands over to the program there, and ends.
    {
        const ScopedEnvironment display ("DISPLAY", second.name + ".0");
        juce::ChildProcess third;
        ASSERT_TRUE (third.start (juce::StringArray{VL_PROGRAM, take3.getFullPathName ()}, 0));
        EXPECT_TRUE (third.waitForProcessToFinish (10000)) << "the start on the same display did not hand over";
        EXPECT_EQ (third.getExitCode (), 0u);
    }
    EXPECT_TRUE (waitUntil ([&] { return storedPaths (secondLibrary).size () == 2; }, 10000));
    EXPECT_EQ (storedPaths (firstLibrary), juce::StringArray (take1.getFullPathName ()));
    EXPECT_EQ (mainWindowsOn (second.name).size (), 1);

    EXPECT_TRUE (first.isRunning ());
    EXPECT_TRUE (other.isRunning ());
    first.kill ();
    other.kill ();
    folder.deleteRecursively ();
}
