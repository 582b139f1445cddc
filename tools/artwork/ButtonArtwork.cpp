/*
 * Paints the button artwork into the set as double-resolution ARGB images: mode, output, play,
 * export, slide-switch, file-list, energy and settings-box families. Families with four looks loop
 * over familyStates and add one image per state, named stem plus state suffix. Each is drawn as a
 * face from art::drawButtonFace with an icon in art::contentColour. Icon functions take a square
 * area and paint in whatever colour is already set on the Graphics, so any face can reuse them. No
 * family draws caption text. addAll fixes the order in which images enter the set, which is also
 * the order of files and of the contact sheet.
 */
#include "ButtonArtwork.h"

#include "ArtStyle.h"
#include "ArtworkSet.h"

#include <functional>

namespace
{
    using art::ButtonState;
    using Icon = std::function<void (juce::Graphics&, juce::Rectangle<float>)>;

    // Each four-look family adds its images in this order (OFF, ON, HOVER, DIS), and the text
    // becomes the end of the image name.
    const std::pair<ButtonState, const char*> familyStates[] = {{ButtonState::off, "OFF"},
                                                                {ButtonState::on, "ON"},
                                                                {ButtonState::hover, "HOVER"},
                                                                {ButtonState::disabled, "DIS"}};

    // --- icons, each fitted to a square area and drawn in the current colour ---

    void stereoIcon (juce::Graphics& g, juce::Rectangle<float> a)
    {
        juce::Path p;
        // Even-odd filling makes the two circles inside each rounded box cut holes through it
        // rather than add to it.
        p.setUsingNonZeroWinding (false);
        const float w = a.getWidth () * 0.36f, h = a.getHeight () * 0.78f;
        // Two boxes, each 36% of the area's width, are placed 1 px in from the left and right
        // edges.
        for (float cx : {a.getX () + w * 0.5f + 1.0f, a.getRight () - w * 0.5f - 1.0f})
        {
            juce::Rectangle<float> box (cx - w * 0.5f, a.getCentreY () - h * 0.5f, w, h);
            p.addRoundedRectangle (box, 3.0f);
            p.addEllipse (juce::Rectangle<float> (w * 0.62f, w * 0.62f).withCentre ({cx, box.getY () + h * 0.66f}));
            p.addEllipse (juce::Rectangle<float> (w * 0.3f, w * 0.3f).withCentre ({cx, box.getY () + h * 0.24f}));
        }
        g.fillPath (p);
    }

    void headphonesIcon (juce::Graphics& g, juce::Rectangle<float> a)
    {
        const auto c = a.getCentre ().translated (0.0f, a.getHeight () * 0.06f);
        const float r = a.getWidth () * 0.4f;
        juce::Path band;
        // JUCE measures arc angles clockwise from 12 o'clock, so -π/2 to π/2 is the upper half of
        // the circle.
        band.addCentredArc (c.x, c.y, r, r, 0.0f, -juce::MathConstants<float>::halfPi,
                            juce::MathConstants<float>::halfPi, true);
        art::strokeRound (g, band, 4.0f);
        const float cupW = a.getWidth () * 0.24f, cupH = a.getHeight () * 0.44f;
        for (float sx : {-1.0f, 1.0f})
            g.fillRoundedRectangle (
                juce::Rectangle<float> (cupW, cupH).withCentre ({c.x + sx * (r - cupW * 0.3f), c.y + cupH * 0.3f}),
                4.0f);
    }

    void surroundIcon (juce::Graphics& g, juce::Rectangle<float> a)
    {
        const auto c = a.getCentre ();
        const float r = a.getWidth () * 0.42f, s = a.getWidth () * 0.2f;
        g.fillEllipse (juce::Rectangle<float> (s * 1.1f, s * 1.1f).withCentre (c));
        // Angle 0 points straight up and positive angles turn clockwise, because x adds the sine
        // and y subtracts the cosine.
        for (float deg : {0.0f, 30.0f, -30.0f, 110.0f, -110.0f})
        {
            const float rad = juce::degreesToRadians (deg);
            const juce::Point<float> at{c.x + r * std::sin (rad), c.y - r * std::cos (rad)};
            juce::Path sp;
            sp.addRoundedRectangle (juce::Rectangle<float> (s, s * 0.8f).withCentre ({0.0f, 0.0f}), 1.5f);
            // Each small rectangle is built about the origin, rotated, then moved to its point, so
            // it turns about its own centre to face outward.
            g.fillPath (sp, juce::AffineTransform::rotation (rad).translated (at));
        }
    }

    void customIcon (juce::Graphics& g, juce::Rectangle<float> a)
    {
        // A sphere with two virtual microphones aimed out of it.
        const auto c = a.getCentre ().translated (0.0f, a.getHeight () * 0.1f);
        const float r = a.getWidth () * 0.3f;
        g.drawEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (c), 3.0f);
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (c));
        for (float deg : {-42.0f, 42.0f})
        {
            const float rad = juce::degreesToRadians (deg);
            // The reach is measured from the lowered centre. For a 40 px icon it is 16.5, so each
            // end sits about 11 px to the side of the centre and 12.3 px above it at ±42°.
            const float reach = a.getWidth () * 0.5f - 3.5f;
            const juce::Point<float> at{c.x + reach * std::sin (rad), c.y - reach * std::cos (rad)};
            juce::Path line;
            line.startNewSubPath (c);
            line.lineTo (at);
            art::strokeRound (g, line, 3.0f);
            g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (at));
        }
    }

    void speakerIcon (juce::Graphics& g, juce::Rectangle<float> a)
    {
        // Geometry is in twelfths of the width. The body outline runs from 0.5u to 6.5u, and its
        // right edge, the cone mouth, is 10u tall.
        const float u = a.getWidth () / 12.0f;
        const float x = a.getX (), cy = a.getCentreY ();
        juce::Path body;
        body.startNewSubPath (x + 0.5f * u, cy - 2.0f * u);
        body.lineTo (x + 3.0f * u, cy - 2.0f * u);
        body.lineTo (x + 6.5f * u, cy - 5.0f * u);
        body.lineTo (x + 6.5f * u, cy + 5.0f * u);
        body.lineTo (x + 3.0f * u, cy + 2.0f * u);
        body.lineTo (x + 0.5f * u, cy + 2.0f * u);
        body.closeSubPath ();
        g.fillPath (body.createPathWithRoundedCorners (1.5f));
        for (int i = 0; i < 2; ++i)
        {
            const float r = (2.6f + 2.4f * (float)i) * u;
            juce::Path wave;
            // The arcs are centred on the cone mouth and span 45° to 135° clockwise from the top,
            // i.e. to its right. Radii are 2.6u and 5u, which is 7.8 and 15 px for a 36 px icon.
            wave.addCentredArc (x + 6.5f * u, cy, r, r, 0.0f, juce::degreesToRadians (45.0f),
                                juce::degreesToRadians (135.0f), true);
            art::strokeRound (g, wave, 3.0f);
        }
    }

    void playShape (juce::Graphics& g, juce::Rectangle<float> a)
    {
        juce::Path t;
        // The triangle points right, with its tip at the middle of the right edge.
        t.addTriangle (a.getX (), a.getY (), a.getRight (), a.getCentreY (), a.getX (), a.getBottom ());
        g.fillPath (t.createPathWithRoundedCorners (2.5f));
    }

    void pauseShape (juce::Graphics& g, juce::Rectangle<float> a)
    {
        const float barW = a.getWidth () * 0.34f;
        // There are two bars, each 34% of the width, one on the left edge and one ending on the
        // right edge, leaving 32% between them.
        g.fillRoundedRectangle (a.withWidth (barW), 2.0f);
        g.fillRoundedRectangle (a.withTrimmedLeft (a.getWidth () - barW), 2.0f);
    }

    void plusIcon (juce::Graphics& g, juce::Rectangle<float> a)
    {
        const float t = 4.0f;
        // The stroke is 4 px thick and spans the full width and height of the area.
        g.fillRoundedRectangle (a.withSizeKeepingCentre (a.getWidth (), t), 1.5f);
        g.fillRoundedRectangle (a.withSizeKeepingCentre (t, a.getHeight ()), 1.5f);
    }

    void exchangeIcon (juce::Graphics& g, juce::Rectangle<float> a)
    {
        // The top arrow points right at 30% of the height and the bottom one points left at 70%.
        // Heads reach 28% of the width back and to either side, and all ends stay 2 px inside the
        // area.
        const float head = a.getWidth () * 0.28f;
        const float y1 = a.getY () + a.getHeight () * 0.3f, y2 = a.getY () + a.getHeight () * 0.7f;
        juce::Path p;
        p.startNewSubPath (a.getX () + 2.0f, y1);
        p.lineTo (a.getRight () - 2.0f, y1);
        p.startNewSubPath (a.getRight () - 2.0f - head, y1 - head);
        p.lineTo (a.getRight () - 2.0f, y1);
        p.lineTo (a.getRight () - 2.0f - head, y1 + head);
        p.startNewSubPath (a.getRight () - 2.0f, y2);
        p.lineTo (a.getX () + 2.0f, y2);
        p.startNewSubPath (a.getX () + 2.0f + head, y2 - head);
        p.lineTo (a.getX () + 2.0f, y2);
        p.lineTo (a.getX () + 2.0f + head, y2 + head);
        art::strokeRound (g, p, 3.5f);
    }

    // --- families ---

    /** Face, icon box on the left, caption filling the rest (none when empty: the program writes it, translated). */
    void drawIconCaptionButton (juce::Graphics& g, juce::Rectangle<float> area, ButtonState state, const Icon& icon,
                                float iconSize, const juce::String& caption, float maxFontHeight, bool bold)
    {
        // The face is drawn first and the content colour set afterwards, so the icon paints over
        // the face in the state's colour.
        art::drawButtonFace (g, area, state);
        g.setColour (art::contentColour (state));
        const float pad = 20.0f;
        // The icon box is square, 20 px in from the left edge and vertically centred.
        const juce::Rectangle<float> iconArea (area.getX () + pad, area.getCentreY () - iconSize * 0.5f, iconSize,
                                               iconSize);
        icon (g, iconArea);
        // With an empty caption only the face and icon are drawn, so maxFontHeight and bold have
        // no effect.
        if (caption.isEmpty ())
            return;
        const float textLeft = iconArea.getRight () + 14.0f;
        const float textRight = area.getRight () - 16.0f;
        // The caption band runs from 14 px after the icon to 16 px before the right edge. For a
        // 268 px mode image with a 40 px icon that is 74 to 252. The fitting uses the same 0.04
        // kerning the font gets below, so the measured and drawn widths agree.
        const float h = art::fittedHeight (caption, textRight - textLeft, maxFontHeight, bold, 0.04f);
        auto f = art::font (h, bold);
        f.setExtraKerningFactor (0.04f);
        art::drawCaption (g, caption, f, (textLeft + textRight) * 0.5f, area.getCentreY (),
                          juce::Justification::horizontallyCentred);
    }

    void addModeFamily (ArtworkSet& set, const juce::String& stem, const juce::String& caption, const Icon& icon)
    {
        for (const auto& [state, suffix] : familyStates)
        {
            // Each image is 268 x 76 pixels and appears at 134 x 38.
            auto img = set.add ("LM0_" + stem + "_" + suffix, 268, 76, true);
            juce::Graphics g (img);
            drawIconCaptionButton (g, img.getBounds ().toFloat (), state, icon, 40.0f, caption, 22.0f, true);
        }
    }

    void addOutputFamily (ArtworkSet& set)
    {
        for (const auto& [state, suffix] : familyStates)
        {
            auto img = set.add (juce::String ("LM0_Out_") + suffix, 508, 76, true);
            juce::Graphics g (img);
            const auto area = img.getBounds ().toFloat ();
            art::drawButtonFace (g, area, state);
            g.setColour (art::contentColour (state));
            // The button writes the device name between x = 80 and 396 (image pixels); the art keeps clear of it.
            speakerIcon (g, {22.0f, 20.0f, 36.0f, 36.0f});
            juce::Path tri;
            // The small triangle points down: its base is on top at y = 31 and its tip is at (452,
            // 45).
            tri.addTriangle (440.0f, 31.0f, 464.0f, 31.0f, 452.0f, 45.0f);
            g.fillPath (tri.createPathWithRoundedCorners (1.5f));
            // The divider uses the state's colour at 35% of its alpha. It sits at x = 416, between
            // the clear band (ending at 396) and the triangle.
            g.setColour (art::contentColour (state).withMultipliedAlpha (0.35f));
            g.fillRect (416.0f, 18.0f, 2.0f, 40.0f);
        }
    }

    void addPlayButtons (ArtworkSet& set)
    {
        for (bool on : {false, true})
        {
            auto img = set.add (on ? "SBPlayBtn_ON" : "SBPlayBtn_OFF", 96, 64, true);
            juce::Graphics g (img);
            const auto state = on ? ButtonState::on : ButtonState::off;
            art::drawButtonFace (g, img.getBounds ().toFloat (), state);
            // Play and pause use their own colours, cyan off and white on, instead of
            // contentColour.
            g.setColour (on ? juce::Colours::white : art::colours::cyan);
            if (on)
                pauseShape (g, {36.0f, 18.0f, 24.0f, 28.0f});
            else
                playShape (g, {38.0f, 17.0f, 24.0f, 30.0f});
        }
    }

    void addExportButtons (ArtworkSet& set)
    {
        for (const auto& [state, suffix] : familyStates)
        {
            // These images are faces only, one per state.
            auto img = set.add (juce::String ("SBExportBtn_") + suffix, 164, 64, true);
            juce::Graphics g (img);
            const auto area = img.getBounds ().toFloat ();
            art::drawButtonFace (g, area, state);
            // The caption is the program's, translated.
        }
    }

    /** An ON/OFF slide switch on a 399 x 64 canvas, its caption left to the program. The focus switch carries a
        ring on its knob, the mark the sphere shows around the focus. */
    void drawSlideSwitch (juce::Graphics& g, bool on, bool ringOnKnob)
    {
        // The track is fixed at the right end of the 399 px canvas (x 301 to 395), leaving
        // everything left of it to the program's caption.
        const juce::Rectangle<float> track (301.0f, 12.0f, 94.0f, 40.0f);

        g.setColour (on ? art::colours::accent : art::colours::list);
        g.fillRoundedRectangle (track, 20.0f);
        g.setColour (on ? juce::Colour (0xff7896ad) : juce::Colour (0xff3f4852));
        // The outline is inset 1 px with radius 19 so its 2 px stroke stays inside the 40 px pill.
        g.drawRoundedRectangle (track.reduced (1.0f), 19.0f, 2.0f);

        const float knobD = 30.0f;
        // The knob sits 5 px inside the track's end: x = 395 − 5 − 30 = 360 when on, x = 306 when
        // off.
        const float knobX = on ? track.getRight () - 5.0f - knobD : track.getX () + 5.0f;
        g.setColour (on ? juce::Colours::white : art::colours::mid);
        g.fillEllipse (knobX, track.getCentreY () - knobD * 0.5f, knobD, knobD);
        if (ringOnKnob)
        {
            g.setColour (on ? juce::Colour (0xffffb329) : art::colours::list);
            // The ring is the knob shrunk 7 px on each side, 16 px across with a 3 px stroke. When
            // off it is drawn in the list colour.
            g.drawEllipse (knobX + 7.0f, track.getCentreY () - knobD * 0.5f + 7.0f, knobD - 14.0f, knobD - 14.0f, 3.0f);
        }

        const auto lf = art::font (16.0f, true);
        g.setColour (on ? juce::Colours::white : art::colours::text);
        // The label goes on the side the knob has left. ON is centred at 329, left of a knob
        // spanning 360 to 390; OFF is centred at 368, right of a knob spanning 306 to 336.
        const float labelCentre = on ? track.getX () + 28.0f : track.getRight () - 27.0f;
        art::drawCaption (g, on ? "ON" : "OFF", lf, labelCentre, track.getCentreY (),
                          juce::Justification::horizontallyCentred);
    }

    void addFilterSwitch (ArtworkSet& set)
    {
        for (bool on : {false, true})
        {
            // The caption left of the switch is the program's, translated.
            auto img = set.add (on ? "TPSFilterBtn_ON" : "TPSFilterBtn_OFF", 399, 64, true);
            juce::Graphics g (img);
            drawSlideSwitch (g, on, false);
        }
    }

    void addFocusSwitch (ArtworkSet& set)
    {
        for (bool on : {false, true})
        {
            auto img = set.add (on ? "TPSFocusBtn_ON" : "TPSFocusBtn_OFF", 399, 64, true);
            juce::Graphics g (img);
            drawSlideSwitch (g, on, true);
        }
    }

    void addFileBrowserFamily (ArtworkSet& set, const juce::String& stem, int width, const juce::String& caption,
                               const Icon& icon, bool dimWhenDisabled)
    {
        for (const auto& [state, suffix] : familyStates)
        {
            auto img = set.add ("FileBrowser_" + stem + "_" + suffix, width, 56, true);
            juce::Graphics g (img);
            // Without dimWhenDisabled, the DIS image is painted with the OFF look but keeps its
            // DIS name.
            const auto look = (state == ButtonState::disabled && !dimWhenDisabled) ? ButtonState::off : state;
            const auto area = img.getBounds ().toFloat ();
            art::drawButtonFace (g, area, look);
            g.setColour (art::contentColour (look));
            const float iconSize = 24.0f;
            // A 24 px icon is placed 18 px from the left edge and centred vertically.
            icon (g, {18.0f, area.getCentreY () - iconSize * 0.5f, iconSize, iconSize});
            if (caption.isEmpty ())
                continue;
            const float textLeft = 18.0f + iconSize + 12.0f;
            // The caption starts 12 px after the icon (x = 54), ends 14 px before the right edge,
            // and is left-aligned with no extra kerning.
            const float h = art::fittedHeight (caption, area.getRight () - 14.0f - textLeft, 22.0f, false);
            art::drawCaption (g, caption, art::font (h, false), textLeft, area.getCentreY ());
        }
    }

    /** The sphere with a hot spot on it and its glow: where the sound comes from. */
    void energyIcon (juce::Graphics& g, juce::Rectangle<float> a)
    {
        const auto c = a.getCentre ();
        const float r = a.getWidth () * 0.46f;
        // A full circle with a flattened ellipse across its middle, a third of its height, gives
        // the sphere a horizontal band.
        g.drawEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (c), 3.0f);
        g.drawEllipse (juce::Rectangle<float> (2 * r, 0.7f * r).withCentre (c), 2.0f);
        const juce::Point<float> spot{c.x - 0.3f * r, c.y - 0.32f * r};
        // A filled spot and a thin ring about twice its size sit above and left of the centre.
        g.fillEllipse (juce::Rectangle<float> (0.5f * r, 0.5f * r).withCentre (spot));
        g.drawEllipse (juce::Rectangle<float> (0.95f * r, 0.95f * r).withCentre (spot), 1.5f);
    }

    /** The toolbar's ENERGY toggle: a small button with the icon; the program writes the caption, translated. */
    void addEnergyButtons (ArtworkSet& set)
    {
        for (const auto& [state, suffix] : familyStates)
        {
            auto img = set.add (juce::String ("TPSEnergyBtn_") + suffix, 216, 64, true);
            juce::Graphics g (img);
            // The icon is 30 px. The caption is empty, so the 0 font height is never reached.
            drawIconCaptionButton (g, img.getBounds ().toFloat (), state, energyIcon, 30.0f, {}, 0.0f, true);
        }
    }

    void addPropertyBoxes (ArtworkSet& set)
    {
        for (bool on : {false, true})
        {
            auto img = set.add (on ? "PropCheckBtn_ON" : "PropCheckBtn_OFF", 48, 48, true);
            juce::Graphics g (img);
            // The 40 px box is inset 4 px in the 48 px canvas, leaving room for rounded corners at
            // half size.
            const juce::Rectangle<float> box (4.0f, 4.0f, 40.0f, 40.0f);
            if (on)
            {
                g.setColour (art::colours::accent);
                g.fillRoundedRectangle (box, 6.0f);
                juce::Path tick;
                // The tick is in image pixels: it runs down to (21, 32) and then up to (35, 16),
                // with a 5 px rounded stroke.
                tick.startNewSubPath (13.0f, 24.5f);
                tick.lineTo (21.0f, 32.0f);
                tick.lineTo (35.0f, 16.0f);
                g.setColour (juce::Colours::white);
                art::strokeRound (g, tick, 5.0f);
            }
            else
            {
                g.setColour (art::colours::list);
                g.fillRoundedRectangle (box, 6.0f);
                g.setColour (art::colours::mid);
                // The outline is inset 2 px with a 4 px stroke, so its outer edge meets the box
                // edge exactly.
                g.drawRoundedRectangle (box.reduced (2.0f), 5.0f, 4.0f);
            }
        }
        for (bool on : {false, true})
        {
            auto img = set.add (on ? "PropRadioBtn_ON" : "PropRadioBtn_OFF", 48, 48, true);
            juce::Graphics g (img);
            const juce::Rectangle<float> ring (6.0f, 6.0f, 36.0f, 36.0f);
            g.setColour (art::colours::list);
            g.fillEllipse (ring);
            // The ring is accent brightened by 0.3 when on and mid when off, over the same
            // list-coloured disc.
            g.setColour (on ? art::colours::accent.brighter (0.3f) : art::colours::mid);
            g.drawEllipse (ring.reduced (2.0f), 4.0f);
            if (on)
            {
                g.setColour (art::colours::cyan);
                // The dot is the ring inset 10 px on each side, 16 px across in the 48 px image.
                g.fillEllipse (ring.reduced (10.0f));
            }
        }
    }
} // namespace

namespace buttonArtwork
{
    void addAll (ArtworkSet& set)
    {
        // Captions are written by the program in the user's language.
        addModeFamily (set, "Stereo", {}, stereoIcon);
        addModeFamily (set, "Binaural", {}, headphonesIcon);
        addModeFamily (set, "51", {}, surroundIcon);
        addModeFamily (set, "CustomStereo", {}, customIcon);
        addOutputFamily (set);
        addPlayButtons (set);
        addExportButtons (set);
        addFilterSwitch (set);
        // Add uses its disabled look for DIS, whereas Convert uses the OFF look. The widths 216
        // and 420 are image pixels, so they show at half those sizes.
        addFileBrowserFamily (set, "AddBtn", 216, {}, plusIcon, true);
        addFileBrowserFamily (set, "ConvertBtn", 420, {}, exchangeIcon, false);
        addPropertyBoxes (set);
        addEnergyButtons (set);
        addFocusSwitch (set);
    }
} // namespace buttonArtwork
