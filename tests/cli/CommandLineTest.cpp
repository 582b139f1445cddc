// The words every command accepts and the first mistake it reports, word for word: options with their values
// as the next word or after "=", "--" and "-", unknown options, missing values, repeated options, and which of
// two mistakes on one line is named.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
    // Gives each test its own folder: createTempFile only picks an unused name in the system's
    // temporary folder, the constructor makes it a directory, and the destructor removes it with
    // everything inside, so nothing stays behind even when a case fails.
    struct TempFolder
    {
        juce::File folder = juce::File::createTempFile ("velorane-command-line");
        TempFolder () { folder.createDirectory (); }
        ~TempFolder () { folder.deleteRecursively (); }
    };

    // Everything one run of the program leaves to check: its exit status and the whole text of
    // both output streams, read back from the files after it ended.
    struct Answer
    {
        int status = -1; // the exit status, or -1 when it did not exit by itself
        juce::String out, err;
    };

    /** The built velorane run in folder with args, standard input empty; its output streams are kept in the
        files outFile and errFile (outside folder, which the command reads). */
    Answer run (const juce::File& folder, const std::vector<std::string>& args, const juce::File& outFile,
                const juce::File& errFile)
    {
        // The program's path is both the file execv starts and argv[0], so the command sees the
        // name it would get from a shell; the case's own words follow unchanged, empty strings and
        // control bytes included.
        std::vector<std::string> words{VL_VELORANE_EXE};
        words.insert (words.end (), args.begin (), args.end ());
        // argv points into the strings owned by words, so words must stay alive and unresized
        // until execv; non-const data() gives the char* that execv takes.
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back (w.data ());
        // execv finds the end of the argument list by this null pointer.
        argv.push_back (nullptr);
        // All three paths become std::string before fork, so the child only has to make plain
        // system calls between fork and execv.
        const auto dir = folder.getFullPathName ().toStdString ();
        const auto out = outFile.getFullPathName ().toStdString ();
        const auto err = errFile.getFullPathName ().toStdString ();

        // In the child, fork returns 0 and that branch ends in execv or _exit; the parent goes
        // straight on to waitpid.
        const pid_t pid = fork ();
        if (pid == 0)
        {
            // Standard input is /dev/null, so a command that reads it meets end of file at once
            // instead of waiting on the test's terminal.
            const int in = open ("/dev/null", O_RDONLY);
            // O_TRUNC empties the files that every case shares, so a case never reads text left
            // over from a longer output before it.
            const int o = open (out.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open (err.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Running in folder makes relative names such as a.wav and missing.wav resolve there,
            // and puts any file the command writes where the last check looks. A failed setup step
            // ends the child with 99, a status no case expects, so the case fails on its status.
            if (chdir (dir.c_str ()) != 0 || in < 0 || o < 0 || e < 0 || dup2 (in, 0) < 0 || dup2 (o, 1) < 0 ||
                dup2 (e, 2) < 0)
                _exit (99);
            // execv returns only when it could not start the program, and 98 tells that apart from
            // 99. _exit leaves without running the parent's exit handlers or flushing the stdio
            // buffers that fork copied.
            execv (argv[0], argv.data ());
            _exit (98);
        }
        int status = 0;
        // Blocks, with no time limit, until this one child ends; the streams are read only
        // afterwards, when the files are complete.
        waitpid (pid, &status, 0);
        // A child stopped by a signal has no exit status, so -1 is returned for it, a value no
        // case expects.
        return {WIFEXITED (status) ? WEXITSTATUS (status) : -1, outFile.loadFileAsString (),
                errFile.loadFileAsString ()};
    }

    // Text before the first newline, without the newline; all of text when there is none, and
    // empty for empty text. A carriage return before the newline stays, which is why the --json
    // cases expect an opening bracket followed by \r.
    juce::String firstLine (const juce::String& text)
    {
        return text.upToFirstOccurrenceOf ("\n", false, false);
    }
} // namespace

// Runs the program once for each row of the table and checks the exit status and the first line of
// each stream. Some rows come in pairs that swap two mistakes: export --bogus --jobs x names
// --bogus, while export --jobs x --bogus names --jobs, so the first bad word on the line is the
// one reported. The work folder never holds a.wav or missing.wav, so a row that gets past its
// words ends in a file error with status 1.
TEST (CommandLine, EveryCommandReadsItsWordsAsDocumented)
{
    // One row: the words after the program's path, the exit status, and the first lines expected
    // on standard output and standard error; an empty string means that stream's first line is
    // empty.
    struct Case
    {
        std::vector<std::string> args;
        // In the table, 0 goes with help, 1 with a file that cannot be read, and 2 with a mistake
        // in the words.
        int status;
        const char* out; // the first line of standard output
        const char* err; // the first line of standard error
    };
    // A word after -- is a file even when it looks like an option, so -- --help reports a missing
    // file named --help. An option that needs a value takes the next word whatever it is: --output
    // --force leaves missing.wav as the file, and --start -o=1 complains about '-o=1'. A repeated
    // option is checked each time and its last value counts: --mode quad --mode stereo fails on
    // quad, and --mode binaural --mode stereo with --hrtf fails because stereo is the mode. play
    // rejects the --name=value form that export and convert accept.
    const Case cases[] = {
        {{"export", "--bogus", "--jobs", "x", "a.wav"}, 2, "", "velorane export: unknown option --bogus"},
        {{"export", "--jobs", "x", "--bogus", "a.wav"},
         2,
         "",
         "velorane export: --jobs needs a whole number of 1 or more, not 'x'"},
        {{"export", "--bogus", "--help"}, 2, "", "velorane export: unknown option --bogus"},
        {{"export", "--help", "--bogus"},
         0,
         "usage: velorane export --mode stereo|binaural|surround|customlr [OPTIONS] FILE...",
         ""},
        {{"export", "--mode", "stereo", "--", "--help"}, 1, "", "velorane export: --help: no such file"},
        {{"export", "--mode=stereo", "-o=out.wav", "missing.wav"}, 1, "", "velorane export: missing.wav: no such file"},
        {{"export", "--mode=", "a.wav"},
         2,
         "",
         "velorane export: --mode must be stereo, binaural, surround or customlr, not ''"},
        {{"export", "--mode", "stereo", "--output=", "missing.wav"},
         1,
         "",
         "velorane export: missing.wav: no such file"},
        {{"export", "--mode", "stereo", "-o", "", "a.wav"}, 2, "", "velorane export: -o needs a value"},
        {{"export", "--mode", "stereo", "--out-dir"}, 2, "", "velorane export: --out-dir needs a value"},
        {{"export", "--mode", "stereo", "-qj2", "a.wav"}, 2, "", "velorane export: unknown option -qj2"},
        {{"export", "--mode", "stereo", "-ofile.wav", "a.wav"}, 2, "", "velorane export: unknown option -ofile.wav"},
        {{"export", "--mode", "stereo", "--force=yes", "a.wav"}, 2, "", "velorane export: unknown option --force=yes"},
        {{"export", "--mode", "stereo", "-j=0", "a.wav"},
         2,
         "",
         "velorane export: --jobs needs a whole number of 1 or more, not '0'"},
        {{"export", "--mode", "stereo", "--start", "-5", "a.wav"},
         2,
         "",
         "velorane export: --start needs seconds from 0 to 1000000000, not '-5'"},
        {{"export", "--mode", "surround", "--mode", "stereo", "-"}, 1, "", "velorane export: -: no such file"},
        {{"export", "--mode", "stereo", "a.wav", "--unknown=1"}, 2, "", "velorane export: unknown option --unknown=1"},
        {{"export", "--mode", "quad", "--mode", "stereo", "a.wav"},
         2,
         "",
         "velorane export: --mode must be stereo, binaural, surround or customlr, not 'quad'"},
        {{"export", "--mode", "stereo", "--correction=maybe", "a.wav"},
         2,
         "",
         "velorane export: --correction must be on or off, not 'maybe'"},
        {{"export", "--mode", "stereo", ""}, 1, "", "velorane export: : is a folder"},
        {{"export", "--mode", "binaural", "--hrtf=", "a.wav"}, 2, "", "velorane export: --hrtf needs a SOFA file"},
        {{"export", "-h", "--mode"},
         0,
         "usage: velorane export --mode stereo|binaural|surround|customlr [OPTIONS] FILE...",
         ""},
        {{"export", "--mode", "stereo", "missing.wav", "--", "-x"},
         1,
         "",
         "velorane export: missing.wav: no such file"},
        {{"export", "--mode"}, 2, "", "velorane export: --mode needs a value"},
        {{"export", "--mode", "stereo", "--jobs"}, 2, "", "velorane export: --jobs needs a value"},
        {{"export", "--mode", "stereo", "-j"}, 2, "", "velorane export: -j needs a value"},
        {{"export", "--mode", "stereo", "--end", "-q", "a.wav"},
         2,
         "",
         "velorane export: --end needs seconds from 0 to 1000000000, not '-q'"},
        {{"export", "-q", "--quiet", "--force", "--mode", "customlr", "--mics", "1,2,3,4", "--rotate", "1,2,3",
          "--jobs", "2", "missing.wav"},
         1,
         "",
         "velorane export: missing.wav: no such file"},
        {{"export", "--mode", "binaural", "--mode", "stereo", "--hrtf", "h.sofa", "a.wav"},
         2,
         "",
         "velorane export: --hrtf is for --mode binaural only: the other modes use no head-related filters"},
        {{"export", "--jobs", "2", "--jobs", "0", "a.wav"},
         2,
         "",
         "velorane export: --jobs needs a whole number of 1 or more, not '0'"},
        {{"export", "--bogus", "--mode=quad"}, 2, "", "velorane export: unknown option --bogus"},
        {{"export", "--mode=quad", "--bogus"},
         2,
         "",
         "velorane export: --mode must be stereo, binaural, surround or customlr, not 'quad'"},
        {{"export", "--mode", "stereo", "--start", "-o=1", "a.wav"},
         2,
         "",
         "velorane export: --start needs seconds from 0 to 1000000000, not '-o=1'"},
        {{"export", "--mode", "stereo", "--output", "--force", "missing.wav"},
         1,
         "",
         "velorane export: missing.wav: no such file"},
        {{"convert", "--to=fuma", "--mic-position=sideways", "a.wav"},
         2,
         "",
         "velorane convert: --mic-position must be upright, upside-down, endfire or endfire-invert, not 'sideways'"},
        {{"convert", "--to", "fuma", "--correction"}, 2, "", "velorane convert: --correction needs a value"},
        {{"convert", "--to", "fuma", "---", "a.wav"}, 2, "", "velorane convert: unknown option ---"},
        {{"convert", "--to", "fuma", "-Q", "a.wav"}, 2, "", "velorane convert: unknown option -Q"},
        {{"convert", "--to", "fuma", "--out-dir", "x", "-o", "y", "a.wav"},
         2,
         "",
         "velorane convert: -o and --out-dir cannot be used together"},
        {{"play", "--mode=stereo", "a.wav"}, 2, "", "velorane play: unknown option '--mode=stereo'"},
        {{"play", "--", "a.wav"}, 2, "", "velorane play: unknown option '--'"},
        {{"play", "a.wav", "b.wav", "--mode", "x"}, 2, "", "velorane play: play takes one FILE"},
        {{"play", "--mode", "x", "a.wav", "b.wav"},
         2,
         "",
         "velorane play: --mode must be stereo, binaural, surround or customlr"},
        {{"play", "--bogus", "--help"}, 0, "usage: velorane play [OPTIONS] FILE", ""},
        {{"play", "--loops"}, 2, "", "velorane play: --loops needs a value"},
        {{"play", "--start", "-1", "a.wav"}, 2, "", "velorane play: --start and --end cannot be negative"},
        {{"play", "--rotate", "1,2", "a.wav"}, 2, "", "velorane play: --rotate needs 3 comma-separated numbers"},
        {{"play", "--list-devices", "--bogus"}, 2, "", "velorane play: unknown option '--bogus'"},
        {{"play", "-qx", "a.wav"}, 2, "", "velorane play: unknown option '-qx'"},
        {{"play", "--correction", "maybe", "a.wav"}, 2, "", "velorane play: --correction must be on or off"},
        {{"play", "--loops", "2", "--duration", "1", "a.wav"},
         2,
         "",
         "velorane play: --loops and --duration cannot be combined"},
        {{"play", "--mode", "surround", "--mode", "stereo", "missing.wav"},
         1,
         "",
         "velorane play: cannot play 'missing.wav': no such file"},
        {{"play", "-"}, 1, "", "velorane play: cannot play '-': no such file"},
        {{"play", "--mode", "binaural", "--mode", "stereo", "--hrtf", "h.sofa", "a.wav"},
         2,
         "",
         "velorane play: --hrtf is for --mode binaural only: the other modes use no head-related filters"},
        {{"play", "--device", "--mode", "missing.wav"},
         1,
         "",
         "velorane play: cannot play 'missing.wav': no such file"},
        {{"play", "--start", "=5", "a.wav"}, 2, "", "velorane play: --start needs a number, got '=5'"},
        {{"play"}, 2, "", "velorane play: no FILE given"},
        {{"info", "--json=1", "a.wav"}, 2, "", "velorane info: unknown option '--json=1'"},
        {{"info", "--", "--json"}, 1, "", "velorane info: --json: File does not exist"},
        {{"info", "--bogus", "--help"}, 2, "", "velorane info: unknown option '--bogus'"},
        {{"info", "-h", "--bogus"}, 0, "usage: velorane info [--json] FILE...", ""},
        {{"info"}, 2, "", "velorane info: no FILE given"},
        {{"info", "--json", "-"}, 1, "[\r", "velorane info: -: File does not exist"},
        {{"info", "-x"}, 2, "", "velorane info: unknown option '-x'"},
        {{"export", "--mode", "'stereo'", "a.wav"},
         2,
         "",
         "velorane export: --mode must be stereo, binaural, surround or customlr, not ''stereo''"},
        {{"export", "--mode", "stereo", "-o", "--", "missing.wav"},
         1,
         "",
         "velorane export: missing.wav: no such file"},
        {{"play", "--device", "--", "missing.wav"}, 1, "", "velorane play: cannot play 'missing.wav': no such file"},
        {{"export", "--mode", "stereo ", "a.wav"},
         2,
         "",
         "velorane export: --mode must be stereo, binaural, surround or customlr, not 'stereo '"},
        {{"export", "--rotate", "1, 2,3", "--mode", "stereo", "missing.wav"},
         1,
         "",
         "velorane export: missing.wav: no such file"},
        {{"export", "--mode", "stereo",
          "\x01"
          "x",
          "\x01"
          "0"},
         1,
         "",
         "velorane export: \x01"
         "x: no such file"},
        {{"export", "--mode", "stereo", "--rotate", "\"1,2,3\"", "a.wav"},
         2,
         "",
         "velorane export: --rotate needs three angles in degrees, H,V,R; not '\"1,2,3\"'"},
        {{"info", "--json", "--json", "-", "--", "-h"}, 1, "[\r", "velorane info: -: File does not exist"},
        {{"convert", "-j", "3", "--to", "ambix", "-o=", "--out-dir=", "missing.wav"},
         1,
         "",
         "velorane convert: missing.wav: no such file"},
        {{"export", "--mode", "stereo", "--jobs=", "a.wav"},
         2,
         "",
         "velorane export: --jobs needs a whole number of 1 or more, not ''"},
        {{"export", "--Mode", "stereo"}, 2, "", "velorane export: unknown option --Mode"},
        {{"play", "--MODE", "stereo"}, 2, "", "velorane play: unknown option '--MODE'"},
        {{"export", "--mode", "stereo", "-", "--", "-"}, 1, "", "velorane export: -: no such file"},
        // --assume: the same choices, words and mistakes on every command.
        {{"info", "--assume", "quad", "a.wav"},
         2,
         "",
         "velorane info: --assume must be fuma, ambix, ambix-n3d or a-format:POSITION (upright, upside-down, endfire "
         "or endfire-invert), not 'quad'"},
        {{"export", "--mode", "stereo", "--assume=a-format:sideways", "a.wav"},
         2,
         "",
         "velorane export: --assume must be fuma, ambix, ambix-n3d or a-format:POSITION (upright, upside-down, "
         "endfire "
         "or endfire-invert), not 'a-format:sideways'"},
        {{"convert", "--to", "fuma", "--assume", "a-format"},
         2,
         "",
         "velorane convert: --assume must be fuma, ambix, ambix-n3d or a-format:POSITION (upright, upside-down, "
         "endfire or endfire-invert), not 'a-format'"},
        {{"play", "--assume", "AmbiX", "a.wav"},
         2,
         "",
         "velorane play: --assume must be fuma, ambix, ambix-n3d or a-format:POSITION (upright, upside-down, endfire "
         "or endfire-invert), not 'AmbiX'"},
        {{"play", "--assume=fuma", "a.wav"}, 2, "", "velorane play: unknown option '--assume=fuma'"},
        {{"convert", "--to", "fuma", "--assume"}, 2, "", "velorane convert: --assume needs a value"},
        {{"export", "--mode", "stereo", "--assume", "", "a.wav"},
         2,
         "",
         "velorane export: --assume must be fuma, ambix, ambix-n3d or a-format:POSITION (upright, upside-down, "
         "endfire or endfire-invert), not ''"},
        {{"export", "--mode", "stereo", "--assume", "ambix-n3d", "--assume", "a-format:endfire-invert", "missing.wav"},
         1,
         "",
         "velorane export: missing.wav: no such file"},
        {{"info", "--assume", "a-format:upside-down", "--json", "--assume", "x", "a.wav"},
         2,
         "",
         "velorane info: --assume must be fuma, ambix, ambix-n3d or a-format:POSITION (upright, upside-down, "
         "endfire "
         "or endfire-invert), not 'x'"},
    };

    // work is where every run starts, and streams holds the shared output files, kept apart so
    // that the check after the loop counts only what the command itself wrote.
    TempFolder work, streams;
    const auto outFile = streams.folder.getChildFile ("out"), errFile = streams.folder.getChildFile ("err");
    for (const auto& c : cases)
    {
        // Each word is shown in brackets in the failure trace, so empty words and trailing spaces,
        // as in 'stereo ', stay visible.
        juce::StringArray words;
        for (const auto& a : c.args)
            words.add ("[" + juce::String (a) + "]");
        SCOPED_TRACE (words.joinIntoString (" "));
        const auto answer = run (work.folder, c.args, outFile, errFile);
        // On a wrong status, all of standard error is printed, not just its first line.
        EXPECT_EQ (answer.status, c.status) << answer.err;
        EXPECT_EQ (firstLine (answer.out), juce::String (c.out));
        EXPECT_EQ (firstLine (answer.err), juce::String (c.err));
    }
    // Checked once, after every row: even rows that name an output, such as -o=out.wav, stop
    // before writing, so the work folder must still be empty.
    EXPECT_EQ (work.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing written";
}
