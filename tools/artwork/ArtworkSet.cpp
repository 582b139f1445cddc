/*
 * Keeps the drawn images as named entries in insertion order and turns them into output: one PNG
 * per entry, or a single contact sheet. add returns a juce::Image handle to the stored entry, so
 * painters draw into it after adding. find, writeAll and makeContactSheet only read the entries.
 */
#include "ArtworkSet.h"

#include "ArtStyle.h"

juce::Image ArtworkSet::add (const juce::String& name, int width, int height, bool doubleResolution)
{
    // The image is cleared to transparent ARGB, so any pixel a painter leaves untouched is
    // transparent in the PNG.
    juce::Image image (juce::Image::ARGB, width, height, true);
    entries.push_back ({name, image, doubleResolution});
    return image;
}

juce::Image ArtworkSet::find (const juce::String& name) const
{
    // The search is linear. With duplicate names, the entry added first is the one returned.
    for (const auto& e : entries)
        if (e.name == name)
            return e.image;
    return {};
}

bool ArtworkSet::writeAll (const juce::File& folder) const
{
    // createDirectory also reports success when the folder already exists.
    if (!folder.createDirectory ())
        return false;

    for (const auto& e : entries)
    {
        const auto file = folder.getChildFile (e.name + ".png");
        // The old file is deleted first because FileOutputStream writes after any existing
        // content; otherwise a new PNG would be appended to the old one.
        file.deleteFile ();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        // Writing stops at the first failing entry, and files already written stay on disk.
        if (!out.openedOk () || !png.writeImageToStream (e.image, out))
            return false;
    }
    return true;
}

juce::Image ArtworkSet::makeContactSheet () const
{
    constexpr int sheetWidth = 1600, gap = 24, labelHeight = 22;

    // Lay the cells out in rows first, so the sheet can be allocated at its final height.
    struct Cell
    {
        const Entry* entry;
        int x, y;
    };
    std::vector<Cell> cells;
    int x = gap, y = gap, rowHeight = 0;
    for (const auto& e : entries)
    {
        // A double-resolution entry reserves room for its half-size copy plus a gap beside the
        // full image.
        const int half = e.doubleResolution ? e.image.getWidth () / 2 + gap : 0;
        // A cell is at least 220 px wide so its label has room. A 48 px 2x image needs 48 + (24 +
        // 24) = 96 and so gets 220.
        const int w = juce::jmax (e.image.getWidth () + half, 220);
        const int h = e.image.getHeight () + labelHeight;
        // A new row starts when the cell would cross the right margin. The row's height is the
        // tallest cell placed in it.
        if (x + w > sheetWidth - gap)
        {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        cells.push_back ({&e, x, y});
        x += w + gap;
        rowHeight = juce::jmax (rowHeight, h);
    }

    // The sheet height is the last row's bottom plus a margin. It is not cleared because fillAll
    // paints over every pixel.
    juce::Image sheet (juce::Image::RGB, sheetWidth, y + rowHeight + gap, false);
    juce::Graphics g (sheet);
    g.fillAll (art::colours::panel);
    for (const auto& c : cells)
    {
        const auto& img = c.entry->image;
        g.setColour (art::colours::text);
        g.setFont (art::font (13.0f, false));
        g.drawText (c.entry->name + "  " + juce::String (img.getWidth ()) + "x" + juce::String (img.getHeight ()), c.x,
                    c.y, 600, labelHeight - 4, juce::Justification::topLeft);
        const int top = c.y + labelHeight;
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        // A faint frame 1 px outside the image shows the bounds of transparent art.
        g.drawRect (c.x - 1, top - 1, img.getWidth () + 2, img.getHeight () + 2);
        g.setOpacity (1.0f);
        g.drawImageAt (img, c.x, top);
        if (c.entry->doubleResolution)
        {
            const int hx = c.x + img.getWidth () + gap;
            // The whole source is drawn scaled to half its width and height, one gap to the right
            // of the full-size copy.
            g.drawImage (img, hx, top, img.getWidth () / 2, img.getHeight () / 2, 0, 0, img.getWidth (),
                         img.getHeight ());
        }
    }
    return sheet;
}
