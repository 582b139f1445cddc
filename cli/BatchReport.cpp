#include "cli/BatchReport.h"

namespace
{
    const char* statusName (BatchReport::Status status)
    {
        switch (status)
        {
            case BatchReport::Status::written:
                return "written";
            case BatchReport::Status::failed:
                return "failed";
            case BatchReport::Status::interrupted:
                return "interrupted";
            case BatchReport::Status::notStarted:
                return "not started";
        }
        return "failed";
    }
} // namespace

juce::String BatchReport::line (const juce::String& source, const juce::String& output, Status status,
                                const juce::String& error, double seconds)
{
    auto* object = new juce::DynamicObject ();
    const juce::var report (object);
    object->setProperty ("source", source);
    object->setProperty ("output", output);
    object->setProperty ("status", statusName (status));
    object->setProperty ("error", error.isEmpty () ? juce::var () : juce::var (error));
    // juce::JSON writes a double with 17 significant digits (0.088 as 0.08799999999999999): the time goes in as
    // a number with three decimals, milliseconds being plenty for a scheduler's accounting.
    const auto text = juce::JSON::toString (report, true);
    return withStandardEscapes (text.dropLastCharacters (1)) +
           ", \"seconds\": " + juce::String (juce::jmax (0.0, seconds), 3) + "}";
}

juce::String BatchReport::withStandardEscapes (const juce::String& json)
{
    // Every backslash juce::JSON writes starts a two-character escape ("\\" included), so a scan pair by pair
    // finds exactly the escapes it wrote.
    juce::String result;
    result.preallocateBytes (json.getNumBytesAsUTF8 () + 8);
    for (auto p = json.getCharPointer (); !p.isEmpty ();)
    {
        const auto c = p.getAndAdvance ();
        if (c != '\\' || p.isEmpty ())
        {
            result += juce::String::charToString (c);
            continue;
        }
        const auto escaped = p.getAndAdvance ();
        if (escaped == 'a')
            result += "\\u0007";
        else
            result << "\\" << juce::String::charToString (escaped);
    }
    return result;
}
