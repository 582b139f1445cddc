// The File Info panel in a window of its own, every glyph noted as it is drawn: captions in one unsqueezed font,
// their right ends in one column, every value (the folder and the note included) starting at one x.
#include "panels/MediaInfoComponent.h"
#include "tests/look/GlyphRecorder.h"
#include "tests/panels/PanelTestSupport.h"

#include <map>

namespace
{
    const int rowTops[] = {51, 83, 135, 169, 202, 253, 286, 320, 352, 403};
    constexpr int rowHeight = 16;

    struct Row
    {
        std::vector<GlyphRecorder::Glyph> caption, value;
    };

    /** The glyphs of each row, split into the caption (drawn inside a label in the caption colour) and the value. */
    std::map<int, Row> rowsOf (const std::vector<GlyphRecorder::Glyph>& glyphs, juce::Component& panel)
    {
        juce::RectangleList<float> captionAreas;
        for (auto* child : panel.getChildren ())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                if (label->findColour (juce::Label::textColourId) == juce::Colour (0xff5c7a91))
                    captionAreas.addWithoutMerging (label->getBounds ().toFloat ());
        std::map<int, Row> rows;
        for (const auto& g : glyphs)
            for (const int top : rowTops)
                if (g.character > ' ' && g.origin.y > (float)top && g.origin.y <= (float)(top + rowHeight + 1))
                    (captionAreas.containsPoint (g.origin) ? rows[top].caption : rows[top].value).push_back (g);
        return rows;
    }
} // namespace

TEST (FileInfoColumns, CaptionsAndValuesLineUpInBothLanguages)
{
    paneltest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("Take.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));
    VLFileInfo info;
    info.path = file;
    info.sampleRate = 48000.0;
    info.bitDepth = 24;
    info.lengthSeconds = 61.0;
    info.format = FileFormat::FuMa;
    info.micPosition = MicPosition::Upright;
    info.note = "Take by the river";

    for (const bool japanese : {false, true})
    {
        SCOPED_TRACE (japanese ? "Japanese" : "English");
        std::unique_ptr<paneltest::ProgramTranslation> translation;
        if (japanese)
            translation = std::make_unique<paneltest::ProgramTranslation> ();
        MediaInfoComponent panel;
        panel.setSize (MediaInfoComponent::width, MediaInfoComponent::height);
        panel.fill (info);
        const paneltest::OnDesktop shown (panel);
        juce::Image image;
        const auto glyphs = GlyphRecorder::paint (panel, image);
        paneltest::saveArtefact (image, japanese ? "file-info-columns-ja.png" : "file-info-columns-en.png");

        const auto rows = rowsOf (glyphs, panel);
        ASSERT_EQ (rows.size (), std::size (rowTops));
        float captionEnd = -1.0f, valueStart = -1.0f;
        for (const auto& [top, row] : rows)
        {
            SCOPED_TRACE (top);
            ASSERT_FALSE (row.caption.empty ());
            ASSERT_FALSE (row.value.empty ());
            // One font for every caption, never narrowed to fit.
            for (const auto& g : row.caption)
            {
                EXPECT_FLOAT_EQ (g.font.getHorizontalScale (), 1.0f) << juce::String::charToString (g.character);
                EXPECT_FLOAT_EQ (g.font.getHeight (), row.caption.front ().font.getHeight ());
            }
            const auto end = row.caption.back ().right ();
            const auto start = row.value.front ().origin.x;
            if (captionEnd < 0.0f)
                captionEnd = end, valueStart = start;
            EXPECT_NEAR (end, captionEnd, 1.0f) << "caption end";
            EXPECT_NEAR (start, valueStart, 0.5f) << "value start";
            EXPECT_LT (end, start) << "the caption runs into its value";
            EXPECT_LE (row.value.back ().right (), (float)MediaInfoComponent::width) << "value past the edge";
        }
    }
}
