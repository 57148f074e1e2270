#include "world_test_util.h"
namespace {
TEST_F(WorldViewTest, FrustumDebug)
{
    Render(Scene(256, 300, 64, -60, 90));
    for (int i = 0; i < frontEnd.scene.numDrawSurfs; i++) {
        int e, f; ShaderRecord *sh;
        R_UnpackSortKey(frontEnd.scene.drawSurfs[i].sortKey, &e, &sh, &f);
        vec3f_t mins, maxs;
        if (RB_SurfaceDebugBounds(frontEnd.scene.drawSurfs[i].surface, mins, maxs))
            printf("%s (%g %g %g) (%g %g %g)\n", sh->name, mins[0], mins[1], mins[2], maxs[0], maxs[1], maxs[2]);
        else printf("%s type %d\n", sh->name, *frontEnd.scene.drawSurfs[i].surface);
    }
    WorldNode *leaf = R_PointInLeaf(frontEnd.view.eye.origin);
    printf("leaf cluster %d (%g %g %g)-(%g %g %g)\n", leaf->cluster, leaf->mins[0], leaf->mins[1], leaf->mins[2], leaf->maxs[0], leaf->maxs[1], leaf->maxs[2]);
}
}  // namespace
