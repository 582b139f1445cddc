#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <ostream>

namespace
{
    /** Marks a stand-in: no word starting with it reaches the library unchanged. */
    constexpr char standInMark = '\x01';

    /** Set by listDeclarations. */
    std::ostream* listing = nullptr;
    juce::String listedCommand;
} // namespace

CommandLine::CommandLine (Conventions c) : conventions (std::move (c)), app (std::make_unique<CLI::App> ())
{
    // With no name given, the library's own help flag is removed, leaving -h and --help to the
    // commands' handlers.
    app->set_help_flag ();
    // Operands and stand-ins are set aside in order; takeSetAside reads them.
    app->allow_extras ();
}

CommandLine::~CommandLine () = default;

void CommandLine::addFlag (std::initializer_list<const char*> names, std::function<void ()> onFlag)
{
    for (const auto* name : names)
    {
        declared[name] = {false, {}};
        // trigger_on_parse runs the callback as soon as the word is met rather than after the
        // whole parse; takeSetAside first handles any operands that came before it, which keeps
        // every handler in word order.
        app->add_flag_callback (name,
                                [this, handler = onFlag]
                                {
                                    takeSetAside ();
                                    handler ();
                                })
            ->trigger_on_parse ();
    }
}

void CommandLine::addValue (std::initializer_list<const char*> names, std::function<void (const Value&)> onValue,
                            Completion completion)
{
    for (const auto* name : names)
    {
        declared[name] = {true, onValue, completion};
        app->add_option_function<std::string> (
               name,
               [this, handler = onValue, typed = juce::String (name)] (const std::string& text)
               {
                   takeSetAside ();
                   handler ({typed, juce::String::fromUTF8 (original (text).c_str ()), false});
               })
            ->trigger_on_parse ();
    }
}

std::string CommandLine::original (const std::string& seen) const
{
    if (seen.empty () || seen[0] != standInMark)
        return seen;
    return standIns[(size_t)std::stoul (seen.substr (1))];
}

void CommandLine::takeWord (const juce::String& word)
{
    if (optionsEnded)
    {
        conventions.operand (word);
        return;
    }
    if (conventions.endOfOptionsMarker && word == "--")
    {
        optionsEnded = true;
        return;
    }
    // "name=value" is only taken for a declared option that takes a value; a flag given "=yes"
    // falls through to the unknown-option error below.
    if (conventions.valueAfterEquals && word.startsWith ("-") && word.contains ("="))
    {
        const auto name = word.upToFirstOccurrenceOf ("=", false, false);
        const auto found = declared.find (name);
        if (found != declared.end () && found->second.takesValue)
        {
            found->second.onValue ({name, word.fromFirstOccurrenceOf ("=", false, false), true});
            return;
        }
    }
    if (word.startsWith ("-") && word != "-")
        throw UsageError{conventions.unknownOption (word)};
    conventions.operand (word);
}

void CommandLine::takeSetAside ()
{
    // remaining(false) lists every word set aside so far; setAsideTaken counts those already
    // handled, so each call handles only the new ones.
    const auto setAside = app->remaining (false);
    while (setAsideTaken < setAside.size ())
        takeWord (juce::String::fromUTF8 (original (setAside[setAsideTaken++]).c_str ()));
}

void CommandLine::listDeclarations (std::ostream& out, const juce::String& command)
{
    listing = &out;
    listedCommand = command;
}

void CommandLine::writeDeclarations () const
{
    auto& out = *listing;
    const auto kind = [] (const Completion& c)
    { return c.words.isEmpty () ? "files\t" + c.files : "words\t" + c.words.joinIntoString (" "); };
    for (const auto& [name, option] : declared)
        out << listedCommand << "\toption\t" << name << "\t"
            << (option.takesValue ? kind (option.completion) : juce::String ("flag")) << "\n";
    out << listedCommand << "\toperands\t" << kind (conventions.operands) << "\n";
}

void CommandLine::parse (const juce::StringArray& words)
{
    if (listing != nullptr)
    {
        writeDeclarations ();
        throw Listed{};
    }

    // The library reads the words from the back of the list.
    std::vector<std::string> reversed;
    for (int i = words.size (); --i >= 0;)
    {
        auto word = words[i].toStdString ();
        const bool optionLike =
            !word.empty () && word[0] == '-' && word != "--" && declared.find (words[i]) == declared.end ();
        if (optionLike || (!word.empty () && word[0] == standInMark))
        {
            standIns.push_back (word);
            word = standInMark + std::to_string (standIns.size () - 1);
        }
        reversed.push_back (std::move (word));
    }

    try
    {
        app->parse (reversed);
    }
    catch (const CLI::ArgumentMismatch&)
    {
        // Only the last word can lack its value; anything before it comes first.
        takeSetAside ();
        throw UsageError{words[words.size () - 1] + " needs a value"};
    }
    catch (const CLI::Error& e)
    {
        takeSetAside ();
        // Set-aside words before the error are handled first, so an earlier operand's own
        // UsageError is the one thrown.
        throw UsageError{e.what ()};
    }
    takeSetAside ();
}
