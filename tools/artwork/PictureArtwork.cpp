/*
 * Paints the larger pictures: a wordmark logo, play and warning icons, three pictures for stereo,
 * binaural and 5.1 output, and an About-box backdrop, each into an image added to the ArtworkSet
 * under a fixed name. pictureArtwork::addAll calls one add function per image. Those functions
 * share a few drawing pieces. polar places points on a circle, drawWaves draws the fading arcs of
 * the sound motif, drawWordmark builds the logo through drawEmblem and is reused in the About box,
 * and drawSpeakerFront and drawSpeakerTop draw the loudspeakers. No state is kept between calls.
 */
#include "PictureArtwork.h"

#include "ArtStyle.h"
#include "ArtworkSet.h"

namespace
{
    using juce::MathConstants;

    // Angles run clockwise from straight up, as in JUCE's arcs, with y growing downwards: 0
    // degrees gives (c.x, c.y - r), 90 gives (c.x + r, c.y) and -90 gives (c.x - r, c.y).
    juce::Point<float> polar (juce::Point<float> c, float r, float degreesFromUp)
    {
        const float a = juce::degreesToRadians (degreesFromUp);
        return {c.x + r * std::sin (a), c.y - r * std::cos (a)};
    }

    /** Concentric arcs fading outwards: the "sound" motif of the pictures. */
    void drawWaves (juce::Graphics& g, juce::Point<float> c, float firstRadius, float step, int count,
                    float centreDegrees, float spanDegrees, juce::Colour colour, float width)
    {
        // Ring i has radius firstRadius + i * step; every call here draws three, which keep 100,
        // 72 and 44 percent of the colour's alpha from the inside out.
        for (int i = 0; i < count; ++i)
        {
            const float r = firstRadius + step * (float)i;
            juce::Path arc;
            // The arc is centred on centreDegrees, measured clockwise from up, so 90 opens to the
            // right, -90 to the left, and a 360 degree span closes the ring.
            arc.addCentredArc (c.x, c.y, r, r, 0.0f, juce::degreesToRadians (centreDegrees - spanDegrees * 0.5f),
                               juce::degreesToRadians (centreDegrees + spanDegrees * 0.5f), true);
            g.setColour (colour.withMultipliedAlpha (1.0f - 0.28f * (float)i));
            art::strokeRound (g, arc, width);
        }
    }

    // --- logo ---

    /** The emblem: a sphere with an orbit, the same motif as the program's sphere view. */
    void drawEmblem (juce::Graphics& g, juce::Rectangle<float> a, juce::Colour ring, juce::Colour orbit, float line)
    {
        const auto c = a.getCentre ();
        // Taking the line width off the half-width keeps the centred stroke inside a, with half a
        // line to spare.
        const float r = a.getWidth () * 0.5f - line;
        g.setColour (ring);
        g.drawEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (c), line);
        juce::Path p;
        // The orbit is a flat ellipse, 2r wide and 0.7r tall, tilted by -0.45 rad about the centre
        // and stroked over the ring; the filled core drawn after it is 0.55r across.
        p.addEllipse (juce::Rectangle<float> (2 * r, 0.7f * r).withCentre (c));
        p.applyTransform (juce::AffineTransform::rotation (-0.45f, c.x, c.y));
        g.setColour (orbit);
        g.strokePath (p, juce::PathStrokeType (line));
        g.fillEllipse (juce::Rectangle<float> (r * 0.55f, r * 0.55f).withCentre (c));
    }

    void drawWordmark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour textColour, juce::Colour ringColour,
                       juce::Colour orbitColour)
    {
        const float h = area.getHeight ();
        // The emblem takes a square as wide as the area is tall, at its left; the text starts 1.38
        // heights in, leaving a gap of 0.38 heights.
        drawEmblem (g, area.withWidth (h), ringColour, orbitColour, h * 0.085f);
        const float textLeft = area.getX () + h * 1.38f;
        auto f = art::font (h * 1.0f, true);
        f.setExtraKerningFactor (0.2f);
        // The text height comes from art::fittedHeight for the width between textLeft and the
        // area's right edge, with 1.02 h asked for and the same 0.2 kerning the text is drawn
        // with; in the logo h = 28, so the text starts at 40.64 and has 189.36 px up to 230.
        const float fitted = art::fittedHeight ("TREVANT", area.getRight () - textLeft, h * 1.02f, true, 0.2f);
        f = art::font (fitted, true);
        f.setExtraKerningFactor (0.2f);
        g.setColour (textColour);
        art::drawCaption (g, "TREVANT", f, textLeft, area.getCentreY ());
    }

    void addLogo (ArtworkSet& set)
    {
        // The 228 x 28 wordmark sits 2 px in from every edge of the 232 x 32 image.
        auto img = set.add ("LMO_Trevant_Logo", 232, 32, true);
        juce::Graphics g (img);
        drawWordmark (g, {2.0f, 2.0f, 228.0f, 28.0f}, juce::Colour (0xffe6e9ec), art::colours::text,
                      art::colours::cyan);
    }

    // --- icons ---

    void addPlayIcon (ArtworkSet& set)
    {
        auto img = set.add ("PlayIcon", 192, 192, true);
        juce::Graphics g (img);
        // A 184 px accent disc with a 4 px lighter rim; the triangle's centroid, ((74 + 140 + 74)
        // / 3, (54 + 96 + 138) / 3), lands exactly on the disc's centre (96, 96).
        g.setColour (art::colours::accent);
        g.fillEllipse (4.0f, 4.0f, 184.0f, 184.0f);
        g.setColour (art::colours::accent.brighter (0.25f));
        g.drawEllipse (6.0f, 6.0f, 180.0f, 180.0f, 4.0f);
        juce::Path t;
        t.addTriangle (74.0f, 54.0f, 140.0f, 96.0f, 74.0f, 138.0f);
        g.setColour (juce::Colours::white);
        g.fillPath (t.createPathWithRoundedCorners (8.0f));
    }

    void addWarningIcon (ArtworkSet& set)
    {
        auto img = set.add ("Warning_Icon", 198, 198, true);
        juce::Graphics g (img);
        // The 12 px ring of diameter 178 reaches 190 px across, 4 px inside the image; the 18 x 70
        // bar (y 48..118) and the 20 px dot below it (y 131..151) share the centre column x = 99.
        const auto c = juce::Point<float> (99.0f, 99.0f);
        g.setColour (art::colours::orange);
        g.drawEllipse (juce::Rectangle<float> (178.0f, 178.0f).withCentre (c), 12.0f);
        g.fillRoundedRectangle (juce::Rectangle<float> (18.0f, 70.0f).withCentre ({c.x, c.y - 16.0f}), 9.0f);
        g.fillEllipse (juce::Rectangle<float> (20.0f, 20.0f).withCentre ({c.x, c.y + 42.0f}));
    }

    // --- decoded-format pictures ---

    /** A front-facing loudspeaker cabinet with tweeter and woofer. */
    void drawSpeakerFront (juce::Graphics& g, juce::Rectangle<float> box)
    {
        // Every size follows the box width w, so the cabinet scales with its box: corners of 0.1
        // w, and a faint dark strip over the right 28 percent as side shading.
        const float w = box.getWidth ();
        g.setColour (art::colours::steel);
        g.fillRoundedRectangle (box, w * 0.1f);
        g.setColour (art::colours::edge);
        g.drawRoundedRectangle (box.reduced (1.5f), w * 0.1f, 3.0f);
        g.setColour (juce::Colours::black.withAlpha (0.12f));
        g.fillRoundedRectangle (box.withTrimmedLeft (w * 0.72f).reduced (0.0f, 3.0f).withTrimmedRight (3.0f), 4.0f);

        // Each driver is a recessed disc of radius r, an accent ring 3 px inside it, a dark cone
        // of radius 0.65 r and a cyan centre of radius 0.25 r.
        auto driver = [&] (juce::Point<float> c, float r)
        {
            g.setColour (art::colours::recess);
            g.fillEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (c));
            g.setColour (art::colours::accent);
            g.drawEllipse (juce::Rectangle<float> (2 * r - 6.0f, 2 * r - 6.0f).withCentre (c), 3.0f);
            g.setColour (juce::Colour (0xff2c333b));
            g.fillEllipse (juce::Rectangle<float> (1.3f * r, 1.3f * r).withCentre (c));
            g.setColour (art::colours::cyan);
            g.fillEllipse (juce::Rectangle<float> (0.5f * r, 0.5f * r).withCentre (c));
        };
        // Tweeter of radius 0.17 w at 22 percent of the height, woofer of 0.36 w at 62 percent; in
        // an 86 x 164 box that is radius 14.6 at y 36 and radius 31 at y 101.7, ending at 132.7,
        // above the 6 px slot at 147.6.
        driver ({box.getCentreX (), box.getY () + box.getHeight () * 0.22f}, w * 0.17f);
        driver ({box.getCentreX (), box.getY () + box.getHeight () * 0.62f}, w * 0.36f);
        g.setColour (art::colours::recess);
        g.fillRoundedRectangle (juce::Rectangle<float> (w * 0.3f, 6.0f)
                                    .withCentre ({box.getCentreX (), box.getBottom () - box.getHeight () * 0.1f}),
                                3.0f);
    }

    void addStereoPicture (ArtworkSet& set)
    {
        auto img = set.add ("NC_Stereo", 389, 219, false);
        juce::Graphics g (img);
        const float boxW = 86.0f, boxH = 164.0f, top = 18.0f;
        // The cabinets sit 30 px from either side; the right one starts at 389 - 30 - 86 = 273.
        const float lx = 30.0f, rx = 389.0f - 30.0f - boxW;

        g.setColour (juce::Colours::black.withAlpha (0.22f));
        // The shadows reach 6 px past each side of a box and down to y 200; they are drawn first
        // so the cabinets cover their upper part.
        for (float x : {lx, rx})
            g.fillEllipse (x - 6.0f, top + boxH - 4.0f, boxW + 12.0f, 22.0f);

        // Sound leaving both cabinets towards the listener between them.
        drawWaves (g, {lx + boxW, top + boxH * 0.5f}, 26.0f, 20.0f, 3, 90.0f, 70.0f, art::colours::cyan, 4.0f);
        // Each set of arcs starts at a cabinet's inner edge at mid-height and opens inwards, 70
        // degrees wide, at radii 26, 46 and 66.
        drawWaves (g, {rx, top + boxH * 0.5f}, 26.0f, 20.0f, 3, -90.0f, 70.0f, art::colours::cyan, 4.0f);

        // The cabinets come after the waves and shadows, so they paint over any part of those
        // behind them.
        drawSpeakerFront (g, {lx, top, boxW, boxH});
        drawSpeakerFront (g, {rx, top, boxW, boxH});

        g.setColour (art::colours::text);
        const auto f = art::font (18.0f, true);
        // Each caption sits under its cabinet's centre, at y 207.
        art::drawCaption (g, "L", f, lx + boxW * 0.5f, 207.0f, juce::Justification::horizontallyCentred);
        art::drawCaption (g, "R", f, rx + boxW * 0.5f, 207.0f, juce::Justification::horizontallyCentred);
    }

    void addBinauralPicture (ArtworkSet& set)
    {
        auto img = set.add ("NC_Binaural", 353, 522, false);
        juce::Graphics g (img);
        const float cx = 176.5f;
        // The head is 184 x 232, from x 84.5 to 268.5 and y 104 to 336, on the image's centre
        // column cx.
        const juce::Rectangle<float> head (cx - 92.0f, 104.0f, 184.0f, 232.0f);

        // Shoulders and neck.
        juce::Path bust;
        // Each x pair mirrors about cx = 176.5 (10 and 343, 120 and 233, 128 and 225); the neck's
        // top at y 330 lies under the head's bottom at 336, so the head hides the join.
        bust.startNewSubPath (10.0f, 522.0f);
        bust.cubicTo (10.0f, 452.0f, 40.0f, 420.0f, 120.0f, 404.0f);
        bust.lineTo (128.0f, 330.0f);
        bust.lineTo (225.0f, 330.0f);
        bust.lineTo (233.0f, 404.0f);
        bust.cubicTo (313.0f, 420.0f, 343.0f, 452.0f, 343.0f, 522.0f);
        bust.closeSubPath ();
        g.setColour (juce::Colour (0xff414b56));
        g.fillPath (bust);
        g.setColour (juce::Colours::black.withAlpha (0.18f));
        // A faint ellipse at y 318..364 shades the neck under the chin.
        g.fillEllipse (128.0f, 318.0f, 97.0f, 46.0f);

        // Head, lit from the left.
        g.setColour (art::colours::steel);
        g.fillEllipse (head);
        {
            // The saved state limits the clip to the head for the shading only and restores it at
            // the end of the block, so later drawing is not clipped.
            juce::Graphics::ScopedSaveState save (g);
            juce::Path clip;
            clip.addEllipse (head);
            g.reduceClipRegion (clip);
            g.setColour (juce::Colours::black.withAlpha (0.1f));
            // A copy of the head, shifted 26 px right and 10 px taller at each end, is clipped to
            // the head and so darkens only its right side.
            g.fillEllipse (head.translated (26.0f, 0.0f).expanded (0.0f, 10.0f));
        }

        // Headphones: band over the head, cups over the ears.
        juce::Path band;
        // The band is an arc of radii 112 x 138 about a point 6 px below the head's centre, from
        // -84 to 84 degrees; stroked wide in the recess colour and then narrow in the accent
        // colour, it reads as an outlined band.
        band.addCentredArc (cx, head.getCentreY () + 6.0f, 112.0f, 138.0f, 0.0f, juce::degreesToRadians (-84.0f),
                            juce::degreesToRadians (84.0f), true);
        g.setColour (art::colours::recess);
        art::strokeRound (g, band, 20.0f);
        g.setColour (art::colours::accent);
        art::strokeRound (g, band, 7.0f);

        for (float side : {-1.0f, 1.0f})
        {
            // Cups are centred 104 px either side of cx (72.5 and 280.5), 12 px beyond the head's
            // edges, and 20 px below the head's centre.
            const juce::Rectangle<float> cup =
                juce::Rectangle<float> (50.0f, 104.0f).withCentre ({cx + side * 104.0f, head.getCentreY () + 20.0f});
            // side is -1 on the left and +1 on the right: the pad moves 18 px towards the head
            // and, drawn before the cup, shows only on the head's side, while the cyan slot moves
            // 6 px outwards.
            const juce::Rectangle<float> pad =
                cup.translated (-side * 18.0f, 0.0f).withSizeKeepingCentre (22.0f, 88.0f);
            g.setColour (juce::Colour (0xff2a3038));
            g.fillRoundedRectangle (pad, 10.0f);
            g.setColour (art::colours::recess);
            g.fillRoundedRectangle (cup, 22.0f);
            g.setColour (art::colours::accent);
            g.drawRoundedRectangle (cup.reduced (2.0f), 20.0f, 4.0f);
            g.setColour (art::colours::cyan);
            g.fillRoundedRectangle (cup.withSizeKeepingCentre (12.0f, 52.0f).translated (side * 6.0f, 0.0f), 6.0f);

            // The arcs open outwards from each cup's centre (side * 90 degrees), 50 degrees wide,
            // at radii 40, 52 and 64.
            drawWaves (g, {cx + side * 104.0f, head.getCentreY () + 20.0f}, 40.0f, 12.0f, 3, side * 90.0f, 50.0f,
                       art::colours::cyan, 3.5f);
        }
    }

    /** A loudspeaker seen from above at `at`, its cyan front turned towards the centre of the circle. */
    void drawSpeakerTop (juce::Graphics& g, juce::Point<float> at, float degreesFromUp)
    {
        // The shapes are built about the origin with the front along the top edge (y -18..-9);
        // rotating by degreesFromUp plus pi turns that edge towards the centre of a speaker placed
        // by polar at the same angle, and the translation then moves it to at.
        const auto turn =
            juce::AffineTransform::rotation (juce::degreesToRadians (degreesFromUp) + MathConstants<float>::pi)
                .translated (at);
        juce::Path body, front, back;
        body.addRoundedRectangle (-25.0f, -18.0f, 50.0f, 36.0f, 6.0f);
        front.addRoundedRectangle (-25.0f, -18.0f, 50.0f, 9.0f, 3.0f);
        back.addRoundedRectangle (-10.0f, 4.0f, 20.0f, 7.0f, 3.0f);
        g.setColour (art::colours::steel);
        g.fillPath (body, turn);
        g.setColour (art::colours::edge);
        g.strokePath (body, juce::PathStrokeType (3.0f), turn);
        g.setColour (art::colours::cyan);
        g.fillPath (front, turn);
        g.setColour (art::colours::recess.withAlpha (0.5f));
        g.fillPath (back, turn);
    }

    void addSurroundPicture (ArtworkSet& set)
    {
        // The dashed circle of radius 140 about (208.5, 214) marks the ring the speakers stand on.
        auto img = set.add ("NC_5_1", 417, 415, false);
        juce::Graphics g (img);
        const juce::Point<float> c{208.5f, 214.0f};
        const float r = 140.0f;

        juce::Path circle, dashed;
        circle.addEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (c));
        const float dashes[] = {10.0f, 8.0f};
        juce::PathStrokeType (2.5f).createDashedStroke (dashed, circle, dashes, 2);
        g.setColour (art::colours::edge.withAlpha (0.8f));
        g.fillPath (dashed);

        struct Speaker
        {
            float degrees;
            const char* label;
        };
        // Angles run clockwise from straight up, negative to the listener's left: the centre
        // speaker at 0, the fronts at +-30 and the surrounds at +-110.
        const Speaker speakers[] = {{0.0f, "C"}, {-30.0f, "L"}, {30.0f, "R"}, {-110.0f, "LS"}, {110.0f, "RS"}};

        for (const auto& s : speakers)
        {
            // Each beam runs from 114 px out to 62 px, fading from 45 percent alpha to none
            // towards the listener; the beams are drawn before the speakers, which then cover
            // their outer ends.
            const auto a = polar (c, r - 26.0f, s.degrees);
            const auto b = polar (c, 62.0f, s.degrees);
            juce::ColourGradient beam (art::colours::cyan.withAlpha (0.45f), a, art::colours::cyan.withAlpha (0.0f), b,
                                       false);
            g.setGradientFill (beam);
            juce::Path p;
            p.startNewSubPath (a);
            p.lineTo (b);
            art::strokeRound (g, p, 4.0f);
        }
        for (const auto& s : speakers)
            drawSpeakerTop (g, polar (c, r, s.degrees), s.degrees);

        g.setColour (art::colours::text);
        const auto f = art::font (18.0f, true);
        // Labels sit 44 px beyond the speakers; C lands at (208.5, 214 - 184), that is (208.5,
        // 30).
        for (const auto& s : speakers)
            art::drawCaption (g, s.label, f, polar (c, r + 44.0f, s.degrees).x, polar (c, r + 44.0f, s.degrees).y,
                              juce::Justification::horizontallyCentred);

        // The listener from above: shoulders, head, nose towards the centre speaker.
        g.setColour (juce::Colour (0xff55616e));
        // The shoulders form a 120 x 44 pill 8 px below the centre. The nose, tip at y 172, is
        // drawn before the 64 x 68 head, which covers it from y 180 down, so only its tip shows. A
        // darker 54 x 50 ellipse 7 px lower then sits on the head.
        g.fillRoundedRectangle (juce::Rectangle<float> (120.0f, 44.0f).withCentre (c.translated (0.0f, 8.0f)), 22.0f);
        juce::Path nose;
        nose.addTriangle (c.x - 8.0f, c.y - 28.0f, c.x + 8.0f, c.y - 28.0f, c.x, c.y - 42.0f);
        g.setColour (juce::Colour (0xff6b7886));
        g.fillPath (nose.createPathWithRoundedCorners (2.0f));
        g.fillEllipse (juce::Rectangle<float> (64.0f, 68.0f).withCentre (c));
        g.setColour (juce::Colour (0xff4b5662));
        g.fillEllipse (juce::Rectangle<float> (54.0f, 50.0f).withCentre (c.translated (0.0f, 7.0f)));
    }

    // --- About box ---

    void drawSphereArt (juce::Graphics& g, juce::Point<float> c, float r)
    {
        // The true argument makes the gradient radial, lightest above and left of the centre, so
        // the sphere looks lit from there.
        juce::ColourGradient body (juce::Colour (0xff3d4752), c.x - r * 0.4f, c.y - r * 0.5f, juce::Colour (0xff1f2429),
                                   c.x + r * 0.6f, c.y + r * 0.8f, true);
        g.setGradientFill (body);
        g.fillEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (c));

        auto ring = [&] (float rx, float ry, float rotation, juce::Colour colour, float width)
        {
            juce::Path p;
            p.addEllipse (juce::Rectangle<float> (2 * rx, 2 * ry).withCentre (c));
            p.applyTransform (juce::AffineTransform::rotation (rotation, c.x, c.y));
            g.setColour (colour);
            g.strokePath (p, juce::PathStrokeType (width));
        };
        // Three strokes form the sphere's rings: a flat one, an upright one and a rounder one
        // tilted by -0.5 rad, followed by a 3 px cyan outline just inside the edge.
        ring (r * 0.97f, r * 0.3f, 0.0f, art::colours::cyan.withAlpha (0.85f), 3.0f);
        ring (r * 0.3f, r * 0.97f, 0.0f, art::colours::accent.brighter (0.4f), 3.0f);
        ring (r * 0.97f, r * 0.62f, -0.5f, art::colours::accent.brighter (0.2f).withAlpha (0.7f), 2.0f);
        g.setColour (art::colours::cyan.withAlpha (0.5f));
        g.drawEllipse (juce::Rectangle<float> (2 * r - 3.0f, 2 * r - 3.0f).withCentre (c), 3.0f);

        // The two virtual microphones the program can aim.
        const auto left = polar (c, r * 0.62f, -48.0f).translated (0.0f, -r * 0.08f);
        const auto right = polar (c, r * 0.62f, 52.0f).translated (0.0f, r * 0.05f);
        // The left marker at -48 degrees is lifted by 0.08 r and the right one at 52 degrees
        // lowered by 0.05 r, so the pair is not mirror-symmetric. Each marker is joined to the
        // centre by a line and then covered by a 26 px disc with a coloured ring.
        for (auto [at, colour] : {std::pair{left, art::colours::orange}, std::pair{right, art::colours::lime}})
        {
            juce::Path line;
            line.startNewSubPath (c);
            line.lineTo (at);
            g.setColour (colour.withAlpha (0.8f));
            art::strokeRound (g, line, 3.0f);
            g.setColour (art::colours::list);
            g.fillEllipse (juce::Rectangle<float> (26.0f, 26.0f).withCentre (at));
            g.setColour (colour);
            g.drawEllipse (juce::Rectangle<float> (26.0f, 26.0f).withCentre (at), 3.5f);
        }
        // The white centre dot is drawn last, over the starts of both lines.
        g.setColour (juce::Colours::white);
        g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (c));
    }

    void addAboutBox (ArtworkSet& set)
    {
        auto img = set.add ("AboutBox", 800, 450, false);
        juce::Graphics g (img);
        const auto bounds = img.getBounds ().toFloat ();

        // A vertical gradient over the whole 800 x 450 image, lighter at the top.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff1f3f5), 0.0f, 0.0f, juce::Colour (0xffd9dde1), 0.0f,
                                                 450.0f, false));
        g.fillRect (bounds);

        // Left band: the sphere with its sound field.
        const juce::Rectangle<float> band (0.0f, 0.0f, 270.0f, 450.0f);
        g.setColour (art::colours::panel);
        g.fillRect (band);
        // Full circles of radius 108, 119 and 130 surround the sphere of radius 94; both are
        // centred in the 270 px band.
        drawWaves (g, {135.0f, 225.0f}, 108.0f, 11.0f, 3, 0.0f, 360.0f, art::colours::cyan.withAlpha (0.35f), 2.0f);
        drawSphereArt (g, {135.0f, 225.0f}, 94.0f);
        g.setColour (art::colours::cyan);
        // A 4 px cyan rule along the band's right edge, at x 270.
        g.fillRect (band.getRight (), 0.0f, 4.0f, 450.0f);

        // Right: maker, product, version line (the program writes the number at (400, 182)), description.
        const float left = 306.0f;
        // The wordmark is reused at 170 x 22, so its text height is fitted to the width left after
        // its emblem.
        drawWordmark (g, {left, 62.0f, 170.0f, 22.0f}, juce::Colour (0xff4d5966), art::colours::accent,
                      art::colours::accent.brighter (0.3f));

        g.setColour (art::colours::panel);
        auto title = art::font (58.0f, true);
        title.setExtraKerningFactor (-0.01f);
        // The title starts 3 px left of the column and uses slightly tighter kerning.
        art::drawCaption (g, "Velorane", title, left - 3.0f, 132.0f);

        g.setColour (juce::Colour (0xff4d4c4c));
        art::drawCaption (g, "Version", art::font (20.0f, false), left, 194.0f);

        g.setColour (art::colours::accent);
        g.fillRect (left, 226.0f, 48.0f, 4.0f);

        g.setColour (juce::Colour (0xff4d5966));
        const auto body = art::font (17.0f, false);
        art::drawCaption (g, "Ambisonic player and converter", body, left, 262.0f);
        art::drawCaption (g, "Listen in binaural, stereo and 5.1 surround,", body, left, 292.0f);
        art::drawCaption (g, "turn the sound field, aim virtual microphones.", body, left, 316.0f);

        g.setColour (juce::Colour (0xff7b8590));
        // The literal holds UTF-8 bytes beyond ASCII, so CharPointer_UTF8 makes juce::String read
        // them as UTF-8.
        art::drawCaption (g, juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 Trevant. All rights reserved.")),
                          art::font (13.0f, false), left, 410.0f);
    }
} // namespace

namespace pictureArtwork
{
    void addAll (ArtworkSet& set)
    {
        // The add functions do not depend on each other; this order only sets the order in which
        // images are added.
        addLogo (set);
        addPlayIcon (set);
        addWarningIcon (set);
        addStereoPicture (set);
        addBinauralPicture (set);
        addSurroundPicture (set);
        addAboutBox (set);
    }
} // namespace pictureArtwork
