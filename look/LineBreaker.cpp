#include "look/LineBreaker.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <vector>

namespace
{
    /** A run of text between two break opportunities; a mandatory break follows it when hard is set. */
    struct Piece
    {
        juce::String text;
        bool hard = false;
    };

    juce::String toJuce (const icu::UnicodeString& text)
    {
        std::string utf8;
        text.toUTF8String (utf8);
        return juce::String (juce::CharPointer_UTF8 (utf8.c_str ()));
    }

    /** The text cut at the boundaries of an ICU break iterator (line or character). */
    std::vector<Piece> split (const juce::String& text, icu::BreakIterator* (*create) (const icu::Locale&, UErrorCode&))
    {
        const auto unicode = icu::UnicodeString::fromUTF8 (text.toRawUTF8 ());
        UErrorCode status = U_ZERO_ERROR;
        // Strict line breaking (the root locale's, named to be sure): Japanese small kana never start a line.
        std::unique_ptr<icu::BreakIterator> iterator (create (icu::Locale::createFromName ("und@lb=strict"), status));
        std::vector<Piece> pieces;
        if (U_FAILURE (status) || iterator == nullptr)
        {
            pieces.push_back ({text, false});
            return pieces;
        }
        iterator->setText (unicode);
        auto start = iterator->first ();
        for (auto end = iterator->next (); end != icu::BreakIterator::DONE; end = iterator->next ())
        {
            const auto status = iterator->getRuleStatus ();
            pieces.push_back ({toJuce (unicode.tempSubString (start, end - start)),
                               status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT});
            start = end;
        }
        return pieces;
    }

    juce::String withoutLineEnd (const juce::String& text)
    {
        // Spaces and the line-break characters (which the framework counts as white space) take no room.
        return text.trimEnd ();
    }

    float widthOf (const juce::String& text, const juce::Font& font)
    {
        return font.getStringWidthFloat (withoutLineEnd (text));
    }

    /** Greedy filling; counts the pieces that had to be cut between characters. */
    juce::StringArray fill (const std::vector<Piece>& pieces, const juce::Font& font, float width, int* forcedCuts)
    {
        juce::StringArray out;
        juce::String line;
        bool open = false; // a line has been started and not yet ended
        for (const auto& piece : pieces)
        {
            if (open && line.isNotEmpty () && widthOf (line + piece.text, font) > width)
            {
                out.add (withoutLineEnd (line));
                line.clear ();
            }
            if (line.isEmpty () && widthOf (piece.text, font) > width)
            {
                // No opportunity inside: cut between characters, filling each line.
                for (const auto& character : split (piece.text, &icu::BreakIterator::createCharacterInstance))
                {
                    if (line.isNotEmpty () && widthOf (line + character.text, font) > width)
                    {
                        out.add (withoutLineEnd (line));
                        line.clear ();
                        if (forcedCuts != nullptr)
                            ++*forcedCuts;
                    }
                    line << character.text;
                }
            }
            else
            {
                line << piece.text;
            }
            open = true;
            if (piece.hard)
            {
                out.add (withoutLineEnd (line));
                line.clear ();
                open = false;
            }
        }
        if (open)
            out.add (withoutLineEnd (line));
        return out;
    }

    /** The pieces of each paragraph, the mandatory break staying with the paragraph it ends. */
    std::vector<std::vector<Piece>> paragraphs (const std::vector<Piece>& pieces)
    {
        std::vector<std::vector<Piece>> out (1);
        for (const auto& piece : pieces)
        {
            out.back ().push_back (piece);
            if (piece.hard)
                out.emplace_back ();
        }
        if (out.back ().empty () && out.size () > 1)
            out.pop_back ();
        return out;
    }
} // namespace

juce::StringArray LineBreaker::lines (const juce::String& text, const juce::Font& font, float width)
{
    return fill (split (text, &icu::BreakIterator::createLineInstance), font, width, nullptr);
}

juce::StringArray LineBreaker::balancedLines (const juce::String& text, const juce::Font& font, float width)
{
    juce::StringArray out;
    for (const auto& paragraph : paragraphs (split (text, &icu::BreakIterator::createLineInstance)))
    {
        int cuts = 0;
        auto best = fill (paragraph, font, width, &cuts);
        const auto count = best.size ();
        if (count > 1)
        {
            // The narrowest column that keeps the paragraph to as many lines, without more cuts inside words.
            float low = width / (float)count, high = width;
            for (int step = 0; step < 12 && high - low > 0.5f; ++step)
            {
                const auto middle = (low + high) * 0.5f;
                int trialCuts = 0;
                auto trial = fill (paragraph, font, middle, &trialCuts);
                if (trial.size () == count && trialCuts <= cuts)
                {
                    best = trial;
                    high = middle;
                }
                else
                {
                    low = middle;
                }
            }
        }
        out.addArray (best);
    }
    return out;
}

juce::StringArray LineBreaker::limited (const juce::StringArray& lines, int maxLines, const juce::Font& font,
                                        float width)
{
    if (lines.size () <= maxLines || maxLines <= 0)
        return maxLines <= 0 ? juce::StringArray () : lines;
    juce::StringArray out;
    for (int i = 0; i < maxLines; ++i)
        out.add (lines[i]);
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    auto last = out[maxLines - 1];
    while (last.isNotEmpty () && font.getStringWidthFloat (last + ellipsis) > width)
        last = last.dropLastCharacters (1);
    out.set (maxLines - 1, last.trimEnd () + ellipsis);
    return out;
}

juce::TextLayout LineBreaker::layout (const juce::StringArray& lines, const juce::Font& font, juce::Colour colour,
                                      float width, juce::Justification justification)
{
    juce::AttributedString attributed;
    attributed.append (lines.joinIntoString ("\n"), font, colour);
    attributed.setJustification (justification);
    // The breaks are made: the layout must not wrap again at its own places.
    attributed.setWordWrap (juce::AttributedString::none);
    juce::TextLayout result;
    result.createLayout (attributed, width);
    return result;
}

void LineBreaker::draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                        juce::Justification justification, int maxLines)
{
    const auto font = g.getCurrentFont ();
    const auto broken = limited (lines (text, font, area.getWidth ()), maxLines, font, area.getWidth ());
    // Drawn one line at a time: a TextLayout needs its colour up front, the context already has it.
    auto y = area.getY ();
    for (const auto& line : broken)
    {
        g.drawText (line, juce::Rectangle<float> (area.getX (), y, area.getWidth (), font.getHeight ()),
                    justification.getOnlyHorizontalFlags () | juce::Justification::top, false);
        y += font.getHeight ();
    }
}
