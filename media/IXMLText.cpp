/*
 * Implements the iXML helpers by plain substring search. findOpening locates the n-th opening tag,
 * and each function then takes the first closing tag after the value's start. Edits rebuild the
 * string with replaceSection. When the closing tag is missing, the functions still report whether
 * the opening tag was found but change nothing.
 */
#include "media/IXMLText.h"

namespace
{
    juce::String openTag (const juce::String& tag)
    {
        return "<" + tag + ">";
    }
    juce::String closeTag (const juce::String& tag)
    {
        return "</" + tag + ">";
    }

    /** Character index of the n-th "<tag>", or -1. */
    int findOpening (const juce::String& xml, const juce::String& tag, int n)
    {
        if (n < 0)
            return -1;

        const auto open = openTag (tag);
        int hit = -1;

        for (int i = 0; i <= n; ++i)
        {
            // Each search starts one character past the previous hit, so for n = 2 the loop runs
            // three times and returns the third "<tag>".
            hit = xml.indexOf (hit + 1, open);

            if (hit < 0)
                return -1;
        }

        return hit;
    }
} // namespace

juce::String getIXMLTagValue (const juce::String& xml, const juce::String& tag, int n)
{
    const auto hit = findOpening (xml, tag, n);

    if (hit < 0)
        return {};

    // The +2 skips the '<' and '>': for "NAME" found at index 10, the value starts at 16.
    const auto valueStart = hit + tag.length () + 2;
    const auto close = xml.indexOf (valueStart, closeTag (tag));

    if (close < 0)
        return {};

    return xml.substring (valueStart, close);
}

bool setIXMLTagValue (juce::String& xml, const juce::String& tag, const juce::String& value, int n)
{
    const auto hit = findOpening (xml, tag, n);

    if (hit < 0)
        return false;

    const auto valueStart = hit + tag.length () + 2;
    const auto close = xml.indexOf (valueStart, closeTag (tag));

    if (close >= 0)
        xml = xml.replaceSection (valueStart, close - valueStart, value);

    return true;
}

bool insertAfterLastIXMLElement (juce::String& xml, const juce::String& tag, const juce::String& text)
{
    const auto hit = xml.lastIndexOf (openTag (tag));

    if (hit < 0)
        return false;

    const auto close = xml.indexOf (hit + tag.length () + 2, closeTag (tag));

    if (close >= 0)
        xml = xml.replaceSection (close + tag.length () + 3, 0, text);

    return true;
}

bool removeIXMLElement (juce::String& xml, const juce::String& tag, int n)
{
    auto start = findOpening (xml, tag, n);

    if (start < 0)
        return false;

    // Walks back over the tabs indenting the opening tag so they go with it, but never below index
    // 1.
    while (start >= 2 && xml[start - 1] == '\t')
        --start;

    const auto close = xml.indexOf (start, closeTag (tag));

    if (close < 0)
        return true;

    auto end = close + tag.length () + 3;

    // At most two line-break characters are taken, enough for one CRLF, so the following line
    // stays intact.
    for (int i = 0; i < 2 && (xml[end] == '\n' || xml[end] == '\r'); ++i)
        ++end;

    xml = xml.replaceSection (start, end - start, {});
    return true;
}
