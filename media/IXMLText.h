#pragma once

#include <juce_core/juce_core.h>

/*  Plain-text helpers for iXML chunks: no XML parser, so texts the recorder writes with odd padding or
    partial elements are handled the same way every time. Tag names are case-sensitive; n counts from 0.
    The n-th element starts at the (n + 1)-th occurrence of "<tag>"; its value ends at the first "</tag>"
    after that. Pure functions on the given text; safe on any thread. */

/** The text between the n-th "<tag>" and the next "</tag>"; "" when either is missing. */
juce::String getIXMLTagValue (const juce::String& xml, const juce::String& tag, int n);

/** Replaces the n-th element's value by value. False when there is no n-th "<tag>"; true otherwise,
    even when no "</tag>" follows (then xml is left as it was). */
bool setIXMLTagValue (juce::String& xml, const juce::String& tag, const juce::String& value, int n);

/** Inserts text right after the "</tag>" that closes the last "<tag>". False when there is no "<tag>";
    true (and nothing inserted) when no "</tag>" follows it. */
bool insertAfterLastIXMLElement (juce::String& xml, const juce::String& tag, const juce::String& text);

/** Removes the n-th element together with the tabs that indent it and up to two following line-break
    characters (LF or CR). False when there is no n-th "<tag>"; nothing is removed when no "</tag>" follows. */
bool removeIXMLElement (juce::String& xml, const juce::String& tag, int n);
