/*
 * Connects --assume to a FormatAssumption. The parser's handler turns the typed word into a
 * choice. apply hands that choice to a VLFile and turns a refusal from the file into a one-line
 * warning.
 */
#include "cli/AssumeOption.h"

#include "media/VLFile.h"

namespace
{
    // The completion words are each entry of FormatAssumption::all's table in its toWord form, so
    // the shell offers what that table holds.
    CommandLine::Completion choiceWords ()
    {
        CommandLine::Completion completion;
        int count = 0;
        const auto* choices = FormatAssumption::all (count);
        for (int i = 0; i < count; ++i)
            completion.words.add (choices[i].toWord ());
        return completion;
    }
} // namespace

void AssumeOption::add (CommandLine& commandLine, FormatAssumption& assumption)
{
    commandLine.addValue (
        {"--assume"},
        [&assumption] (const CommandLine::Value& v)
        {
            const auto choice = FormatAssumption::fromWord (v.text);
            // A word that names no choice stops the parse with a usage error, and assumption keeps
            // whatever it held before.
            if (!choice.has_value ())
                throw CommandLine::UsageError{"--assume must be fuma, ambix, ambix-n3d or a-format:POSITION (upright, "
                                              "upside-down, endfire or endfire-invert), not '" +
                                              v.text + "'"};
            assumption = *choice;
        },
        choiceWords ());
}

juce::String AssumeOption::apply (VLFile& file, const FormatAssumption& assumption)
{
    const auto why = file.assume (assumption);
    // An empty reason from assume gives no warning; otherwise the line names the choice in its
    // toWord form, then the file's reason.
    return why.isEmpty () ? juce::String () : "--assume " + assumption.toWord () + " ignored: " + why;
}
