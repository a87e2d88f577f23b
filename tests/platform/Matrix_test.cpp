/*
 * Tests fw::Matrix operations, point transforms and the matrix a display object builds from its
 * position, scale and rotation. Cases are checked through expectMatrix, which compares all six
 * fields within 1e-9 and labels failures with the case's description.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <functional>

#include "platform/display/Sprite.hpp"
#include "platform/geom/Matrix.hpp"

using fw::Matrix;
using fw::Point;

namespace {

// The tolerance absorbs the tiny residues that cos and sin of π or π/2 leave in floating point.
void expectMatrix(const Matrix& m, const Matrix& want, const char* what) {
    EXPECT_NEAR(m.a, want.a, 1e-9) << what;
    EXPECT_NEAR(m.b, want.b, 1e-9) << what;
    EXPECT_NEAR(m.c, want.c, 1e-9) << what;
    EXPECT_NEAR(m.d, want.d, 1e-9) << what;
    EXPECT_NEAR(m.tx, want.tx, 1e-9) << what;
    EXPECT_NEAR(m.ty, want.ty, 1e-9) << what;
}

} // namespace

TEST(Matrix, OperationsTable) {
    struct Case {
        const char* what;
        std::function<Matrix()> build;
        Matrix want;
    };
    // Worked numbers: inverting (2, 0, 0, 4, 6, 8) gives tx = −6/2 = −3 and ty = −8/4 = −2. The
    // singular case has determinant 1·4 − 2·2 = 0.
    const Case cases[] = {
        {"rotate turns the translation too",
         [] { Matrix m(1, 0, 0, 1, 10, 0); m.rotate(std::numbers::pi / 2); return m; }, Matrix(0, 1, -1, 0, 0, 10)},
        {"scale scales the translation",
         [] { Matrix m(1, 0, 0, 1, 3, 4); m.scale(2, 3); return m; }, Matrix(2, 0, 0, 3, 6, 12)},
        {"concat applies this, then the argument",
         [] { Matrix m(2, 0, 0, 2, 0, 0); m.concat(Matrix(1, 0, 0, 1, 5, 7)); return m; }, Matrix(2, 0, 0, 2, 5, 7)},
        {"concat the other way round",
         [] { Matrix m(1, 0, 0, 1, 5, 7); m.concat(Matrix(2, 0, 0, 2, 0, 0)); return m; }, Matrix(2, 0, 0, 2, 10, 14)},
        {"invert",
         [] { Matrix m(2, 0, 0, 4, 6, 8); m.invert(); return m; }, Matrix(0.5, 0, 0, 0.25, -3, -2)},
        {"invert of a singular matrix keeps it",
         [] { Matrix m(1, 2, 2, 4, 1, 1); EXPECT_FALSE(m.invert()); return m; }, Matrix(1, 2, 2, 4, 1, 1)},
        {"createBox scales, rotates, then translates",
         [] { Matrix m; m.createBox(2, 3, std::numbers::pi, 5, 6); return m; }, Matrix(-2, 0, 0, -3, 5, 6)},
    };
    for (const auto& c : cases) expectMatrix(c.build(), c.want, c.what);
}

TEST(Matrix, TransformPointAndInverseRoundTrip) {
    Matrix m;
    // The round trip combines scale, rotation, translation and shear, so invert must handle a
    // general matrix.
    m.createBox(1.5, -0.5, 0.7, 12, -3);
    m.concat(Matrix(1, 0.2, -0.1, 1, 4, 9));
    Point p(3.25, -8.5);
    Point q = m.transformPoint(p);
    Matrix inv = m;
    ASSERT_TRUE(inv.invert());
    Point back = inv.transformPoint(q);
    EXPECT_NEAR(back.x, p.x, 1e-9);
    EXPECT_NEAR(back.y, p.y, 1e-9);
    // deltaTransformPoint ignores translation, so (1, 0) maps to the first column (a, b).
    Point d = m.deltaTransformPoint({1, 0});
    EXPECT_NEAR(d.x, m.a, 1e-12);
    EXPECT_NEAR(d.y, m.b, 1e-12);
}

// A display object's matrix is scale, then rotation, then translation; setting a matrix gives the
// parts back, and setting one part keeps the others.
TEST(Matrix, DisplayObjectComposesAndDecomposes) {
    fw::Sprite s;
    s.set_x(10);
    s.set_y(20);
    s.set_scaleX(2);
    s.set_scaleY(3);
    s.set_rotation(90);
    // With rotation 90: a = 2·cos 90° = 0, b = 2·sin 90° = 2, c = −3·sin 90° = −3, d = 3·cos 90° =
    // 0.
    expectMatrix(s.get_transform().get_matrix(), Matrix(0, 2, -3, 0, 10, 20), "composed");
    EXPECT_EQ(s.get_matrix().a, 0.0);  // exact at right angles

    Matrix m;
    m.createBox(0.5, -4, std::numbers::pi / 6, -7, 8);
    s.get_transform().set_matrix(m);
    EXPECT_DOUBLE_EQ(s.get_x(), -7);
    EXPECT_DOUBLE_EQ(s.get_y(), 8);
    EXPECT_NEAR(s.get_scaleX(), 0.5, 1e-12);
    EXPECT_NEAR(s.get_scaleY(), -4, 1e-12);
    EXPECT_NEAR(s.get_rotation(), 30, 1e-9);
    expectMatrix(s.get_matrix(), m, "kept exactly");

    s.set_x(1);
    s.set_alpha(0.5);
    expectMatrix(s.get_matrix(), Matrix(m.a, m.b, m.c, m.d, 1, 8), "moving keeps the rest");

    s.set_rotation(-270);  // normalised into (-180, 180]
    EXPECT_DOUBLE_EQ(s.get_rotation(), 90);
    // 540 − 360 = 180, which stays inside the range because the upper bound is included.
    s.set_rotation(540);
    EXPECT_DOUBLE_EQ(s.get_rotation(), 180);
}
