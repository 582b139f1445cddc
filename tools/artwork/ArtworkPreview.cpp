/*
 * Composes an 800 x 500 review picture from images already in the set. A 64 px navigation bar sits
 * at the top, and from y = 72 a 420 px band holds sliders, the roll knob, thumbs, toolbar buttons,
 * file-list buttons and settings boxes. Each image is looked up by name and either fitted into a
 * target rectangle or drawn at half its pixel size, so double-resolution art appears at the size
 * the widgets show it. The set is only read.
 */
#include "ArtworkPreview.h"

#include "ArtStyle.h"
#include "ArtworkSet.h"

namespace
{
    void drawHalf (juce::Graphics& g, const juce::Image& img, float x, float y)
    {
        // Opacity is set back to full before each image, because image drawing uses the opacity of
        // the current fill, which setColour calls between images replace.
        g.setOpacity (1.0f);
        // The image is scaled by one half about the origin and then moved so its top-left lands on
        // (x, y). A 96 x 64 image therefore covers 48 x 32 px.
        g.drawImageTransformed (img, juce::AffineTransform::scale (0.5f).translated (x, y));
    }

    void drawInto (juce::Graphics& g, const juce::Image& img, juce::Rectangle<int> r)
    {
        g.setOpacity (1.0f);
        // The image is scaled to fit inside r with its proportions kept, then centred in it.
        g.drawImage (img, r.toFloat (), juce::RectanglePlacement::centred);
    }

    void navBar (juce::Graphics& g, const ArtworkSet& set, int top)
    {
        constexpr int w = 800;
        g.setColour (art::colours::panel);
        g.fillRect (0, top, w, 64);
        // The 508 x 76 output art fitted into 254 x 38 shows at exactly half size.
        drawInto (g, set.find ("LM0_Out_OFF"), {16, top + 13, 254, 38});
        g.setColour (art::colours::text);
        g.setFont (art::font (16.0f, true));
        // The output art keeps x = 80 to 396 clear. At half size that is 40 to 198, and with the
        // 16 px inset it becomes 56 to 214, which is the band this text fills (56 + 158).
        g.drawText ("Built-in Audio", 16 + 40, top + 13, 254 - 96, 38, juce::Justification::centred, true);
        const char* modes[] = {"LM0_Stereo_ON", "LM0_Binaural_OFF", "LM0_51_HOVER", "LM0_CustomStereo_DIS"};
        for (int i = 0; i < 4; ++i)
            drawInto (g, set.find (modes[i]), {w / 2 + 146 * i - 228, top + 13, 134, 38});
        const auto logo = set.find ("LMO_Trevant_Logo");
        // The logo's shown width is half its pixel width (integer division), so this puts its
        // right edge 16 px from the bar's right edge.
        drawHalf (g, logo, (float)(w - logo.getWidth () / 2 - 16), (float)top + 24.0f);
    }

    void sliders (juce::Graphics& g, const ArtworkSet& set, int top)
    {
        g.setColour (art::colours::list);
        // The slider band paints its own background, covering y = 72 to 492 of the preview.
        g.fillRect (0, top, 800, 420);

        // Horizontal slider at 30% with its scale, as the toolbar lays them out.
        const int hx = 200, hy = top + 330;
        g.setColour (juce::Colour (0xff2b3541));
        // The track is a 218 x 5 bar with fully rounded ends, starting 10 px right of hx and 13 px
        // below hy.
        g.fillRoundedRectangle ((float)hx + 10.0f, (float)hy + 13.0f, 218.0f, 5.0f, 2.5f);
        // The thumb's x is the origin plus 30% of a 200 px travel: 200 + 60 = 260.
        drawHalf (g, set.find ("TPSThumb_H_CYAN"), (float)hx + 200.0f * 0.3f, (float)hy);
        drawInto (g, set.find ("SliderScale_Horizontal"), {hx + 2, hy + 36, 224, 28});

        // Vertical slider at 75% (minimum at the bottom) with its scale.
        const int vx = 150, vy = top + 40;
        g.setColour (juce::Colour (0xff2b3541));
        g.fillRoundedRectangle ((float)vx + 13.0f, (float)vy + 10.0f, 5.0f, 218.0f, 2.5f);
        // With the minimum at the bottom, 75% places the thumb 25% of the 200 px travel below the
        // top: vy + 50.
        drawHalf (g, set.find ("TPSThumb_CYAN"), (float)vx, (float)vy + 200.0f * 0.25f);
        drawInto (g, set.find ("SliderScale_Vertical"), {vx - 60, vy + 2, 36, 224});

        // Roll knob at 0 with its scale above.
        const int kx = 500, ky = top + 60;
        const float cx = (float)kx + 48.0f, cy = (float)ky + 48.0f, r = 23.5f;
        juce::Path arc;
        // The full circle from 0 to 2π is the knob's track. The thumb below is drawn 14 px left of
        // and above the circle's topmost point, the angle-0 position.
        arc.addCentredArc (cx, cy, r, r, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
        g.setColour (juce::Colour (0xff2b3541));
        art::strokeRound (g, arc, 5.0f);
        drawHalf (g, set.find ("TPSThumb_R_CYAN"), cx - 14.0f, cy - r - 14.0f);
        drawInto (g, set.find ("SliderScale_Roll"), {kx + 48 - 22, ky - 10, 45, 21});

        // Other thumbs along a second track.
        const char* thumbs[] = {"TPSThumb_H_ORNG", "TPSThumb_ORNG", "TPSThumb_H_GREEN", "TPSThumb_GREEN"};
        for (int i = 0; i < 4; ++i)
            drawHalf (g, set.find (thumbs[i]), 500.0f + 40.0f * (float)i, (float)top + 200.0f);

        // Toolbar bottom row.
        drawInto (g, set.find ("SBPlayBtn_OFF"), {24, top + 374, 48, 32});
        drawInto (g, set.find ("SBExportBtn_OFF"), {694, top + 374, 82, 32});
        drawInto (g, set.find ("TPSFilterBtn_ON"), {580, top + 16, 200, 32});
        drawInto (g, set.find ("TPSEnergyBtn_ON"), {24, top + 16, 108, 32});

        // File list buttons and the settings boxes.
        drawInto (g, set.find ("FileBrowser_AddBtn_OFF"), {300, top + 200, 108, 28});
        drawInto (g, set.find ("FileBrowser_ConvertBtn_HOVER"), {300, top + 240, 210, 28});
        drawInto (g, set.find ("PropCheckBtn_ON"), {300, top + 280, 18, 18});
        drawInto (g, set.find ("PropCheckBtn_OFF"), {330, top + 280, 18, 18});
        // The radio images (48 x 48) appear at half size, 24 px across, whereas the check boxes
        // above are fitted into 18 x 18.
        drawHalf (g, set.find ("PropRadioBtn_ON"), 360.0f, (float)top + 277.0f);
        drawHalf (g, set.find ("PropRadioBtn_OFF"), 390.0f, (float)top + 277.0f);
    }
} // namespace

namespace artworkPreview
{
    juce::Image make (const ArtworkSet& set)
    {
        // The RGB image is cleared, so the strips the bands do not paint (y = 64 to 72 and below
        // 492) stay black.
        juce::Image preview (juce::Image::RGB, 800, 500, true);
        juce::Graphics g (preview);
        // The band offsets fix the layout: the bar at 0 and 64 px tall, the slider band at 72.
        navBar (g, set, 0);
        sliders (g, set, 72);
        return preview;
    }
} // namespace artworkPreview
