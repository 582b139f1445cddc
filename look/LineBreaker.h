#pragma once

#include <juce_graphics/juce_graphics.h>

/** Lays multi-line text out in a column: lines break only where the Unicode line-breaking rules allow (ICU's
    line-break iterator, strict: no line starts with closing punctuation, a small kana or a prolonged-sound mark, none
    ends with opening punctuation), and always at the text's own line breaks. A piece with no break opportunity that
    is wider than the column alone is broken between characters (grapheme clusters). The framework's own layout breaks
    only at spaces, so it runs Japanese lines past the column.
    Widths are in pixels of the given font; trailing spaces of a line do not count. Message thread only (fonts). */
class LineBreaker final
{
public:
    /** Fills each line as far as it goes. Line texts carry no trailing spaces or line-break characters. */
    static juce::StringArray lines (const juce::String& text, const juce::Font& font, float width);

    /** As many lines as lines() gives, but each paragraph (text between line breaks) as narrow as that number of
        lines allows, so that no paragraph ends with a word left alone on its last line. */
    static juce::StringArray balancedLines (const juce::String& text, const juce::Font& font, float width);

    /** At most maxLines of the lines; when lines are dropped, the last kept line ends with an ellipsis that fits. */
    static juce::StringArray limited (const juce::StringArray& lines, int maxLines, const juce::Font& font,
                                      float width);

    /** The lines laid out one per line, left as they are (never wrapped again), justified in the width. */
    static juce::TextLayout layout (const juce::StringArray& lines, const juce::Font& font, juce::Colour colour,
                                    float width, juce::Justification justification);

    /** Draws the text broken into lines() for the area's width, at most maxLines of them, from the area's top, in
        the context's current font and colour. */
    static void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      juce::Justification justification, int maxLines);

private:
    LineBreaker () = delete;
};
