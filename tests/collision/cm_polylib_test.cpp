// Windings: base windings, trimming and splitting, bounds, copies and the
// inspection routines.
#include <gtest/gtest.h>
#include <math.h>

#include "cm_testmaps.h"
#include "support/test_support.h"

namespace {

winding *Square(float size)
{
    winding *w = CreateWinding(4);
    w->pointCount = 4;
    CM_Set(w->points[0], 0, 0, 0);
    CM_Set(w->points[1], size, 0, 0);
    CM_Set(w->points[2], size, size, 0);
    CM_Set(w->points[3], 0, size, 0);
    return w;
}

void ExpectPoint(const float *p, float x, float y, float z)
{
    EXPECT_EQ(p[0], x);
    EXPECT_EQ(p[1], y);
    EXPECT_EQ(p[2], z);
}

} // namespace

TEST(Winding, BaseWindingOfAHorizontalPlane)
{
    TestEngine_Init();
    vec3f_t n = {0, 0, 1};
    winding *w = BaseWindingForPlane(n, 8);
    ASSERT_EQ(w->pointCount, 4);
    ExpectPoint(w->points[0], 65535, 65535, 8);
    ExpectPoint(w->points[1], 65535, -65535, 8);
    ExpectPoint(w->points[2], -65535, -65535, 8);
    ExpectPoint(w->points[3], -65535, 65535, 8);
    // Its plane is the plane it was made for.
    vec3f_t pn;
    float pd;
    PlaneOfWinding(w, pn, &pd);
    EXPECT_NEAR(pn[2], 1, 1e-6f);
    EXPECT_NEAR(pd, 8, 1e-3f);
    FreeWinding(w);

    vec3f_t nan = {NAN, NAN, NAN};
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { BaseWindingForPlane(nan, 0); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "BaseWindingForPlane: no axis found");
}

TEST(Winding, TrimKeepsTheFront)
{
    TestEngine_Init();
    vec3f_t nx = {1, 0, 0};
    // Nothing in front: released, null.
    winding *w = Square(10);
    TrimWindingInPlace(&w, nx, 10, 0.1f);
    EXPECT_EQ(w, nullptr);
    w = Square(10);
    TrimWindingInPlace(&w, nx, 20, 0.1f);
    EXPECT_EQ(w, nullptr);
    // Nothing behind (some in front, the rest on the plane): unchanged.
    w = Square(10);
    winding *same = w;
    TrimWindingInPlace(&w, nx, 0, 0.1f);
    EXPECT_EQ(w, same);
    EXPECT_EQ(w->pointCount, 4);
    FreeWinding(w);
    // Split on an axial plane: the split points take its distance exactly.
    w = Square(10);
    TrimWindingInPlace(&w, nx, 3.3f, 0.1f);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->pointCount, 4);
    vec3f_t mins, maxs;
    BoundsOfWinding(w, mins, maxs);
    EXPECT_EQ(mins[0], 3.3f);
    EXPECT_EQ(maxs[0], 10.0f);
    EXPECT_NEAR(AreaOfWinding(w), 67, 1e-3f);
    FreeWinding(w);
    // A slanted cut adds a split point.
    w = Square(10);
    vec3f_t nd = {0.70710678f, 0.70710678f, 0};
    TrimWindingInPlace(&w, nd, 0.70710678f * 15, 0.1f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pointCount, 3);
    EXPECT_NEAR(AreaOfWinding(w), 12.5f, 1e-2f);
    FreeWinding(w);
}

TEST(Winding, ClipSplitsBothWays)
{
    TestEngine_Init();
    vec3f_t ny = {0, 1, 0};
    winding *w = Square(10);
    winding *front, *back;
    ClipWinding(w, ny, 4, 0.1f, &front, &back);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_NEAR(AreaOfWinding(front), 60, 1e-3f);
    EXPECT_NEAR(AreaOfWinding(back), 40, 1e-3f);
    FreeWinding(front);
    FreeWinding(back);
    ClipWinding(w, ny, -1, 0.1f, &front, &back);
    EXPECT_EQ(back, nullptr);
    ASSERT_NE(front, nullptr);
    EXPECT_NE(front, w) << "a copy";
    FreeWinding(front);
    winding *t = TrimWinding(DuplicateWinding(w), ny, 5);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(AreaOfWinding(t), 50, 1e-3f);
    FreeWinding(t);
    FreeWinding(w);
}

TEST(Winding, TooManyPointsAreRefused)
{
    TestEngine_Init();
    winding *w = CreateWinding(MAX_POINTS_ON_WINDING + 1);
    w->pointCount = MAX_POINTS_ON_WINDING + 1;
    for (int i = 0; i < w->pointCount; i++)
        CM_Set(w->points[i], cosf(i * 0.0966f) * 100, sinf(i * 0.0966f) * 100, 0);
    vec3f_t nx = {1, 0, 0};
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { TrimWindingInPlace(&w, nx, 0, 0.1f); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "ClipWinding: MAX_POINTS_ON_WINDING");
    FreeWinding(w);
}

TEST(Winding, DoubleReleaseStopsTheEngine)
{
    TestEngine_Init();
    winding *w = Square(1);
    FreeWinding(w);
    std::string message;
    // The block is gone: the guard word or the zone's own check catches
    // the second release, either way a fatal error.
    EXPECT_EQ(Test_CatchError([&] { FreeWinding(w); }, &message), ERRLVL_FATAL);
    EXPECT_TRUE(message.find("freed a freed") != std::string::npos) << message;
}

TEST(Winding, InspectionRoutines)
{
    TestEngine_Init();
    winding *w = Square(10);
    vec3f_t c;
    CenterOfWinding(w, c);
    ExpectPoint(c, 5, 5, 0);
    winding *f = FlipWinding(w);
    ExpectPoint(f->points[0], 0, 10, 0);
    ExpectPoint(f->points[3], 0, 0, 0);
    vec3f_t up = {0, 0, 1};
    EXPECT_EQ(SideOfWinding(w, up, -1), SIDE_FRONT);
    EXPECT_EQ(SideOfWinding(w, up, 1), SIDE_BACK);
    EXPECT_EQ(SideOfWinding(w, up, 0), SIDE_ON);
    vec3f_t nx = {1, 0, 0};
    EXPECT_EQ(SideOfWinding(w, nx, 5), SIDE_CROSS);

    // A point halfway along an edge is collinear and goes.
    winding *g = CreateWinding(5);
    g->pointCount = 5;
    CM_Set(g->points[0], 0, 0, 0);
    CM_Set(g->points[1], 5, 0, 0);
    CM_Set(g->points[2], 10, 0, 0);
    CM_Set(g->points[3], 10, 10, 0);
    CM_Set(g->points[4], 0, 10, 0);
    DropCollinearPoints(g);
    EXPECT_EQ(g->pointCount, 4);

    // CheckWinding accepts a good square (wound as the planes expect) and
    // names what is wrong with a bad one.
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { CheckWinding(f); }, &message), -1) << message;
    g->pointCount = 2;
    EXPECT_EQ(Test_CatchError([&] { CheckWinding(g); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "CheckWinding: 2 points");
    winding *tiny = Square(0.5f);
    EXPECT_EQ(Test_CatchError([&] { CheckWinding(tiny); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message.rfind("CheckWinding: ", 0), 0u);
    EXPECT_NE(message.find("area"), std::string::npos);
    FreeWinding(tiny);

    // The hull of two squares side by side spans both.
    winding *hull = nullptr;
    MergeIntoConvexHull(f, &hull, up);
    winding *shifted = FlipWinding(w);
    for (int i = 0; i < shifted->pointCount; i++)
        shifted->points[i][0] += 20;
    MergeIntoConvexHull(shifted, &hull, up);
    ASSERT_NE(hull, nullptr);
    vec3f_t mins, maxs;
    BoundsOfWinding(hull, mins, maxs);
    EXPECT_EQ(mins[0], 0.0f);
    EXPECT_EQ(maxs[0], 30.0f);
    EXPECT_NEAR(AreaOfWinding(hull), 300, 1e-2f);
    FreeWinding(hull);
    FreeWinding(shifted);
    FreeWinding(g);
    FreeWinding(f);
    FreeWinding(w);
}
