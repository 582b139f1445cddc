/*
 * Paints the slider thumbs, the tick scales drawn beside the horizontal, vertical and roll
 * sliders, a ring track, the sphere view's letter and marker textures, and the two pointer images.
 * Each image is created by ArtworkSet::add under a fixed name and painted through a juce::Graphics
 * bound to it. controlArtwork::addAll is the only entry point and calls the helpers in the
 * anonymous namespace one after another. The helpers share nothing but art::'s colours, fonts and
 * drawing helpers and the two scale constants, so their order only sets the order in which images
 * are added.
 */
#include "ControlArtwork.h"

#include "ArtStyle.h"
#include "ArtworkSet.h"

namespace
{
    // Chooses the mark painted at a thumb's centre; none gives a 10 px dot instead of a bar.
    enum class Grip
    {
        none,
        vertical,  // for horizontal sliders: a bar across the direction of travel
        horizontal // for vertical sliders
    };

    /** 56 x 56, drawn by the program at 28 x 28 centred on the track (track centre = 14 px). */
    void drawThumb (juce::Graphics& g, juce::Colour colour, Grip grip)
    {
        // The disc spans 5..51 px, centred on 28 in the 56 px image; the shadow, shifted 2 px down
        // and grown by 1 px, reaches 4..52 across and 6..54 down, so it still fits.
        const juce::Rectangle<float> disc (5.0f, 5.0f, 46.0f, 46.0f);
        g.setColour (juce::Colours::black.withAlpha (0.28f));
        g.fillEllipse (disc.translated (0.0f, 2.0f).expanded (1.0f));
        g.setColour (colour);
        g.fillEllipse (disc);
        g.setColour (colour.brighter (0.35f));
        // The 3 px stroke is centred 1.5 px inside the disc's edge, so the lighter rim covers
        // radius 20..23 and stays within the 23 px disc.
        g.drawEllipse (disc.reduced (1.5f), 3.0f);

        g.setColour (art::colours::list.withAlpha (0.85f));
        const auto c = disc.getCentre ();
        // vertical gives a 6 x 22 bar, horizontal the same bar turned to 22 x 6, and none the dot;
        // all are centred on the disc.
        if (grip == Grip::vertical)
            g.fillRoundedRectangle (juce::Rectangle<float> (6.0f, 22.0f).withCentre (c), 3.0f);
        else if (grip == Grip::horizontal)
            g.fillRoundedRectangle (juce::Rectangle<float> (22.0f, 6.0f).withCentre (c), 3.0f);
        else
            g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (c));
    }

    void addThumbs (ArtworkSet& set)
    {
        struct Spec
        {
            const char* name;
            juce::Colour colour;
            Grip grip;
        };
        // Each colour gets all three grips: the _H_ names take the vertical bar, the plain names
        // the horizontal bar and the _R_ names the dot.
        const Spec specs[] = {
            {"TPSThumb_H_CYAN", art::colours::cyan, Grip::vertical},
            {"TPSThumb_CYAN", art::colours::cyan, Grip::horizontal},
            {"TPSThumb_R_CYAN", art::colours::cyan, Grip::none},
            {"TPSThumb_H_ORNG", art::colours::orange, Grip::vertical},
            {"TPSThumb_ORNG", art::colours::orange, Grip::horizontal},
            {"TPSThumb_R_ORNG", art::colours::orange, Grip::none},
            {"TPSThumb_H_GREEN", art::colours::lime, Grip::vertical},
            {"TPSThumb_GREEN", art::colours::lime, Grip::horizontal},
            {"TPSThumb_R_GREEN", art::colours::lime, Grip::none},
        };
        for (const auto& s : specs)
        {
            auto img = set.add (s.name, 56, 56, true);
            juce::Graphics g (img);
            drawThumb (g, s.colour, s.grip);
        }
    }

    // The thumb centre of a 228 px slider runs from 14 to 214 px; the scale image sits 2 px in and is drawn at
    // half size, so 0 and 360 degrees fall on image pixels 24 and 424 along the scale.
    constexpr float scaleStart = 24.0f, scaleSpan = 400.0f;

    void addHorizontalScale (ArtworkSet& set)
    {
        auto img = set.add ("SliderScale_Horizontal", 448, 56, true);
        juce::Graphics g (img);
        // Ticks fall every 50 px: 24 + 400 i / 8 gives 24, 74 ... 424, and i % 4 == 0 makes i = 0,
        // 4 and 8 the 12 px majors at 24, 224 and 424, under the captions 0, 180 and 360.
        for (int i = 0; i <= 8; ++i)
        {
            const float x = scaleStart + scaleSpan * (float)i / 8.0f;
            const bool major = i % 4 == 0;
            g.setColour (major ? art::colours::mid : art::colours::mid.withAlpha (0.6f));
            // Each tick is 2 px wide, centred on x by the -1 offset.
            g.fillRect (x - 1.0f, 2.0f, 2.0f, major ? 12.0f : 7.0f);
        }
        g.setColour (art::colours::mid);
        const auto f = art::font (22.0f, false);
        for (int i = 0; i <= 2; ++i)
            art::drawCaption (g, juce::String (i * 180), f, scaleStart + scaleSpan * (float)i / 2.0f, 36.0f,
                              juce::Justification::horizontallyCentred);
    }

    // Uses the horizontal scale's positions, measured down the image; ticks hang leftwards from x
    // = 70, and the right-justified captions end at x = 52, clear of the longest tick, which
    // starts at 58.
    void addVerticalScale (ArtworkSet& set)
    {
        auto img = set.add ("SliderScale_Vertical", 72, 448, true);
        juce::Graphics g (img);
        for (int i = 0; i <= 8; ++i)
        {
            const float y = scaleStart + scaleSpan * (float)i / 8.0f;
            const bool major = i % 4 == 0;
            const float len = major ? 12.0f : 7.0f;
            g.setColour (major ? art::colours::mid : art::colours::mid.withAlpha (0.6f));
            g.fillRect (70.0f - len, y - 1.0f, len, 2.0f);
        }
        g.setColour (art::colours::mid);
        const auto f = art::font (22.0f, false);
        for (int i = 0; i <= 2; ++i) // minimum at the bottom
            art::drawCaption (g, juce::String ((2 - i) * 180), f, 52.0f, scaleStart + scaleSpan * (float)i / 2.0f,
                              juce::Justification::right);
    }

    void addRollScale (ArtworkSet& set)
    {
        // The knob's centre lies at image (44, 116); its thumb reaches 34.5 px (screen) from it, so the arc at
        // 43 px (86 in the image) clears the thumb at the top and still fits the image at its ends.
        auto img = set.add ("SliderScale_Roll", 90, 42, true);
        juce::Graphics g (img);
        const juce::Point<float> c{44.0f, 116.0f};
        const float r = 86.0f;
        juce::Path arc;
        // The arc runs from -26 to 26 degrees from up; its ends fall near x = 44 +- 86 sin 26,
        // about 6 and 82, and y = 116 - 86 cos 26, about 39, inside the 90 x 42 image, while its
        // top lies at y 30.
        arc.addCentredArc (c.x, c.y, r, r, 0.0f, juce::degreesToRadians (-26.0f), juce::degreesToRadians (26.0f), true);
        g.setColour (art::colours::mid);
        art::strokeRound (g, arc, 2.0f);
        // A 7 px tick at the arc's top, from y 23 to 30, marks zero, with its caption above at y
        // 12.
        g.fillRect (c.x - 1.0f, c.y - r - 7.0f, 2.0f, 7.0f);
        art::drawCaption (g, "0", art::font (22.0f, false), c.x, 12.0f, juce::Justification::horizontallyCentred);
    }

    void addRollTrack (ArtworkSet& set)
    {
        // A 12 px band of radius 80 round (96, 189) covers 74..86, with a 1.5 px outline at radius
        // 87 just outside; the ring reaches 9..183 across and 102..276 down, leaving room above it
        // for the zero tick (y 83..97) and caption (y 59).
        auto img = set.add ("TPSTrack_R", 192, 285, false);
        juce::Graphics g (img);
        const juce::Point<float> c{96.0f, 189.0f};
        const float r = 80.0f;
        g.setColour (art::colours::list);
        g.drawEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (c), 12.0f);
        g.setColour (art::colours::edge);
        g.drawEllipse (juce::Rectangle<float> (2 * r + 14.0f, 2 * r + 14.0f).withCentre (c), 1.5f);
        g.setColour (art::colours::mid);
        g.fillRect (c.x - 1.5f, c.y - r - 26.0f, 3.0f, 14.0f);
        art::drawCaption (g, "0", art::font (30.0f, false), c.x, c.y - r - 50.0f,
                          juce::Justification::horizontallyCentred);
    }

    void addSphereTextures (ArtworkSet& set)
    {
        // Each letter becomes a 64 x 64 image named after it in lower case (tex_f, tex_l, tex_r,
        // tex_b), painted in white only.
        for (const char* letter : {"F", "L", "R", "B"})
        {
            auto img = set.add (juce::String ("tex_") + juce::String (letter).toLowerCase (), 64, 64, false);
            juce::Graphics g (img);
            g.setColour (juce::Colours::white);
            art::drawCaption (g, letter, art::font (60.0f, true), 32.0f, 32.0f,
                              juce::Justification::horizontallyCentred);
        }
        {
            auto img = set.add ("point_mark", 64, 64, false);
            juce::Graphics g (img);
            g.setColour (juce::Colours::white);
            // The 6 px stroke is centred on a 52 px circle, so the ring covers 3..61 px around a
            // 20 px centre dot.
            g.drawEllipse (6.0f, 6.0f, 52.0f, 52.0f, 6.0f);
            g.fillEllipse (22.0f, 22.0f, 20.0f, 20.0f);
        }
        {
            auto img = set.add ("circle", 64, 64, false);
            juce::Graphics g (img);
            g.setColour (juce::Colours::white);
            g.fillEllipse (1.0f, 1.0f, 62.0f, 62.0f);
        }
    }

    void drawPointer (juce::Graphics& g, const juce::String& letter, juce::Colour colour, bool selected)
    {
        // Pointers are 116 px square, centred at 58: a dark 92 px disc, a coloured 104 px ring
        // (solid and 7 px when selected, dashed and 5 px otherwise), then the letter on top.
        const juce::Point<float> c{58.0f, 58.0f};
        g.setColour (art::colours::list.withAlpha (0.92f));
        g.fillEllipse (juce::Rectangle<float> (92.0f, 92.0f).withCentre (c));

        juce::Path ring;
        ring.addEllipse (juce::Rectangle<float> (104.0f, 104.0f).withCentre (c));
        g.setColour (colour);
        if (selected)
        {
            g.strokePath (ring, juce::PathStrokeType (7.0f));
        }
        else
        {
            juce::Path dashed;
            // Whole dash pairs round the ring, so no dash is cut where the path closes.
            const float pair = juce::MathConstants<float>::pi * 104.0f / 16.0f;
            // The ring's length is pi x 104, about 326.7 px, so a pair is about 20.4 px: a dash of
            // about 11.8 and a gap of about 8.6, sixteen times round.
            const float dashes[] = {pair * 0.58f, pair * 0.42f};
            juce::PathStrokeType (5.0f).createDashedStroke (dashed, ring, dashes, 2);
            g.fillPath (dashed);
        }
        art::drawCaption (g, letter, art::font (52.0f, true), c.x, c.y, juce::Justification::horizontallyCentred);
    }

    void addPointers (ArtworkSet& set)
    {
        // Adds four images: L in orange and R in lime, each as an OFF (dashed) and an ON (solid)
        // form.
        for (bool selected : {false, true})
        {
            const juce::String state = selected ? "ON" : "OFF";
            {
                auto img = set.add ("Custom_LR_L_Pointer_" + state + "2x", 116, 116, false);
                juce::Graphics g (img);
                drawPointer (g, "L", art::colours::orange, selected);
            }
            {
                auto img = set.add ("Custom_LR_R_Pointer_" + state + "2x", 116, 116, false);
                juce::Graphics g (img);
                drawPointer (g, "R", art::colours::lime, selected);
            }
        }
    }
} // namespace

namespace controlArtwork
{
    void addAll (ArtworkSet& set)
    {
        // The helpers do not depend on each other, so this order only sets the order in which
        // images are added.
        addThumbs (set);
        addHorizontalScale (set);
        addVerticalScale (set);
        addRollScale (set);
        addRollTrack (set);
        addSphereTextures (set);
        addPointers (set);
    }
} // namespace controlArtwork
