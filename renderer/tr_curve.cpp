// Patch grids: a rectangle of quadratic Bezier control points (each 3 x 3
// block one patch) subdivided into a vertex grid fine enough for
// r_subdivisions, with per-row and per-column error tables that let the
// tesselator drop lines the viewer is too far away to notice, and the
// insertions the world loader uses to stitch cracks between neighbours.
//
// The working grid is one 65 x 65 array indexed [row][column]; widths and
// heights never exceed it (subdivision stops growing at 65, insertions
// refuse a 66th line, callers refuse larger control rectangles).
#include "renderer/tr_local.h"

namespace {

// The working grid of one call and its two error tables: [0] columns,
// [1] rows.
DrawVertex ctrl[MAX_GRID_SIZE][MAX_GRID_SIZE];
float errorTable[2][MAX_GRID_SIZE];

void LerpGridVertex(const DrawVertex *a, const DrawVertex *b, DrawVertex *out);
void TransposeGrid(int width, int height);
void MakeMeshNormals(int width, int height);
void PutPointsOnCurve(int width, int height);
GridSurface *CreateGridSurface(int width, int height, const float *widthErrors, const float *heightErrors);

void Swap(DrawVertex &a, DrawVertex &b)
{
    const DrawVertex t = a;
    a = b;
    b = t;
}

// Midpoint of two vertexes; tangent space is left for the normals pass.
void LerpGridVertex(const DrawVertex *a, const DrawVertex *b, DrawVertex *out)
{
    for (int k = 0; k < 3; k++)
        out->xyz[k] = 0.5f * (a->xyz[k] + b->xyz[k]);
    for (int k = 0; k < 2; k++) {
        out->st[k] = 0.5f * (a->st[k] + b->st[k]);
        out->lightmap[k] = 0.5f * (a->lightmap[k] + b->lightmap[k]);
    }
    for (int k = 0; k < 4; k++)
        out->color[k] = (byte)((a->color[k] + b->color[k]) >> 1);
}

// Vertex (column i, row j) moves to (column j, row i) inside the fixed
// array: pairs that both lie inside the grid are swapped, the rest copied.
void TransposeGrid(int width, int height)
{
    if (width > height) {
        for (int i = 0; i < height; i++)
            for (int j = i + 1; j < width; j++) {
                if (j < height)
                    Swap(ctrl[j][i], ctrl[i][j]);
                else
                    ctrl[j][i] = ctrl[i][j];
            }
    } else {
        for (int i = 0; i < width; i++)
            for (int j = i + 1; j < height; j++) {
                if (j < width)
                    Swap(ctrl[i][j], ctrl[j][i]);
                else
                    ctrl[i][j] = ctrl[j][i];
            }
    }
}

// Odd lines lie on the control polygon; the curve passes through the
// midpoint of the two half-way points.
void PutPointsOnCurve(int width, int height)
{
    DrawVertex prev, next;
    for (int i = 0; i < width; i++)
        for (int j = 1; j < height; j += 2) {
            LerpGridVertex(&ctrl[j][i], &ctrl[j + 1][i], &prev);
            LerpGridVertex(&ctrl[j][i], &ctrl[j - 1][i], &next);
            LerpGridVertex(&prev, &next, &ctrl[j][i]);
        }
    for (int j = 0; j < height; j++)
        for (int i = 1; i < width; i += 2) {
            LerpGridVertex(&ctrl[j][i], &ctrl[j][i + 1], &prev);
            LerpGridVertex(&ctrl[j][i], &ctrl[j][i - 1], &next);
            LerpGridVertex(&prev, &next, &ctrl[j][i]);
        }
}

// Normals from the first distinct neighbour in eight directions, wrapping
// across the seam of a closed grid so that a cylinder is smooth there.
void MakeMeshNormals(int width, int height)
{
    static const int neighbours[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    int wrapWidth = 1;
    for (int j = 0; j < height && wrapWidth; j++) {
        vec3f_t delta;
        Vec3_Sub(ctrl[j][0].xyz, ctrl[j][width - 1].xyz, delta);
        if (Vec3_LengthSquared(delta) > 1.0f)
            wrapWidth = 0;
    }
    int wrapHeight = 1;
    for (int i = 0; i < width && wrapHeight; i++) {
        vec3f_t delta;
        Vec3_Sub(ctrl[0][i].xyz, ctrl[height - 1][i].xyz, delta);
        if (Vec3_LengthSquared(delta) > 1.0f)
            wrapHeight = 0;
    }

    for (int i = 0; i < width; i++)
        for (int j = 0; j < height; j++) {
            DrawVertex *dv = &ctrl[j][i];
            vec3f_t around[8];
            int good[8];
            for (int k = 0; k < 8; k++) {
                good[k] = 0;
                Vec3_Clear(around[k]);
                for (int dist = 1; dist <= 3; dist++) {
                    int x = i + neighbours[k][0] * dist;
                    int y = j + neighbours[k][1] * dist;
                    if (wrapWidth) {
                        if (x < 0)
                            x += width - 1;
                        else if (x >= width)
                            x -= width - 1;
                    }
                    if (wrapHeight) {
                        if (y < 0)
                            y += height - 1;
                        else if (y >= height)
                            y -= height - 1;
                    }
                    if (x < 0 || x >= width || y < 0 || y >= height)
                        break;      // off the edge: this direction gives nothing
                    vec3f_t delta;
                    Vec3_Sub(ctrl[y][x].xyz, dv->xyz, delta);
                    if (Vec3_Normalize(delta) == 0.0f)
                        continue;   // the same position: look one further
                    good[k] = 1;
                    Vec3_Copy(delta, around[k]);
                    break;
                }
            }
            vec3f_t sum = {0, 0, 0};
            for (int k = 0; k < 8; k++) {
                if (!good[k] || !good[(k + 1) & 7])
                    continue;
                vec3f_t normal;
                Vec3_Cross(around[(k + 1) & 7], around[k], normal);
                if (Vec3_Normalize(normal) == 0.0f)
                    continue;
                Vec3_Add(normal, sum, sum);
            }
            Vec3_Normalize(sum);
            Vec3_Copy(sum, dv->normal);
        }
}

// The grid record from the working grid, on the renderer's heap.
GridSurface *CreateGridSurface(int width, int height, const float *widthErrors, const float *heightErrors)
{
    const int bytes = GridSurface_Bytes(width, height);
    GridSurface *grid = (GridSurface *)ri.Malloc(bytes);
    memset(grid, 0, (size_t)bytes);
    grid->widthLodError = (float *)ri.Malloc(width * (int)sizeof(float));
    memcpy(grid->widthLodError, widthErrors, (size_t)width * sizeof(float));
    grid->heightLodError = (float *)ri.Malloc(height * (int)sizeof(float));
    memcpy(grid->heightLodError, heightErrors, (size_t)height * sizeof(float));

    grid->surfaceType = SURF_GRID;
    grid->width = width;
    grid->height = height;
    Bounds_MakeEmpty(grid->meshBounds[0], grid->meshBounds[1]);
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++) {
            DrawVertex *vert = &grid->verts[j * width + i];
            *vert = ctrl[j][i];
            Bounds_Extend(vert->xyz, grid->meshBounds[0], grid->meshBounds[1]);
        }
    Vec3_Add(grid->meshBounds[0], grid->meshBounds[1], grid->localOrigin);
    Vec3_Scale(grid->localOrigin, 0.5f, grid->localOrigin);
    vec3f_t reach;
    Vec3_Sub(grid->meshBounds[0], grid->localOrigin, reach);
    grid->meshRadius = Vec3_Length(reach);
    Vec3_Copy(grid->localOrigin, grid->lodOrigin);
    grid->lodRadius = grid->meshRadius;
    return grid;
}

// The largest distance of the curve points of the line triple (j, j+1,
// j+2) from their chords, over every row.
float LargestCurveOffset(int j, int height)
{
    float maxLen = 0;
    for (int i = 0; i < height; i++) {
        vec3f_t curve, chord;
        for (int k = 0; k < 3; k++)
            curve[k] = (ctrl[i][j].xyz[k] + ctrl[i][j + 1].xyz[k] * 2 + ctrl[i][j + 2].xyz[k]) * 0.25f;
        Vec3_Sub(ctrl[i][j + 2].xyz, ctrl[i][j].xyz, chord);
        Vec3_Normalize(chord);
        Vec3_Sub(curve, ctrl[i][j].xyz, curve);
        const float along = Vec3_Dot(curve, chord);
        vec3f_t off;
        Vec3_MulAdd(curve, -along, chord, off);
        const float len = Vec3_Length(off);
        if (len > maxLen)
            maxLen = len;
    }
    return maxLen;
}

// The working grid as a new grid record in place of the old one, keeping
// the old one's LoD origin and radius.
GridSurface *ReplaceGrid(GridSurface *old, int width, int height)
{
    MakeMeshNormals(width, height);
    vec3f_t lodOrigin;
    Vec3_Copy(old->lodOrigin, lodOrigin);
    const float lodRadius = old->lodRadius;
    R_FreeGridSurface(old);
    GridSurface *out = CreateGridSurface(width, height, errorTable[0], errorTable[1]);
    Vec3_Copy(lodOrigin, out->lodOrigin);
    out->lodRadius = lodRadius;
    return out;
}

}  // namespace

GridSurface *R_SubdividePatch(int width, int height, const DrawVertex *points)
{
    // Callers keep to the working grid; a larger rectangle is cut to its
    // first 65 x 65 points rather than written past it.
    const int stride = width;
    if (width > MAX_GRID_SIZE)
        width = MAX_GRID_SIZE;
    if (height > MAX_GRID_SIZE)
        height = MAX_GRID_SIZE;
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++)
            ctrl[j][i] = points[j * stride + i];

    const float subdivisions = r_subdivisions->floatValue;
    for (int dir = 0; dir < 2; dir++) {
        for (int k = 0; k < MAX_GRID_SIZE; k++)
            errorTable[dir][k] = 0;
        for (int j = 0; j + 2 < width; j += 2) {
            const float maxLen = LargestCurveOffset(j, height);
            if (maxLen < 0.1f) {
                errorTable[dir][j + 1] = 999;   // straight: removed below
                continue;
            }
            if (width + 2 > MAX_GRID_SIZE || maxLen <= subdivisions) {
                errorTable[dir][j + 1] = 1.0f / maxLen;
                continue;
            }
            // Split the triple into two: the later lines move two places.
            errorTable[dir][j + 2] = 1.0f / maxLen;
            width += 2;
            for (int i = 0; i < height; i++) {
                DrawVertex prev, next, mid;
                LerpGridVertex(&ctrl[i][j], &ctrl[i][j + 1], &prev);
                LerpGridVertex(&ctrl[i][j + 1], &ctrl[i][j + 2], &next);
                LerpGridVertex(&prev, &next, &mid);
                for (int k = width - 1; k > j + 3; k--)
                    ctrl[i][k] = ctrl[i][k - 2];
                ctrl[i][j + 1] = prev;
                ctrl[i][j + 2] = mid;
                ctrl[i][j + 3] = next;
            }
            j -= 2;     // the first half may need splitting again
        }
        TransposeGrid(width, height);
        const int t = width;
        width = height;
        height = t;
    }

    PutPointsOnCurve(width, height);

    // Straight lines go; the line moved into place i is not looked at again.
    for (int i = 1; i < width - 1; i++) {
        if (errorTable[0][i] != 999)
            continue;
        for (int k = i + 1; k < width; k++) {
            for (int j = 0; j < height; j++)
                ctrl[j][k - 1] = ctrl[j][k];
            errorTable[0][k - 1] = errorTable[0][k];
        }
        width--;
    }
    for (int j = 1; j < height - 1; j++) {
        if (errorTable[1][j] != 999)
            continue;
        for (int k = j + 1; k < height; k++) {
            for (int i = 0; i < width; i++)
                ctrl[k - 1][i] = ctrl[k][i];
            errorTable[1][k - 1] = errorTable[1][k];
        }
        height--;
    }

    // Grids are kept at least as wide as tall.
    if (height > width) {
        TransposeGrid(width, height);
        const int t = width;
        width = height;
        height = t;
        float columns[MAX_GRID_SIZE];
        for (int i = 0; i < width; i++)
            columns[i] = errorTable[1][width - 1 - i];
        for (int j = 0; j < height; j++)
            errorTable[1][j] = errorTable[0][j];
        for (int i = 0; i < width; i++)
            errorTable[0][i] = columns[i];
        for (int j = 0; j < height; j++)
            for (int i = 0; i < width / 2; i++)
                Swap(ctrl[j][i], ctrl[j][width - 1 - i]);
    }

    MakeMeshNormals(width, height);
    return CreateGridSurface(width, height, errorTable[0], errorTable[1]);
}

void R_FreeGridSurface(GridSurface *grid)
{
    ri.Free(grid->widthLodError);
    ri.Free(grid->heightLodError);
    ri.Free(grid);
}

GridSurface *R_GridAddColumn(GridSurface *grid, int column, int row, const vec3f_t point, float lodError)
{
    const int oldWidth = grid->width, height = grid->height;
    const int width = oldWidth + 1;
    if (width > MAX_GRID_SIZE || column < 1 || column >= width - 1 || row < 0 || row >= height)
        return nullptr;
    for (int i = 0, old = 0; i < width; i++) {
        if (i == column) {
            for (int j = 0; j < height; j++) {
                LerpGridVertex(&grid->verts[j * oldWidth + i - 1], &grid->verts[j * oldWidth + i], &ctrl[j][i]);
                if (j == row)
                    Vec3_Copy(point, ctrl[j][i].xyz);
            }
            errorTable[0][i] = lodError;
            continue;
        }
        errorTable[0][i] = grid->widthLodError[old];
        for (int j = 0; j < height; j++)
            ctrl[j][i] = grid->verts[j * oldWidth + old];
        old++;
    }
    for (int j = 0; j < height; j++)
        errorTable[1][j] = grid->heightLodError[j];
    return ReplaceGrid(grid, width, height);
}

GridSurface *R_GridAddRow(GridSurface *grid, int row, int column, const vec3f_t point, float lodError)
{
    const int width = grid->width, oldHeight = grid->height;
    const int height = oldHeight + 1;
    if (height > MAX_GRID_SIZE || row < 1 || row >= height - 1 || column < 0 || column >= width)
        return nullptr;
    for (int j = 0, old = 0; j < height; j++) {
        if (j == row) {
            for (int i = 0; i < width; i++) {
                LerpGridVertex(&grid->verts[(j - 1) * width + i], &grid->verts[j * width + i], &ctrl[j][i]);
                if (i == column)
                    Vec3_Copy(point, ctrl[j][i].xyz);
            }
            errorTable[1][j] = lodError;
            continue;
        }
        errorTable[1][j] = grid->heightLodError[old];
        for (int i = 0; i < width; i++)
            ctrl[j][i] = grid->verts[old * width + i];
        old++;
    }
    for (int i = 0; i < width; i++)
        errorTable[0][i] = grid->widthLodError[i];
    return ReplaceGrid(grid, width, height);
}
