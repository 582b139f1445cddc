/*
 * Turns a tracker's field matrix into a GL rotation in the view's axes, and draws the
 * view-direction line and dot with immediate-mode GL.
 */
#include "sphere/ViewDirectionMarker.h"

#include <juce_opengl/juce_opengl.h>

using namespace juce::gl;

sphere::Matrix4 ViewDirectionMarker::headMatrix (const std::array<float, 9>& field)
{
    // The view's axes in the module's: x = -Y (right), y = Z (up), z = -X (behind). P F P^T, P proper.
    static constexpr int axis[3] = {1, 2, 0};
    static constexpr float sign[3] = {-1.0f, 1.0f, -1.0f};
    auto m = sphere::identityMatrix ();
    // Entry (row, column) goes to index column * 4 + row, column-major; for row 0, column 0,
    // field[4] is taken with sign (-1)(-1) = +1.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m[(size_t)(column * 4 + row)] = sign[row] * sign[column] * field[(size_t)(axis[row] * 3 + axis[column])];
    return m;
}

void ViewDirectionMarker::draw (float radius)
{
    glDisable (GL_LIGHTING);
    glDisable (GL_TEXTURE_2D);
    glColor4f (0x5c / 255.0f, 0x7a / 255.0f, 0x91 / 255.0f, 1.0f);
    glLineWidth (3.0f);
    glBegin (GL_LINES);
    glVertex3f (0.0f, 0.0f, 0.0f);
    glVertex3f (0.0f, 0.0f, -radius);
    glEnd ();
    glPointSize (9.0f);
    glBegin (GL_POINTS);
    glVertex3f (0.0f, 0.0f, -radius);
    glEnd ();
    // Width, size and colour go back to 1 and white, so later drawing does not inherit them.
    glLineWidth (1.0f);
    glPointSize (1.0f);
    glColor4f (1.0f, 1.0f, 1.0f, 1.0f);
}
