#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

namespace CLI
{
    class App;
}

/** The option parser of every velorane command. Each command declares its options here (a flag, or an option
    that takes a value, under one or more names) and what to do with its operands (the words that are not
    options); parse() then calls the handlers in the order of the words, so that the first mistake on the line
    is the one reported.

    The words follow one convention, the same for every command:
    - an option's value is the next word whatever it looks like ("--start -5" gives "-5"), or, when the
      command allows it, follows "=" in the same word ("--start=5", "-o=out.wav"; "--mode=" gives "");
    - a word that starts with "-" (other than "-" itself, an operand) and is no option's name is an unknown
      option, and so is a flag given a value ("--force=yes"); short options are neither grouped nor glued to
      their values ("-qj2", "-oout.wav" are unknown options);
    - when the command allows it, "--" ends the options: every later word is an operand;
    - an option given twice takes its later value (each handler runs once per occurrence).

    A handler that refuses a value throws UsageError; parse() throws it too for an unknown option (with the
    text the command's unknownOption gives) and for an option missing its value ("--mode needs a value").
    A handler may throw any other exception to stop the parse (a request for help, say); parse() lets it
    through. Used on one thread (the main thread); not reusable: one parse() per object. */
class CommandLine final
{
public:
    struct UsageError
    {
        juce::String text;
    };

    /** What a shell's completion may offer for an option's value or for an operand: fixed words, or else file
        names. Only read for listDeclarations; parsing never checks it. */
    struct Completion
    {
        juce::StringArray words; // the values, such as "stereo" "binaural"
        juce::String files;      // without words: an extension ("wav", "sofa"), "dir" for folders, "" for any file
    };

    /** Thrown by parse() instead of parsing once listDeclarations was called. */
    struct Listed
    {
    };

    /** The words that a command accepts beyond its options. */
    struct Conventions
    {
        bool valueAfterEquals = true;   // "--name=VALUE" as well as "--name VALUE"
        bool endOfOptionsMarker = true; // "--" ends the options
        /** The usage error's text for an unknown option, given the word as typed. */
        std::function<juce::String (const juce::String& word)> unknownOption;
        /** Called with each operand, in order; may throw UsageError. */
        std::function<void (const juce::String& operand)> operand;
        /** What the operands are, for completion. */
        Completion operands{{}, "wav"};
    };

    /** An option's value as given. */
    struct Value
    {
        juce::String name; // the name as typed, without "=": "-o" or "--output"
        juce::String text; // the value
        bool inSameWord;   // given as "name=text"
    };

    explicit CommandLine (Conventions conventions);
    ~CommandLine ();

    void addFlag (std::initializer_list<const char*> names, std::function<void ()> onFlag);
    void addValue (std::initializer_list<const char*> names, std::function<void (const Value&)> onValue,
                   Completion completion = {});

    /** From now on every parse() writes, instead of parsing, what its command declared, one line per option and
        one for the operands, tab-separated, each starting with command and a tab:
            option NAME flag | option NAME words WORD... | option NAME files KIND | operands files KIND
        (WORDs separated by spaces, KIND as in Completion::files), then throws Listed. The completion and the
        manual pages are generated from these lines at build time, so they follow every option a command
        declares. Main thread, before the command runs. */
    static void listDeclarations (std::ostream& out, const juce::String& command);

    /** Reads words (the command line after the command's name). Throws UsageError (see above). */
    void parse (const juce::StringArray& words);

private:
    /** What the words given as "name=value" need to know of an option. */
    struct Declared
    {
        bool takesValue = false;
        std::function<void (const Value&)> onValue;
        Completion completion;
    };

    void writeDeclarations () const;

    /** The word given as the library saw it: every word that starts with "-" and names no option reaches the
        library as a stand-in, so that the library reads it as an operand (which it keeps in order) and this
        class alone decides what the word means. */
    std::string original (const std::string& seen) const;
    /** Handles the operands and the stand-ins that the library set aside since the last call, in order. */
    void takeSetAside ();
    void takeWord (const juce::String& word);

    const Conventions conventions;
    std::map<juce::String, Declared> declared;
    std::unique_ptr<CLI::App> app;
    std::vector<std::string> standIns; // the original of stand-in i
    size_t setAsideTaken = 0;
    bool optionsEnded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandLine)
};
