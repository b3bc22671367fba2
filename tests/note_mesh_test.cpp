// The note mesh: a closed, consistently wound solid whose faces follow the
// three run rules, with the outward normals the facing test relies on.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "scene/note_mesh.h"

namespace {

struct V {
    int64_t x, y, z;
};
// Looks a vertex up by its 1-based number, as faces store it, in 64 bits so the cross and dot
// products cannot overflow.
V At(uint16_t n) { return V{NoteVertices[n - 1].x, NoteVertices[n - 1].y, NoteVertices[n - 1].z}; }
V Sub(V a, V b) { return V{a.x - b.x, a.y - b.y, a.z - b.z}; }
V Cross(V a, V b) { return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
int64_t Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TEST(NoteMesh, VerticesAreTwoCapsOfOneOutline) {
    // Vertices 1 to 19 are the outline at y = 0 and 20 to 38 the same outline at y = 20, so vertex
    // k + 19 sits straight above vertex k.
    for (int k = 1; k <= 19; ++k) {
        EXPECT_EQ(At(k).y, 0) << k;
        EXPECT_EQ(At(k + 19).y, 20) << k;
        EXPECT_EQ(At(k + 19).x, At(k).x) << k;
        EXPECT_EQ(At(k + 19).z, At(k).z) << k;
    }
    EXPECT_EQ(At(3).x, 7);
    EXPECT_EQ(At(3).z, 178);
    EXPECT_EQ(At(16).z, -229);
    EXPECT_EQ(At(17).x, -114);
}

TEST(NoteMesh, FacesFollowTheRunRules) {
    bool used[39] = {};
    // Of the 72 faces, 0 to 16 are the bottom cap, 17 to 54 the sides (two per outline edge), and
    // 55 to 71 the top cap; every vertex number must lie in 1..38 and each one must be used.
    for (int f = 0; f < 72; ++f)
        for (uint16_t v : {NoteFaces[f].vertex1, NoteFaces[f].vertex2, NoteFaces[f].vertex3}) {
            ASSERT_GE(v, 1);
            ASSERT_LE(v, 38);
            used[v] = true;
        }
    for (int v = 1; v <= 38; ++v) EXPECT_TRUE(used[v]) << "vertex " << v;
    for (int k = 1; k <= 19; ++k) {
        const int next = k == 19 ? 1 : k + 1;
        const Face& a = NoteFaces[16 + 2 * k - 1];
        const Face& b = NoteFaces[17 + 2 * k - 1];
        EXPECT_EQ(a.vertex1, k);
        EXPECT_EQ(a.vertex2, next);
        EXPECT_EQ(a.vertex3, next + 19);
        EXPECT_EQ(b.vertex1, k);
        EXPECT_EQ(b.vertex2, next + 19);
        EXPECT_EQ(b.vertex3, k + 19);
    }
    for (int j = 1; j <= 17; ++j) {
        const Face& bottom = NoteFaces[j - 1];
        const Face& top = NoteFaces[55 + j - 1];
        // Each top face is its bottom face lifted by 19 with the first and third vertices swapped,
        // which reverses the winding so both caps face outward.
        EXPECT_EQ(top.vertex1, bottom.vertex3 + 19) << j;
        EXPECT_EQ(top.vertex2, bottom.vertex2 + 19) << j;
        EXPECT_EQ(top.vertex3, bottom.vertex1 + 19) << j;
    }
}

TEST(NoteMesh, ClosedOutwardAndNotDegenerate) {
    std::map<std::pair<int, int>, int> edges;
    int64_t sixVolumes = 0;
    for (int f = 0; f < 72; ++f) {
        const Face& face = NoteFaces[f];
        const V p1 = At(face.vertex1), p2 = At(face.vertex2), p3 = At(face.vertex3);
        const V n = Cross(Sub(p2, p1), Sub(p3, p1));
        EXPECT_FALSE(n.x == 0 && n.y == 0 && n.z == 0) << "face " << f + 1;
        if (f < 17) {
            EXPECT_LT(n.y, 0) << "bottom face " << f + 1;
        }
        if (f >= 55) {
            EXPECT_GT(n.y, 0) << "top face " << f + 1;
        }
        // Summing p1 · (p2 × p3) over the faces gives six times the enclosed signed volume, which
        // is positive only when the faces wind outward.
        sixVolumes += Dot(p1, Cross(p2, p3));
        const uint16_t v[3] = {face.vertex1, face.vertex2, face.vertex3};
        // Counts directed edges: a closed, consistently wound solid uses each directed edge
        // exactly once and its reverse exactly once, in the neighbouring face.
        for (int i = 0; i < 3; ++i) ++edges[{v[i], v[(i + 1) % 3]}];
    }
    EXPECT_GT(sixVolumes, 0);
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
    }
}

}  // namespace
