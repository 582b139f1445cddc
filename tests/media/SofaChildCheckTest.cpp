// A SOFA file is read in a child process before it is read here: a file that crashes libmysofa or on which it
// never returns stops the child, and the caller gets a refusal instead.
#include "media/SofaFile.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
    using Verdict = SofaFile::CheckResult::Verdict;

    // The accepted and identity cases need this measured head to be present at this path in
    // libmysofa's data folder.
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
    // Sample files from the source tree; each name states what libmysofa does on it (a crash, a
    // hang, a leak).
    const juce::File findings = juce::File (VL_SOURCE_DIR).getChildFile ("fuzz/findings");
    // The real checking command: the test program run with its --check-sofa option. The checked
    // file's path is passed after these arguments.
    const juce::StringArray velorane{VL_VELORANE_EXE, "--check-sofa"};

    // Returning names lets EXPECT_STREQ print readable verdicts on a mismatch; "?" covers any
    // value the switch does not name.
    const char* verdictName (Verdict v)
    {
        switch (v)
        {
            case Verdict::accepted:
                return "accepted";
            case Verdict::refused:
                return "refused";
            case Verdict::crashed:
                return "crashed";
            case Verdict::hung:
                return "hung";
            case Verdict::unchecked:
                return "unchecked";
        }
        return "?";
    }

    /** A shell script as the checking command; the file's path arrives as $0. */
    juce::StringArray shell (const char* script)
    {
        // With sh -c, the first argument after the script becomes $0, which is where the appended
        // file path lands.
        return {"/bin/sh", "-c", script};
    }

    struct TempFolder
    {
        // createTempFile only picks a name that is not in use; the constructor then makes that
        // name a directory.
        juce::File folder = juce::File::createTempFile ("velorane-sofa-check");
        TempFolder () { folder.createDirectory (); }
        ~TempFolder () { folder.deleteRecursively (); }
    };
} // namespace

TEST (SofaChildCheck, TheChildsEndMapsToAVerdictAndAMessageNamingTheFile)
{
    TempFolder temp;
    const auto notes = temp.folder.getChildFile ("notes.sofa");
    ASSERT_TRUE (notes.replaceWithText ("these are notes, not a measured head"));
    juce::String notesRefusal;
    // Loading the text file directly gives the exact refusal text that the child is expected to
    // report for it.
    ASSERT_EQ (SofaFile::loadHrtfSet (notes, notesRefusal), nullptr);

    struct Case
    {
        const char* name;
        juce::StringArray command;
        juce::File file;
        int timeoutMs;
        Verdict verdict;
        juce::String message; // the whole message when `exact`, else a part of it
        bool exact;
    };
    const auto memcpyCrash = findings.getChildFile ("libmysofa-load-data-negative-memcpy.sofa");
    const auto hang = findings.getChildFile ("libmysofa-load-data-hang.sofa");
    const auto leak = findings.getChildFile ("libmysofa-load-data-leak.sofa");
    // The first five cases run the real command. The others use scripts, one for each way a child
    // can end. Exit 0 means accepted, even after 200000 bytes of output. Exit 1 means refused,
    // with the child's trimmed output as the message, or a default message naming the file when it
    // prints nothing. SEGV and ABRT mean crashed. No exit within the timeout means hung, even
    // after the child closes its output. Exit 2, a missing program or an empty command mean
    // unchecked. The 1500 and 300 ms timeouts appear in messages as 1.5 and 0.3 seconds.
    const Case cases[] = {
        // the command line's hidden command on real files
        {"a measured head", velorane, kemar, 20000, Verdict::accepted, "", true},
        {"not a SOFA file", velorane, notes, 20000, Verdict::refused, notesRefusal, true},
        {"refused by libmysofa", velorane, leak, 20000, Verdict::refused,
         "The SOFA file \"libmysofa-load-data-leak.sofa\" is damaged or cannot be read (libmysofa error", false},
        {"libmysofa crashes", velorane, memcpyCrash, 20000, Verdict::crashed,
         "The SOFA file \"libmysofa-load-data-negative-memcpy.sofa\" is damaged: the SOFA reader crashed on it.", true},
        {"libmysofa never returns", velorane, hang, 1500, Verdict::hung,
         "The SOFA file \"libmysofa-load-data-hang.sofa\" is damaged: the SOFA reader did not finish reading it "
         "within 1.5 seconds.",
         true},
        // every way a child can end
        {"exit 0 after much output", shell ("head -c 200000 /dev/zero; exit 0"), kemar, 20000, Verdict::accepted, "",
         true},
        {"exit 1 with a message", shell ("echo '  no head in here  '; exit 1"), kemar, 20000, Verdict::refused,
         "no head in here", true},
        {"exit 1 silently", shell ("exit 1"), notes, 20000, Verdict::refused,
         "The SOFA file \"notes.sofa\" is damaged or cannot be read (libmysofa error", false},
        {"killed by SIGSEGV", shell ("kill -SEGV $$"), notes, 20000, Verdict::crashed, "\"notes.sofa\" is damaged",
         false},
        {"aborted", shell ("kill -ABRT $$"), notes, 20000, Verdict::crashed, "crashed", false},
        {"no answer", shell ("exec sleep 60"), notes, 300, Verdict::hung, "within 0.3 seconds", false},
        {"output closed, still running", shell ("exec >&-; sleep 60"), notes, 300, Verdict::hung, "within 0.3 seconds",
         false},
        {"another exit status", shell ("exit 2"), notes, 20000, Verdict::unchecked,
         "The SOFA file \"notes.sofa\" was not read: it could not be checked first", false},
        {"no such program", {"/nonexistent/velorane-check"}, notes, 20000, Verdict::unchecked, "\"notes.sofa\"", false},
        {"no command", {}, notes, 20000, Verdict::unchecked, "\"notes.sofa\"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own timeout: 300 ms keeps the sleeping cases short, and 20000 ms
        // gives the real reads room to finish.
        const auto result = SofaFile::checkInChildProcess (c.file, c.command, c.timeoutMs);
        EXPECT_STREQ (verdictName (result.verdict), verdictName (c.verdict));
        EXPECT_EQ (result.accepted (), c.verdict == Verdict::accepted);
        if (c.exact)
            EXPECT_EQ (result.message, c.message);
        else
            EXPECT_TRUE (result.message.contains (c.message)) << result.message;
    }
}

TEST (SofaChildCheck, TheFileReachesTheChildWholeWhateverItsName)
{
    // The path is one argument, however it is spelled.
    TempFolder temp;
    // A space, non-ASCII UTF-8, a leading dash that could pass for an option and a single quote
    // that would break shell quoting: each copy must still be accepted.
    for (const char* name : {"my head.sofa", "kopf-\xc3\xa4\xc3\xb6.sofa", "-starts-with-dash.sofa", "quote'd.sofa"})
    {
        SCOPED_TRACE (name);
        const auto copy = temp.folder.getChildFile (juce::CharPointer_UTF8 (name));
        ASSERT_TRUE (kemar.copyFileTo (copy));
        const auto result = SofaFile::checkInChildProcess (copy, velorane);
        EXPECT_TRUE (result.accepted ()) << result.message;
    }
}

TEST (SofaChildCheck, ACheckedLoadReadsHereOnlyWhatTheChildRead)
{
    TempFolder temp;
    // A file the child read gives the same set as reading it here.
    juce::String error;
    const auto direct = SofaFile::loadHrtfSet (kemar, error);
    ASSERT_NE (direct, nullptr) << error;
    const auto checked = SofaFile::loadCheckedHrtfSet (kemar, velorane, error);
    ASSERT_NE (checked, nullptr) << error;
    EXPECT_EQ (checked->facts ().name, direct->facts ().name);
    // Beyond the set's name, the first four left and right filter values at 48 kHz must match
    // between the direct read and the checked read.
    const auto a = direct->filtersForRate (48000.0), b = checked->filtersForRate (48000.0);
    for (size_t c = 0; c < 4; ++c)
    {
        EXPECT_EQ (a->left[c], b->left[c]);
        EXPECT_EQ (a->right[c], b->right[c]);
    }

    struct Case
    {
        const char* name;
        juce::File file;
        juce::StringArray command;
        const char* message;
    };
    // The crash and hang cases use the real command. In the other cases the child's outcome
    // decides, whatever a direct read would give. A missing file is reported with the loader's own
    // message, even though the command given does not exist.
    const Case cases[] = {
        {"crash", findings.getChildFile ("libmysofa-load-data-negative-memcpy.sofa"), velorane, "crashed on it"},
        {"hang", findings.getChildFile ("libmysofa-load-data-hang.sofa"), velorane, "did not finish"},
        // The child's word counts even when reading here would have given a set.
        {"refused by the child", kemar, shell ("echo refused here; exit 1"), "refused here"},
        {"no child", kemar, {"/nonexistent/velorane-check"}, "could not be checked first"},
        // Nothing to check: the loader's own message, without a child.
        {"missing file",
         temp.folder.getChildFile ("gone.sofa"),
         {"/nonexistent/velorane-check"},
         "The file \"gone.sofa\" does not exist."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        error = {};
        // The 2000 ms timeout bounds the hang case.
        EXPECT_EQ (SofaFile::loadCheckedHrtfSet (c.file, c.command, error, 2000), nullptr);
        EXPECT_TRUE (error.contains (c.message)) << error;
    }
}

TEST (SofaChildCheck, AChildReapedElsewhereProvesNothing)
{
    // With SIGCHLD ignored the system reaps children itself: how the child ended is lost, and a lost end must not
    // pass for a clean one.
    struct IgnoredChildSignal
    {
        // Holds the previous SIGCHLD action, which the destructor restores so later tests see
        // normal child handling.
        struct sigaction before
        {
        };
        IgnoredChildSignal ()
        {
            struct sigaction ignore
            {
            };
            ignore.sa_handler = SIG_IGN;
            sigaction (SIGCHLD, &ignore, &before);
        }
        ~IgnoredChildSignal () { sigaction (SIGCHLD, &before, nullptr); }
    } ignored;
    // The child kills itself with SEGV, but with SIGCHLD ignored its end cannot be collected. The
    // result must then not count as accepted, and the message must still name the file.
    const auto result = SofaFile::checkInChildProcess (kemar, shell ("kill -SEGV $$"), 20000);
    EXPECT_FALSE (result.accepted ());
    EXPECT_TRUE (result.message.contains ("MIT_KEMAR_normal_pinna.sofa")) << result.message;
}
