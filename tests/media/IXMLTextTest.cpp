/*
 * Tests plain-text helpers that read, replace, insert after and remove the nth occurrence of a
 * named element in iXML text without parsing it as XML. Occurrences are counted by opening tag in
 * text order with an exact, case-sensitive name, and a value runs from the end of its opening tag
 * to the next closing tag of that name. An index past the last occurrence makes the editing
 * helpers return false and leave the text as it was. A found opening tag with no closing tag makes
 * them report true yet still leave the text unchanged.
 */
#include "media/IXMLText.h"

#include <gtest/gtest.h>

namespace
{
    const juce::String twoTracks = "<TRACK_LIST>\n\t\t<TRACK><CHANNEL_INDEX>3</CHANNEL_INDEX></TRACK>\n"
                                   "\t\t<TRACK><CHANNEL_INDEX>4</CHANNEL_INDEX></TRACK>\n</TRACK_LIST>";
}

TEST (IXMLText, GetsTheNthValue)
{
    EXPECT_EQ (getIXMLTagValue (twoTracks, "CHANNEL_INDEX", 0), "3");
    EXPECT_EQ (getIXMLTagValue (twoTracks, "CHANNEL_INDEX", 1), "4");
    // Index 2 is past the two elements, so the result is empty, just as for an unclosed, empty or
    // missing element below; the value alone cannot tell these cases apart.
    EXPECT_EQ (getIXMLTagValue (twoTracks, "CHANNEL_INDEX", 2), "");
    EXPECT_EQ (getIXMLTagValue (twoTracks, "channel_index", 0), "") << "tag names are case-sensitive";
    EXPECT_EQ (getIXMLTagValue ("<A>open only", "A", 0), "");
    EXPECT_EQ (getIXMLTagValue ("<A></A>", "A", 0), "");
    EXPECT_EQ (getIXMLTagValue ("", "A", 0), "");
}

TEST (IXMLText, NestedSameTagEndsAtTheFirstClose)
{
    // Plain text search: the value of element 0 runs to the first closing tag after it.
    const juce::String xml = "<A>x<A>y</A>z</A>";
    EXPECT_EQ (getIXMLTagValue (xml, "A", 0), "x<A>y");
    // Index 1 finds the inner opening tag, so counting follows opening tags in text order and
    // ignores nesting.
    EXPECT_EQ (getIXMLTagValue (xml, "A", 1), "y");
}

TEST (IXMLText, SetsTheNthValue)
{
    auto xml = twoTracks;
    EXPECT_TRUE (setIXMLTagValue (xml, "CHANNEL_INDEX", "12", 1));
    EXPECT_EQ (getIXMLTagValue (xml, "CHANNEL_INDEX", 0), "3");
    EXPECT_EQ (getIXMLTagValue (xml, "CHANNEL_INDEX", 1), "12");

    EXPECT_TRUE (setIXMLTagValue (xml, "CHANNEL_INDEX", "", 0));
    EXPECT_TRUE (xml.contains ("<CHANNEL_INDEX></CHANNEL_INDEX>"));

    auto unchanged = xml;
    // Only indices 0 and 1 exist, so index 2 fails and the string must come back unchanged to the
    // byte.
    EXPECT_FALSE (setIXMLTagValue (unchanged, "CHANNEL_INDEX", "9", 2));
    EXPECT_EQ (unchanged, xml);

    juce::String unclosed = "<NOTE>abc";
    // The opening tag is found, so the call reports true, but with no closing tag nothing is
    // replaced.
    EXPECT_TRUE (setIXMLTagValue (unclosed, "NOTE", "x", 0));
    EXPECT_EQ (unclosed, "<NOTE>abc");
}

TEST (IXMLText, InsertsAfterTheLastElement)
{
    juce::String xml = "<L><T>1</T><T>2</T></L>";
    EXPECT_TRUE (insertAfterLastIXMLElement (xml, "T", "<T>3</T>"));
    EXPECT_EQ (xml, "<L><T>1</T><T>2</T><T>3</T></L>");

    juce::String none = "<L></L>";
    EXPECT_FALSE (insertAfterLastIXMLElement (none, "T", "<T>3</T>"));
    EXPECT_EQ (none, "<L></L>");

    juce::String unclosed = "<L><T>1</T><T>2";
    // The last opening tag has no closing tag, so there is no point to insert after; the call
    // still reports true.
    EXPECT_TRUE (insertAfterLastIXMLElement (unclosed, "T", "X"));
    EXPECT_EQ (unclosed, "<L><T>1</T><T>2");
}

TEST (IXMLText, RemovesAnElementWithItsIndentAndLineBreak)
{
    const juce::String xml = "<TRACK_LIST>\n\t\t<TRACK>a</TRACK>\n\t\t<TRACK>b</TRACK>\n</TRACK_LIST>";

    auto first = xml;
    EXPECT_TRUE (removeIXMLElement (first, "TRACK", 0));
    EXPECT_EQ (first, "<TRACK_LIST>\n\t\t<TRACK>b</TRACK>\n</TRACK_LIST>");

    auto second = xml;
    EXPECT_TRUE (removeIXMLElement (second, "TRACK", 1));
    EXPECT_EQ (second, "<TRACK_LIST>\n\t\t<TRACK>a</TRACK>\n</TRACK_LIST>");

    juce::String crlf = "<L>\r\n\t<T>a</T>\r\n\r\n<T>b</T></L>";
    EXPECT_TRUE (removeIXMLElement (crlf, "T", 0));
    // Removed are the tab before the element and one CRLF pair after it; the following CRLF stays.
    EXPECT_EQ (crlf, "<L>\r\n\r\n<T>b</T></L>") << "at most two line-break characters go";

    auto missing = xml;
    EXPECT_FALSE (removeIXMLElement (missing, "TRACK", 2));
    EXPECT_EQ (missing, xml);

    juce::String unclosed = "<L>\n\t<T>a";
    EXPECT_TRUE (removeIXMLElement (unclosed, "T", 0));
    EXPECT_EQ (unclosed, "<L>\n\t<T>a");
}

TEST (IXMLText, RemovingAtTheStartKeepsTheFirstCharacter)
{
    // Tabs are only swallowed while at least two characters precede the element.
    juce::String xml = "\t<T>a</T>";
    EXPECT_TRUE (removeIXMLElement (xml, "T", 0));
    EXPECT_EQ (xml, "\t");

    juce::String two = "\t\t<T>a</T>\n";
    EXPECT_TRUE (removeIXMLElement (two, "T", 0));
    // Two tabs precede the element, yet only one is removed along with the newline after it,
    // leaving the first tab.
    EXPECT_EQ (two, "\t");
}
