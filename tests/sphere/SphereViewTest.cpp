// The sphere view drawn by Mesa under the test display, read back from the X server (what a user would see).
#include "SphereScreen.h"

#include "tests/look/LookTestSupport.h"
#include "tests/support/ScreenReader.h"
#include "look/EmbeddedImage.h"
#include "sphere/SphereComponent.h"

#include <cmath>

using namespace SphereScreen;

namespace
{
    // The view's clear colour: settle treats a shot whose pixel (1, 1) differs from it as not yet
    // drawn, and the centring test counts as drawn every pixel not within 6 of it.
    const juce::Colour background (0xff0e0e0d);

    // Every test below skips when there is no primary display to read back from.
    bool haveDisplay ()
    {
        return juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay () != nullptr;
    }

    /** Runs the message loop until the condition holds or the time is up; returns the condition. */
    template <typename Condition> bool waitUntil (Condition&& condition, int timeoutMs = 10000)
    {
        // The condition is checked before the loop runs at all, so one that already holds returns
        // at once; otherwise the message loop runs in slices of at most 5 ms between checks, so
        // paints and callbacks can arrive.
        const auto end = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
        while (!condition ())
        {
            if (juce::Time::getMillisecondCounter () > end)
                return false;
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
        }
        return true;
    }

    // Exact pixel comparison; an invalid image equals nothing, not even another invalid one, so a
    // default-constructed onScreen or candidate never matches a real shot.
    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        if (!a.isValid () || !b.isValid () || a.getBounds () != b.getBounds ())
            return false;
        for (int y = 0; y < a.getHeight (); ++y)
            for (int x = 0; x < a.getWidth (); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    // The old file is deleted first, since a JUCE FileOutputStream on an existing file writes
    // after its current contents.
    void save (const juce::Image& image, const juce::String& name)
    {
        const auto file = looktest::artefactFolder ().getChildFile (name);
        file.deleteFile ();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat ().writeImageToStream (image, out);
        std::cout << "sphere screenshot: " << file.getFullPathName () << std::endl;
    }

    /** A sphere view filling a window of its own on the test display, as the toolbar holds it: as a child. */
    struct SphereWindow
    {
        // The window sits at (40, 40) on the desktop and the view fills it, so shots from the view
        // are w by h; the projected test points assume the default 600.
        explicit SphereWindow (int w = 600, int h = 600)
        {
            window.setBounds (40, 40, w, h);
            window.addAndMakeVisible (sphere);
            sphere.setBounds (0, 0, w, h);
            window.addToDesktop (0);
            window.setVisible (true);
        }
        // Detaches the view and takes the window off the desktop before the members are destroyed.
        ~SphereWindow ()
        {
            window.removeChildComponent (&sphere);
            window.removeFromDesktop ();
        }

        /** Makes a change that alters the picture and returns the picture once it is on screen and has settled:
            a new frame was drawn, the screen differs from before, and it stays the same over several reads during
            which no further frame is drawn. */
        template <typename Change> juce::Image shotAfter (Change&& change)
        {
            // The count is read before the change, so a frame drawn in response to it counts; a
            // missing frame fails the expectation but still settles and returns.
            const auto framesBefore = sphere.getFramesDrawn ();
            change ();
            EXPECT_TRUE (waitUntil ([&] { return sphere.getFramesDrawn () > framesBefore; })) << "no frame drawn";
            return settle ();
        }

        /** The picture once it differs from the last one returned and stays the same over several reads during
            which no frame is drawn. */
        juce::Image settle ()
        {

            // frames starts at -1 and candidate is invalid, so the first read can never count as a
            // repeat.
            juce::Image candidate;
            int sameReads = 0, frames = -1;
            const auto settled = waitUntil (
                [&]
                {
                    auto shot = reader.grab (sphere);
                    const auto framesNow = sphere.getFramesDrawn ();
                    // A shot counts only once its corner shows the background and it differs from
                    // the last picture returned; then identical shots with an unchanged frame
                    // count raise the count, and any other shot restarts it at 1. Trace: new
                    // picture gives 1, the same picture with no new frame gives 2, then 3, and the
                    // wait ends.
                    if (shot.getPixelAt (1, 1) != background || sameImage (shot, onScreen))
                        sameReads = 0;
                    else if (sameImage (shot, candidate) && framesNow == frames)
                        ++sameReads;
                    else
                        sameReads = 1;
                    candidate = shot;
                    frames = framesNow;
                    return sameReads >= 3;
                });
            // onScreen takes the candidate even after a timeout, so the next settle waits for a
            // picture different from this one.
            EXPECT_TRUE (settled) << "the picture did not change or did not settle";
            onScreen = candidate;
            return candidate;
        }

        // The last picture settle returned; a change that must end in an identical picture has to
        // clear it first, or settle cannot accept it.
        juce::Image onScreen;
        juce::Component window;
        SphereComponent sphere;
        ScreenReader reader;
    };
} // namespace

// Test points are projected with the fixed base orientation onto the 600-pixel side of the default
// window; colour counts in small squares around them decide what is drawn there.
TEST (SphereView, LayoutsAndHeadRotationOnScreen)
{
    if (!haveDisplay ())
        GTEST_SKIP () << "no display";

    // The radius at which labels and pointers are placed.
    constexpr double r = 0.9;
    // Arrow-head points sit at 0.8 along the direction and 0.02 to the side, inside the head and
    // clear of the cross's bars.
    const auto frontArrow = project (base, arrowHead ({0, 0, -1}), 600);
    const auto sideArrow = project (base, arrowHead ({0.3, 0, -0.5}), 600);
    const auto surroundArrow = project (base, arrowHead ({1, 0, 0.2}), 600);
    const auto labelL = project (base, along ({1, 0.1, 0.15}, r), 600);
    // Counts teal pixels in the 3 by 3 square around a point.
    const auto teal = [] (const juce::Image& image, juce::Point<int> at) { return countAround (image, at, 1, isTeal); };

    SphereWindow window;
    const auto layout0 = window.shotAfter ([] {});
    save (layout0, "sphere-layout-0.png");
    EXPECT_EQ (teal (layout0, frontArrow), 0) << "the front arrow is black";
    EXPECT_GT (teal (layout0, sideArrow), 0) << "the front-left arrow is teal";
    // A wider 5 by 5 square, so a missing surround arrow is not mistaken for a small offset.
    EXPECT_EQ (countAround (layout0, surroundArrow, 2, isTeal), 0) << "no surround arrow";
    // The 17 by 17 square around the L label's position must hold more than 10 letter-grey pixels.
    EXPECT_GT (countAround (layout0, labelL, 8, isLetter), 10) << "the L label";

    const auto layout1 = window.shotAfter ([&] { window.sphere.applyMarkerLayout (1); });
    save (layout1, "sphere-layout-1.png");
    EXPECT_GT (teal (layout1, frontArrow), 0) << "all five arrows are teal";
    EXPECT_GT (teal (layout1, sideArrow), 0);
    EXPECT_GT (teal (layout1, surroundArrow), 0) << "the left surround arrow";

    // The left pointer is selected: 45 degrees to the front-left.
    const auto leftPointer = project (base, along ({std::sin (pi / 4), 0, -std::cos (pi / 4)}, r), 600);
    const auto layout2 = window.shotAfter ([&] { window.sphere.applyMarkerLayout (2); });
    save (layout2, "sphere-layout-2.png");
    for (const auto arrow : std::array<juce::Point<int>, 3>{frontArrow, sideArrow, surroundArrow})
        EXPECT_EQ (teal (layout2, arrow), 0) << "no arrows in custom stereo";
    // Without arrows the front arrow's place is lighter: the arrow of layout 0 was black.
    EXPECT_GT (brightness (layout2.getPixelAt (frontArrow.x, frontArrow.y)),
               brightness (layout0.getPixelAt (frontArrow.x, frontArrow.y)) + 15);
    // A 61 by 61 square, so the ring is found wherever in it the drawn image falls.
    EXPECT_GT (countAround (layout2, leftPointer, 30, isPointerRing), 30) << "the left pointer";

    // Selecting the right pointer gives the left one its other image.
    const auto rightSelected = window.shotAfter ([&] { window.sphere.setSelectedPointer (1); });
    EXPECT_GT (countAround (rightSelected, leftPointer, 30, isPointerRing), 30);
    // The left ring keeps its warm colour, yet the picture must change, so the unselected image
    // differs from the selected one.
    EXPECT_FALSE (sameImage (rightSelected, layout2));

    // Turned toward the viewer, the right pointer shows as well.
    const auto rightTurn = 2 * pi - 2.3;
    const auto rightPointer = project (base, along ({std::sin (rightTurn), 0, -std::cos (rightTurn)}, r), 600);
    const auto rightMoved = window.shotAfter ([&] { window.sphere.setRightPointer (0, rightTurn); });
    save (rightMoved, "sphere-layout-2-right-pointer-moved.png");
    // The spot shows no ring colour before the move, so the count after it comes from the moved
    // pointer.
    EXPECT_EQ (countAround (rightSelected, rightPointer, 30, isPointerRing), 0);
    EXPECT_GT (countAround (rightMoved, rightPointer, 30, isPointerRing), 30) << "the right pointer";

    // Head turned 90 degrees to the right: the F label stands where L stood, the arrows stay.
    const auto turned = window.shotAfter (
        [&]
        {
            // Layout 0 is restored first so the arrows and labels can be compared with the first
            // shot; only the view rotation then differs.
            window.sphere.applyMarkerLayout (0);
            window.sphere.setViewRotation (pi / 2, 0, 0);
        });
    save (turned, "sphere-horizontal-90.png");
    EXPECT_GT (countAround (turned, labelL, 8, isLetter), 10) << "a label where L was";
    // Counts pixels whose letter-or-not state differs from layout 0, so the label there must be a
    // different glyph, not L again.
    int differing = 0;
    for (int y = labelL.y - 8; y <= labelL.y + 8; ++y)
        for (int x = labelL.x - 8; x <= labelL.x + 8; ++x)
            differing += isLetter (turned.getPixelAt (x, y)) != isLetter (layout0.getPixelAt (x, y)) ? 1 : 0;
    EXPECT_GT (differing, 10) << "another letter where L was";
    // Exact equality: the arrows are fixed in the scene while the view turns.
    EXPECT_EQ (turned.getPixelAt (frontArrow.x, frontArrow.y), layout0.getPixelAt (frontArrow.x, frontArrow.y))
        << "the front arrow did not move";
    EXPECT_GT (teal (turned, sideArrow), 0) << "the front-left arrow did not move";
}

// Angles are read only after the scene is ready; the defaults are the left pointer at +pi/4 and
// the right at -pi/4, both level.
TEST (SphereView, PointerAnglesReadBackOnceTheContextExists)
{
    if (!haveDisplay ())
        GTEST_SKIP () << "no display";

    SphereWindow window;
    ASSERT_TRUE (waitUntil ([&] { return window.sphere.isSceneReady (); }));
    const auto angles = window.sphere.getPointerAngles ();
    EXPECT_NEAR (angles.leftElevation, 0.0, 1e-6);
    EXPECT_NEAR (angles.leftAzimuth, pi / 4, 1e-6);
    EXPECT_NEAR (angles.rightElevation, 0.0, 1e-6);
    EXPECT_NEAR (angles.rightAzimuth, -pi / 4, 1e-6);

    // As the toolbar shows them: negative angles plus a full turn, then 360 minus the azimuth in degrees.
    const auto horizontal = [] (double azimuth)
    { return 360.0 - (azimuth < 0 ? azimuth + 2 * pi : azimuth) * 180 / pi; };
    // Left: pi/4 is 45 degrees, 360 - 45 = 315. Right: -pi/4 plus 2 pi is 7 pi/4, 315 degrees, 360
    // - 315 = 45.
    EXPECT_NEAR (horizontal (angles.leftAzimuth), 315.0, 1e-4);
    EXPECT_NEAR (horizontal (angles.rightAzimuth), 45.0, 1e-4);
}

// For 600 by 300 the square's side is 300, so the drawing must be centred on (300, 150) within 2
// pixels and about 270 wide and high, within 6.
TEST (SphereView, WideAndTallViewsDrawACentredSquare)
{
    if (!haveDisplay ())
        GTEST_SKIP () << "no display";

    struct Case
    {
        int w, h;
    };
    for (const auto c : {Case{600, 300}, Case{300, 600}, Case{400, 400}})
    {
        SCOPED_TRACE (::testing::Message () << c.w << " x " << c.h);
        SphereWindow window (c.w, c.h);
        const auto shot = window.shotAfter ([] {});
        save (shot, "sphere-" + juce::String (c.w) + "x" + juce::String (c.h) + ".png");

        // The sphere of radius 0.9 fills 0.9 of the square; labels and markers stay inside the square.
        const auto drawn = looktest::opaqueBounds (
            [&]
            {
                // A transparent mask marked white wherever the shot is not background;
                // looktest::opaqueBounds then gives the drawn area.
                juce::Image mask (juce::Image::ARGB, shot.getWidth (), shot.getHeight (), true);
                for (int y = 0; y < shot.getHeight (); ++y)
                    for (int x = 0; x < shot.getWidth (); ++x)
                        if (!looktest::near (shot.getPixelAt (x, y), background, 6))
                            mask.setPixelAt (x, y, juce::Colours::white);
                return mask;
            }());
        const auto side = juce::jmin (c.w, c.h);
        EXPECT_NEAR (drawn.getCentreX (), c.w / 2, 2);
        EXPECT_NEAR (drawn.getCentreY (), c.h / 2, 2);
        EXPECT_NEAR (drawn.getWidth (), 0.9 * side, 0.02 * side);
        EXPECT_NEAR (drawn.getHeight (), 0.9 * side, 0.02 * side);
    }
}

// Frame counts show when the view draws; shots then show that a frame drawn on request matches the
// state it shows.
TEST (SphereView, DrawsOnlyWhenSomethingItShowsChanges)
{
    if (!haveDisplay ())
        GTEST_SKIP () << "no display";

    SphereWindow window;
    const auto first = window.shotAfter ([] {});
    auto& sphere = window.sphere;

    // Idle: no control moves, so no frame is drawn (the message loop runs meanwhile).
    const auto idleFrames = sphere.getFramesDrawn ();
    // Half a second of message loop gives any timer or repaint a chance to draw a frame.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (500);
    EXPECT_EQ (sphere.getFramesDrawn (), idleFrames) << "frames drawn while nothing changed";

    // Setting what is already shown draws nothing either.
    sphere.setViewRotation (0, 0, 0);
    sphere.applyMarkerLayout (0);
    sphere.setSelectedPointer (0);
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (300);
    EXPECT_EQ (sphere.getFramesDrawn (), idleFrames);

    // A control that moves draws a frame, and the picture follows it.
    const auto turned = window.shotAfter ([&] { sphere.setViewRotation (0.3, 0.1, 0); });
    EXPECT_FALSE (sameImage (turned, first));
    // Returning to zero rotation must give the first picture pixel for pixel.
    const auto back = window.shotAfter ([&] { sphere.setViewRotation (0, 0, 0); });
    EXPECT_TRUE (sameImage (back, first)) << "a frame drawn on demand looks like any other frame of that state";
}

TEST (SphereView, RapidChangesEndInThePictureOfTheLastState)
{
    if (!haveDisplay ())
        GTEST_SKIP () << "no display";

    // The state both windows end in; the rapid changes must leave no trace once it is applied.
    const auto finalState = [] (SphereComponent& sphere)
    {
        sphere.applyMarkerLayout (2);
        sphere.setViewRotation (0, 0, 0);
        sphere.setLeftPointer (0.2, 2 * pi - 0.6);
        sphere.setRightPointer (-0.1, 2 * pi - 2.0);
        sphere.setSelectedPointer (1);
    };

    // The hammered window lives in its own block, so it is gone before the fresh one, at the same
    // place on screen, is created.
    juce::Image hammered;
    {
        SphereWindow window;
        window.shotAfter ([] {});
        // Arrows are released and rebuilt and pointers moved while the render thread draws.
        juce::Random random (7);
        for (int i = 0; i < 400; ++i)
        {
            window.sphere.applyMarkerLayout (i % 3);
            window.sphere.setViewRotation (random.nextDouble () * 6, random.nextDouble () - 0.5, random.nextDouble ());
            window.sphere.setLeftPointer (random.nextDouble () - 0.5, random.nextDouble () * 6);
            window.sphere.setRightPointer (random.nextDouble () - 0.5, random.nextDouble () * 6);
            window.sphere.setSelectedPointer (i % 2);
            // Every tenth step the message loop runs for 2 ms, so changes land while frames are
            // queued or drawing rather than all before one.
            if (i % 10 == 0)
                juce::MessageManager::getInstance ()->runDispatchLoopUntil (2);
        }
        hammered = window.shotAfter ([&] { finalState (window.sphere); });
    }

    SphereWindow fresh;
    // A first shot of the default picture gives settle something the final picture must differ
    // from.
    fresh.shotAfter ([] {});
    const auto direct = fresh.shotAfter ([&] { finalState (fresh.sphere); });
    EXPECT_TRUE (sameImage (hammered, direct));
}

// The layout and pointer set before the move must be drawn again, unchanged, by the new context.
TEST (SphereView, ANewContextKeepsTheLayoutAndPointers)
{
    if (!haveDisplay ())
        GTEST_SKIP () << "no display";

    SphereWindow window;
    window.shotAfter ([] {});
    const auto before = window.shotAfter (
        [&]
        {
            window.sphere.applyMarkerLayout (2);
            window.sphere.setRightPointer (0, 2 * pi - 2.3);
        });
    const auto framesBefore = window.sphere.getFramesDrawn ();

    // Moved to another window, the view loses its context (its textures are freed) and gets a new one.
    juce::Component otherWindow;
    // Same bounds as the first window, so the view keeps its size; adding it here takes it out of
    // its old parent.
    otherWindow.setBounds (window.window.getBounds ());
    otherWindow.addToDesktop (0);
    otherWindow.setVisible (true);
    otherWindow.addAndMakeVisible (window.sphere);
    // Both waits must pass before reading: the new scene has to be built and a frame drawn after
    // the move.
    ASSERT_TRUE (waitUntil ([&] { return window.sphere.isSceneReady (); }));
    ASSERT_TRUE (waitUntil ([&] { return window.sphere.getFramesDrawn () > framesBefore; }));

    // The picture after the move should equal before, which settle would reject as unchanged;
    // clearing onScreen lets it be accepted.
    window.onScreen = {};
    const auto after = window.settle ();
    otherWindow.removeChildComponent (&window.sphere);
    otherWindow.removeFromDesktop ();
    EXPECT_TRUE (sameImage (after, before));
}

namespace
{
    /** Runs a job once on the render thread of a context of its own, with the context current. */
    struct GlThreadJob final : juce::Component, juce::OpenGLRenderer
    {
        // The renderer is set before the context is attached, so its callbacks reach this object
        // from the first frame.
        explicit GlThreadJob (std::function<void ()> jobToRun) : job (std::move (jobToRun))
        {
            setBounds (40, 40, 64, 64);
            context.setRenderer (this);
            context.attachTo (*this);
            addToDesktop (0);
            setVisible (true);
        }
        ~GlThreadJob () override
        {
            // The context is detached first, ending render-thread callbacks before the window
            // leaves the desktop and the job is destroyed.
            context.detach ();
            removeFromDesktop ();
        }

        void newOpenGLContextCreated () override {}
        void renderOpenGL () override
        {
            // done is atomic because the render thread sets it while the test's thread polls it;
            // the job runs in the first frame only.
            if (!done.load ())
            {
                job ();
                done = true;
            }
        }
        void openGLContextClosing () override {}

        std::function<void ()> job;
        std::atomic<bool> done{false};
        juce::OpenGLContext context;
    };
} // namespace

// Draws a textured billboard, then an untextured arrow, with the client arrays enabled as a caller
// would, and records GL state after each; release is checked in the same context.
TEST (SceneItem, DrawingAndReleasingOnTheRenderThread)
{
    if (!haveDisplay ())
        GTEST_SKIP () << "no display";

    using namespace juce::gl;
    // Each starts at a value the expectations reject (textureAliveAfter starts true, the bindings
    // at -1), so a job that never ran or never wrote them fails.
    GLint boundTextured = -1, boundArrow = -1;
    GLvoid *texCoordsTextured = nullptr, *texCoordsArrow = nullptr;
    GLboolean texCoordArrayAfterArrow = GL_FALSE, textureAliveBefore = GL_FALSE, textureAliveAfter = GL_TRUE;
    std::array<GLfloat, 4> colourAfterArrow{};
    unsigned int textureId = 0;
    const void* billboardTexCoords = nullptr;

    GlThreadJob probe (
        [&]
        {
            auto billboard = makeBillboard (embeddedImage ("circle_png"), 0.2f, 0.2f, {0, 0, -1}, 0.9f);
            updateBillboard (*billboard);
            auto arrow = makeArrow ({0, 0, -1}, 0.1f, 0.2f, 0.3f, 1.0f, 0.9f);
            textureId = billboard->textureId;
            billboardTexCoords = billboard->texCoords.data ();

            glEnableClientState (GL_VERTEX_ARRAY);
            glEnableClientState (GL_NORMAL_ARRAY);
            glEnableClientState (GL_TEXTURE_COORD_ARRAY);
            drawItem (*billboard);
            glGetIntegerv (GL_TEXTURE_BINDING_2D, &boundTextured);
            glGetPointerv (GL_TEXTURE_COORD_ARRAY_POINTER, &texCoordsTextured);

            drawItem (*arrow);
            glGetIntegerv (GL_TEXTURE_BINDING_2D, &boundArrow);
            glGetPointerv (GL_TEXTURE_COORD_ARRAY_POINTER, &texCoordsArrow);
            texCoordArrayAfterArrow = glIsEnabled (GL_TEXTURE_COORD_ARRAY);
            glGetFloatv (GL_CURRENT_COLOR, colourAfterArrow.data ());
            glDisableClientState (GL_VERTEX_ARRAY);
            glDisableClientState (GL_NORMAL_ARRAY);
            glDisableClientState (GL_TEXTURE_COORD_ARRAY);

            // Released on the thread of the context that made it, the texture is deleted.
            textureAliveBefore = glIsTexture (textureId);
            releaseItem (billboard);
            textureAliveAfter = glIsTexture (textureId);
            releaseItem (arrow);
        });
    // The results are read only after the render thread has set done.
    ASSERT_TRUE (waitUntil ([&] { return probe.done.load (); }));

    EXPECT_NE (textureId, 0u);
    EXPECT_EQ (boundTextured, (GLint)textureId);
    EXPECT_EQ (texCoordsTextured, billboardTexCoords);
    EXPECT_EQ (boundArrow, 0) << "an untextured item draws with texture 0";
    // The pointer still equals the billboard's texture coordinates, so drawing the arrow left it
    // untouched.
    EXPECT_EQ (texCoordsArrow, billboardTexCoords) << "an item without texture coordinates sets no pointer";
    EXPECT_EQ (texCoordArrayAfterArrow, GL_TRUE) << "the caller's texture-coordinate array stays enabled";
    // The arrow leaves the current colour at the colour it was made with: 0.1, 0.2, 0.3, 1.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (colourAfterArrow[i], (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1.0f}[i]), 1e-6);
    EXPECT_EQ (textureAliveBefore, GL_TRUE);
    EXPECT_EQ (textureAliveAfter, GL_FALSE);
}
