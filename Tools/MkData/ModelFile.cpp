/*
 * Turns a line-based text description of a model into the bytes of a model file. MakeModel reads a
 * line at a time into a ModelBytes: bones go to the model, and the other keywords add vertices,
 * weights or index groups to the latest surface, with the shape functions generating theirs. After
 * the last line it checks counts and indices, and only then lets Skin rebuild the weighted
 * surfaces, because Skin looks vertices up by index without checking. SetBounds follows, and Build
 * produces the bytes. Errors go through a shared `fail` callback that throws, so code after a
 * failed check does not run.
 */
#include "Tools/MkData/ModelFile.h"

#include "Tools/MkData/ModelWriter.h"
#include "Tools/MkData/XmlText.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>

namespace MkData
{
namespace
{
/// A box of half extents (x, y, z) about the origin: four vertices a face, each face its own normal
/// and the whole texture.
void AddBox(ModelBytes::Surface* pSurface, float x, float y, float z)
{
    const float faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    ModelBytes::Sub sub;
    // 0x90 marks a triangle list and 0x98, used for strips elsewhere, a triangle strip.
    ModelBytes::Group group{0x90, {}};
    for (const auto& n : faces)
    {
        // Two axes across the face, chosen so (u x v) points along the normal.
        float u[3] = {n[1] + n[2], 0, n[0]};
        // The y faces take z as their first axis. For n = (0, 1, 0), u becomes (0, 0, 1), and v,
        // computed below as n x u, is (1, 0, 0); u x v is then (0, 1, 0), the normal again.
        if (n[1] != 0)
        {
            u[0] = 0;
            u[2] = n[1];
        }
        float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        // Indices count from the vertices already in the surface, so a box can be added to one
        // that holds other shapes.
        unsigned short first = static_cast<unsigned short>(pSurface->positions.size() / 3);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            float p[3];
            // p is a corner of the cube from -1 to 1; the half extents are applied when it is
            // stored. On the +z face the corner (-1, -1) gives (-1, -1, 1) with uv (0, 1), so v
            // runs downwards from the top edge.
            for (int k = 0; k < 3; ++k)
                p[k] = n[k] + c[0] * u[k] + c[1] * v[k];
            pSurface->positions.insert(pSurface->positions.end(), {p[0] * x, p[1] * y, p[2] * z});
            pSurface->normals.insert(pSurface->normals.end(), {n[0], n[1], n[2]});
            pSurface->uv0.insert(pSurface->uv0.end(), {(c[0] + 1) * 0.5f, (1 - c[1]) * 0.5f});
        }
        // Two triangles over the face's four corners, counter-clockwise seen from outside. A whole
        // box comes to 24 vertices and 36 indices.
        for (int i : {0, 1, 2, 0, 2, 3})
            group.vertices.push_back(static_cast<unsigned short>(first + i));
    }
    sub.groups.push_back(group);
    // A box opens a sub-surface of its own, unlike the other shapes, which join the last one.
    // Groups on later lines then join the box's.
    pSurface->subs.push_back(sub);
}

/// A vertex's bone weights: up to four pairs of bone and weight.
typedef std::vector<std::pair<int, float>> Weights;

/// Gives each weighted surface its GPU bones (one per distinct set of weights, summing the global
/// bones of its pairs) and splits its groups into sub-surfaces of at most ten matrix slots.
void Skin(ModelBytes* pModel, size_t surfaceIndex, const std::vector<Weights>& weights,
          const std::function<void(const std::string&)>& fail)
{
    const int kSlots = 10;
    ModelBytes::Surface& s = pModel->surfaces[surfaceIndex];
    // Finds a global bone by its exact bone and weight, so one bone at 0.5 and at 0.25 takes two
    // entries. It is filled from the model first, which lets this surface reuse what earlier
    // surfaces added.
    std::map<std::pair<int, float>, short> globals;
    for (size_t i = 0; i < pModel->globalBones.size(); ++i)
        globals[{pModel->globalBones[i].bone, pModel->globalBones[i].weight}] = static_cast<short>(i);
    // One key per vertex: the indices of its global bones, with -1 in unused places. Vertices with
    // equal keys can share a matrix slot.
    std::vector<std::array<short, 4>> keys(weights.size());
    for (size_t v = 0; v < weights.size(); ++v)
    {
        std::array<short, 4> key = {-1, -1, -1, -1};
        for (size_t k = 0; k < weights[v].size(); ++k)
        {
            auto it = globals.find(weights[v][k]);
            if (it == globals.end())
            {
                // The last index handed out is 65534. Index 65535 would read as -1 once stored in
                // a short, the mark for an unused place.
                if (pModel->globalBones.size() >= 65535)
                    fail("too many global GPU bones");
                ModelBytes::GlobalBone bone;
                std::copy(pModel->bones[weights[v][k].first].matrix, pModel->bones[weights[v][k].first].matrix + 12,
                          bone.matrix);
                bone.weight = weights[v][k].second;
                bone.bone = static_cast<short>(weights[v][k].first);
                it = globals.emplace(weights[v][k], static_cast<short>(pModel->globalBones.size())).first;
                pModel->globalBones.push_back(bone);
            }
            key[k] = it->second;
        }
        // Sorting makes the key independent of the order of the pairs: 5 then 2 and 2 then 5 both
        // become {2, 5, -1, -1}. Only the used places are sorted, otherwise the -1s would move to
        // the front.
        std::sort(key.begin(), key.begin() + weights[v].size());
        keys[v] = key;
    }
    // The groups are copied out in order before the sub-surfaces are cleared; the old divisions
    // are dropped and new ones follow from the slot limit alone.
    std::vector<ModelBytes::Group> groups;
    for (const ModelBytes::Sub& sub : s.subs)
        groups.insert(groups.end(), sub.groups.begin(), sub.groups.end());
    s.subs.clear();
    s.gpuBones.clear();
    // The keys of the sub-surface being filled; a key's position here is its slot number.
    std::vector<std::array<short, 4>> slots;
    // Finishes the open sub-surface: records how many slots it uses and appends their keys to the
    // surface's list. That list is therefore one run per sub-surface, in order, each as long as
    // its gpuBoneCount.
    auto close = [&]()
    {
        if (s.subs.empty() || s.subs.back().groups.empty())
            return;
        s.subs.back().gpuBoneCount = static_cast<unsigned char>(slots.size());
        s.gpuBones.insert(s.gpuBones.end(), slots.begin(), slots.end());
        slots.clear();
    };
    s.subs.emplace_back();
    for (ModelBytes::Group& g : groups)
    {
        // The distinct keys this group needs. keys[v] is in range because MakeModel has already
        // checked the indices and that there is one set of weights per vertex.
        std::vector<std::array<short, 4>> mine;
        for (unsigned short v : g.vertices)
            if (std::find(mine.begin(), mine.end(), keys[v]) == mine.end())
                mine.push_back(keys[v]);
        // Groups are kept whole, so one that needs more than ten keys by itself cannot fit into
        // any sub-surface.
        if (mine.size() > size_t(kSlots))
            fail("a group of surface " + std::to_string(surfaceIndex) + " needs more than ten matrices");
        // Counts the slots needed if the group joined the open sub-surface. With 8 in use and a
        // group of 4 keys, 1 of them present, that is 11: the sub-surface is closed, and the group
        // starts the next one with slots 0 to 3.
        size_t merged = slots.size();
        for (const auto& key : mine)
            if (std::find(slots.begin(), slots.end(), key) == slots.end())
                ++merged;
        if (merged > size_t(kSlots))
        {
            close();
            s.subs.emplace_back();
        }
        for (const auto& key : mine)
            if (std::find(slots.begin(), slots.end(), key) == slots.end())
                slots.push_back(key);
        // One slot number per vertex, in the order of g.vertices. The find always succeeds,
        // because the loop above has just added any missing key.
        g.slots.clear();
        for (unsigned short v : g.vertices)
            g.slots.push_back(
                static_cast<unsigned char>(std::find(slots.begin(), slots.end(), keys[v]) - slots.begin()));
        s.subs.back().groups.push_back(g);
    }
    // The loop closes a sub-surface only when the next group does not fit, so the last one still
    // has to be finished here.
    close();
}

void Cylinder(ModelBytes::Surface* pSurface, std::vector<Weights>* pWeights, float radius, float height,
              float segmentCount, const std::vector<int>& bones, const std::function<void(const std::string&)>& fail)
{
    int segments = static_cast<int>(segmentCount);
    // Comparing with the float rejects fractions such as 8.5. Two bones are the minimum because
    // the heights and uvs below divide by rings - 1.
    if (segments < 3 || segments > 64 || segments != segmentCount || bones.size() < 2)
        fail("'cylinder' wants 3 to 64 segments and two or more bones");
    // The tube adds a weight entry for each vertex it adds. If earlier vertices lacked theirs, the
    // new entries would line up with the wrong vertices.
    if (!pSurface->positions.empty() && pWeights->size() != pSurface->positions.size() / 3)
        fail("'cylinder' joins only surfaces whose vertices all have weights");
    unsigned short first = static_cast<unsigned short>(pSurface->positions.size() / 3);
    const int rings = static_cast<int>(bones.size());
    for (int r = 0; r < rings; ++r)
        for (int j = 0; j <= segments; ++j)
        {
            // Around -z so the strips' triangles face outwards; the seam repeats with u = 1.
            float a = 6.2831853f * j / segments;
            // The rings spread evenly over the height: three bones and a height of 2 put them at y
            // = 0, 1 and 2, with v = 1, 0.5 and 0. The tube has no caps.
            pSurface->positions.insert(pSurface->positions.end(),
                                       {radius * std::cos(a), height * r / (rings - 1), -radius * std::sin(a)});
            pSurface->normals.insert(pSurface->normals.end(), {std::cos(a), 0, -std::sin(a)});
            pSurface->uv0.insert(pSurface->uv0.end(), {float(j) / segments, 1.0f - float(r) / (rings - 1)});
            pWeights->push_back({{bones[r], 1.0f}});
        }
    if (pSurface->subs.empty())
        pSurface->subs.emplace_back();
    // One strip per pair of neighbouring rings, alternating upper and lower vertices. With 4
    // segments a ring has 5 vertices, so the first strip starts 5, 0, 6, 1 (plus `first`). A strip
    // touches the bones of two rings at most, well within Skin's ten slots.
    for (int r = 0; r + 1 < rings; ++r)
    {
        ModelBytes::Group strip{0x98, {}};
        for (int j = 0; j <= segments; ++j)
        {
            strip.vertices.push_back(static_cast<unsigned short>(first + (r + 1) * (segments + 1) + j));
            strip.vertices.push_back(static_cast<unsigned short>(first + r * (segments + 1) + j));
        }
        pSurface->subs.back().groups.push_back(strip);
    }
}

/// Appends one unskinned vertex.
void AddVertex(ModelBytes::Surface* pSurface, const float (&p)[3], const float (&n)[3], float u, float v)
{
    pSurface->positions.insert(pSurface->positions.end(), {p[0], p[1], p[2]});
    pSurface->normals.insert(pSurface->normals.end(), {n[0], n[1], n[2]});
    pSurface->uv0.insert(pSurface->uv0.end(), {u, v});
}

/// A triangle-list group in the surface's last sub-surface (made when there is none).
ModelBytes::Group& AddTriangleGroup(ModelBytes::Surface* pSurface)
{
    if (pSurface->subs.empty())
        pSurface->subs.emplace_back();
    // The returned reference lasts until another group is added to this sub-surface. Sphere and
    // Drum add only vertices while they hold it.
    pSurface->subs.back().groups.push_back(ModelBytes::Group{0x90, {}});
    return pSurface->subs.back().groups.back();
}

void CheckSegments(float segmentCount, const char* pKeyword, const std::function<void(const std::string&)>& fail)
{
    // The round trip through int catches fractions: 8.5 becomes 8 and no longer matches.
    if (segmentCount < 3 || segmentCount > 64 || segmentCount != static_cast<float>(static_cast<int>(segmentCount)))
        fail(std::string("'") + pKeyword + "' wants 3 to 64 segments");
}

/// A sphere about the origin from pole (+y) to pole: `rings` bands of `segments` quads, their
/// triangles facing outwards as the cylinder's do; the poles' zero-area halves are left out.
void Sphere(ModelBytes::Surface* pSurface, float radius, float segmentCount, float ringCount,
            const std::function<void(const std::string&)>& fail)
{
    CheckSegments(segmentCount, "sphere", fail);
    // Two rings are the least that give the surface a row of vertices between the poles. Writing
    // the test as !(radius > 0) rejects NaN along with zero and negative values.
    if (ringCount < 2 || ringCount > 64 || ringCount != static_cast<float>(static_cast<int>(ringCount)) ||
        !(radius > 0))
        fail("'sphere' wants a positive radius and 2 to 64 rings");
    const int segments = static_cast<int>(segmentCount), rings = static_cast<int>(ringCount);
    const int first = static_cast<int>(pSurface->positions.size() / 3);
    // Each row has segments + 1 vertices, the poles included, so that every column keeps its own u
    // there. With 8 segments and 4 rings that makes 5 x 9 = 45 vertices.
    for (int r = 0; r <= rings; ++r)
    {
        float phi = 3.14159265f * r / rings;
        for (int j = 0; j <= segments; ++j)
        {
            float a = 6.2831853f * j / segments;
            const float n[3] = {std::sin(phi) * std::cos(a), std::cos(phi), -std::sin(phi) * std::sin(a)};
            const float p[3] = {radius * n[0], radius * n[1], radius * n[2]};
            AddVertex(pSurface, p, n, float(j) / segments, float(r) / rings);
        }
    }
    ModelBytes::Group& group = AddTriangleGroup(pSurface);
    auto at = [&](int r, int j) { return static_cast<unsigned short>(first + r * (segments + 1) + j); };
    for (int r = 0; r < rings; ++r)
        for (int j = 0; j < segments; ++j)
        {
            // In the first band at(r, j) and at(r, j + 1) are the same point, the pole, so this
            // half has no area. The other half is left out of the last band for the same reason.
            // Eight segments and 4 rings give 48 triangles.
            if (r > 0)
                group.vertices.insert(group.vertices.end(), {at(r, j), at(r + 1, j), at(r, j + 1)});
            if (r + 1 < rings)
                group.vertices.insert(group.vertices.end(), {at(r, j + 1), at(r + 1, j), at(r + 1, j + 1)});
        }
}

/// A closed cylinder along y centred on the origin: its side and two flat caps, facing outwards.
void Drum(ModelBytes::Surface* pSurface, float radius, float height, float segmentCount,
          const std::function<void(const std::string&)>& fail)
{
    CheckSegments(segmentCount, "drum", fail);
    if (!(radius > 0) || !(height > 0))
        fail("'drum' wants a positive radius and height");
    const int segments = static_cast<int>(segmentCount);
    const float half = height * 0.5f;
    int first = static_cast<int>(pSurface->positions.size() / 3);
    ModelBytes::Group& group = AddTriangleGroup(pSurface);
    // Captures `first` by reference on purpose: the cap loop moves `first` to each cap's centre,
    // and the same lambda then counts from there.
    auto index = [&](int i) { return static_cast<unsigned short>(first + i); };
    // The side: a top and a bottom ring with outward normals.
    for (int ring = 0; ring < 2; ++ring)
        for (int j = 0; j <= segments; ++j)
        {
            float a = 6.2831853f * j / segments;
            const float n[3] = {std::cos(a), 0, -std::sin(a)};
            const float p[3] = {radius * n[0], ring == 0 ? half : -half, radius * n[2]};
            AddVertex(pSurface, p, n, float(j) / segments, float(ring));
        }
    for (int j = 0; j < segments; ++j)
    {
        // The top ring fills indices 0 to segments and the bottom ring follows it. With 8 segments
        // the bottom starts at 9, and the first two triangles are 0, 9, 1 and 1, 9, 10.
        int top = j, bottom = segments + 1 + j;
        group.vertices.insert(group.vertices.end(), {index(top), index(bottom), index(top + 1)});
        group.vertices.insert(group.vertices.end(), {index(top + 1), index(bottom), index(bottom + 1)});
    }
    // The caps: a centre and a ring each, with the cap's normal.
    for (float side : {1.0f, -1.0f})
    {
        // The caps cannot reuse the side's rim vertices, whose normals point sideways. Index 0 is
        // now the centre and 1 to segments + 1 the ring, whose last vertex repeats the first so
        // that j + 1 exists for the final triangle.
        first = static_cast<int>(pSurface->positions.size() / 3);
        const float n[3] = {0, side, 0};
        const float centre[3] = {0, side * half, 0};
        AddVertex(pSurface, centre, n, 0.5f, 0.5f);
        for (int j = 0; j <= segments; ++j)
        {
            float a = 6.2831853f * j / segments;
            const float p[3] = {radius * std::cos(a), side * half, -radius * std::sin(a)};
            AddVertex(pSurface, p, n, 0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
        }
        // Seen from below, the ring runs the other way round, so the lower cap swaps two indices
        // to keep its triangles facing outwards.
        for (int j = 1; j <= segments; ++j)
            if (side > 0)
                group.vertices.insert(group.vertices.end(), {index(0), index(j), index(j + 1)});
            else
                group.vertices.insert(group.vertices.end(), {index(0), index(j + 1), index(j)});
    }
}

void SetBounds(ModelBytes* pModel)
{
    // Starts inside out, so that the first vertex sets both limits.
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const ModelBytes::Surface& s : pModel->surfaces)
        for (size_t i = 0; i + 2 < s.positions.size(); i += 3)
            for (int k = 0; k < 3; ++k)
            {
                lo[k] = std::min(lo[k], s.positions[i + k]);
                hi[k] = std::max(hi[k], s.positions[i + k]);
            }
    // Still inside out means that no surface has a vertex; the box then keeps the values
    // ModelBytes gave it.
    if (lo[0] > hi[0])
        return;
    for (int k = 0; k < 3; ++k)
    {
        // The box holds the centre and then the half extents, and the same six numbers a second
        // time. For x from -1 to 3 the centre is 1 and the half extent 2. Positions are taken as
        // written, before any bone moves them.
        pModel->box[k] = pModel->box[6 + k] = (lo[k] + hi[k]) * 0.5f;
        pModel->box[3 + k] = pModel->box[9 + k] = (hi[k] - lo[k]) * 0.5f;
    }
}
} // namespace

std::string MakeModel(const std::string& text, const std::string& fileName)
{
    ModelBytes model;
    // Runs parallel to model.surfaces: one list per surface, with one entry per vertex if the
    // surface is skinned and none if it is not.
    std::vector<std::vector<Weights>> weights;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) { throw Error(fileName + ":" + std::to_string(lineNumber) + ": " + why); };
    while (std::getline(lines, line))
    {
        ++lineNumber;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword))
            continue;
        if (keyword == "surface")
        {
            model.surfaces.emplace_back();
            continue;
        }
        if (keyword == "bone")
        {
            // bone NAME PARENT [12 matrix floats, row by row]; PARENT is an earlier bone or "-".
            ModelBytes::Bone bone;
            std::string parent;
            if (!(words >> bone.name >> parent) || bone.name.size() > 63)
                fail("'bone' wants a name of at most 63 characters and a parent");
            if (parent != "-")
            {
                // Searches only the bones read so far, so a parent's index is always lower than
                // its child's and no cycle can form. With "-" the bone keeps its default parent.
                auto it = std::find_if(model.bones.begin(), model.bones.end(),
                                       [&parent](const ModelBytes::Bone& b) { return b.name == parent; });
                if (it == model.bones.end())
                    fail("parent bone '" + parent + "' is not defined before");
                bone.parent = static_cast<short>(it - model.bones.begin());
            }
            std::vector<float> matrix;
            float v;
            while (words >> v)
                matrix.push_back(v);
            // The loop stops at the end of the line or at a word that is not a number, and eof
            // tells the two apart. With no numbers at all the bone keeps its default matrix.
            if (!words.eof() || (!matrix.empty() && matrix.size() != 12))
                fail("a bone's matrix is 12 numbers");
            std::copy(matrix.begin(), matrix.end(), bone.matrix);
            if (model.bones.size() == 255)
                fail("a model holds at most 255 bones");
            model.bones.push_back(bone);
            continue;
        }
        // Bones belong to the model and may come before any surface; everything from here on adds
        // to the latest surface.
        if (model.surfaces.empty())
            fail("'" + keyword + "' before the first 'surface'");
        ModelBytes::Surface& s = model.surfaces.back();
        // Must come before weights.back() is used below, so that back() is the current surface's
        // list and not an earlier one's.
        weights.resize(model.surfaces.size());
        if (keyword == "weights")
        {
            // weights BONE W [BONE W ...]: one line a vertex, up to four bones.
            Weights w;
            std::string name;
            float weight;
            while (words >> name)
            {
                if (!(words >> weight))
                    fail("'weights' wants pairs of a bone and a weight");
                auto it = std::find_if(model.bones.begin(), model.bones.end(),
                                       [&name](const ModelBytes::Bone& b) { return b.name == name; });
                if (it == model.bones.end())
                    fail("bone '" + name + "' is not defined");
                w.emplace_back(int(it - model.bones.begin()), weight);
            }
            // Skin's keys have four places, so more pairs than that would write past their end.
            if (w.empty() || w.size() > 4)
                fail("'weights' wants one to four bones");
            weights.back().push_back(w);
            continue;
        }
        std::vector<float> values;
        std::string word;
        std::string formatName;
        // The format name is taken off first, because the loop below expects numbers.
        if (keyword == "format" && !(words >> formatName))
            fail("'format' wants f32 or s16 and the fraction bits");
        std::vector<int> ringBones;
        while (words >> word)
        {
            // After three numbers the rest of a cylinder line is bone names, so even a bone named
            // "1" is found as a bone there.
            if (keyword == "cylinder" && values.size() == 3)
            {
                auto it = std::find_if(model.bones.begin(), model.bones.end(),
                                       [&word](const ModelBytes::Bone& b) { return b.name == word; });
                if (it == model.bones.end())
                    fail("bone '" + word + "' is not defined");
                ringBones.push_back(int(it - model.bones.begin()));
                continue;
            }
            char* pEnd = nullptr;
            float v = std::strtof(word.c_str(), &pEnd);
            // strtof stops at the first character it cannot use, so "1.5x" leaves pEnd at the x
            // and is refused.
            if (*pEnd)
                fail("'" + word + "' is not a number");
            values.push_back(v);
        }
        auto want = [&](size_t n)
        {
            if (values.size() != n)
                fail("'" + keyword + "' wants " + std::to_string(n) + " numbers");
        };
        if (keyword == "position" || keyword == "normal")
        {
            want(3);
            auto& array = keyword == "position" ? s.positions : s.normals;
            array.insert(array.end(), values.begin(), values.end());
        }
        else if (keyword == "uv" || keyword == "uv1")
        {
            want(2);
            auto& array = keyword == "uv" ? s.uv0 : s.uv1;
            array.insert(array.end(), values.begin(), values.end());
        }
        else if (keyword == "triangles" || keyword == "strip")
        {
            if (keyword == "triangles" ? values.empty() || values.size() % 3 : values.size() < 3)
                fail("'" + keyword + "' wants " +
                     (keyword == "triangles" ? "whole triangles" : "three or more vertices"));
            if (s.subs.empty())
                s.subs.emplace_back();
            ModelBytes::Group group{static_cast<unsigned char>(keyword == "triangles" ? 0x90 : 0x98), {}};
            // A float holds every whole number up to 65535 exactly, so indices survive being
            // parsed as one. Whether the vertex exists is checked after the last line, which lets
            // triangles come before their positions.
            for (float v : values)
            {
                if (v < 0 || v > 65535 || v != static_cast<float>(static_cast<int>(v)))
                    fail("vertex index out of range");
                group.vertices.push_back(static_cast<unsigned short>(v));
            }
            s.subs.back().groups.push_back(group);
        }
        else if (keyword == "format")
        {
            want(1);
            if (formatName != "f32" && formatName != "s16")
                fail("'format' wants f32 or s16");
            s.positionType = formatName == "f32" ? GX_F32 : GX_S16;
            if (values[0] < 0 || values[0] > 14)
                fail("fraction bits lie between 0 and 14");
            s.fractionBits = static_cast<unsigned char>(values[0]);
        }
        else if (keyword == "cylinder")
        {
            // cylinder RADIUS HEIGHT SEGMENTS BONE...: a tube along +y from 0 to HEIGHT, one ring of
            // vertices a bone (bottom to top), each ring following its bone alone.
            if (values.size() < 3)
                fail("'cylinder' wants a radius, a height, a segment count and its bones");
            Cylinder(&s, &weights.back(), values[0], values[1], values[2], ringBones, fail);
        }
        else if (keyword == "box")
        {
            want(3);
            AddBox(&s, values[0], values[1], values[2]);
        }
        else if (keyword == "sphere")
        {
            want(3);
            Sphere(&s, values[0], values[1], values[2], fail);
        }
        else if (keyword == "drum")
        {
            want(3);
            Drum(&s, values[0], values[1], values[2], fail);
        }
        else
            fail("unknown keyword '" + keyword + "'");
    }
    // These checks wait for the whole text because attributes and indices may come in any order.
    // The line number is set to 0 as the fault belongs to no single line. Normals and uv1 may be
    // absent altogether, but uv is required for each vertex.
    for (size_t i = 0; i < model.surfaces.size(); ++i)
    {
        const ModelBytes::Surface& s = model.surfaces[i];
        size_t vertices = s.positions.size() / 3;
        lineNumber = 0;
        std::string which = "surface " + std::to_string(i);
        // Indices are 16 bits wide, so 65535 is the highest vertex they can reach.
        if (vertices > 65536)
            fail(which + ": more than 65536 vertices");
        if (s.uv0.size() / 2 != vertices || (!s.normals.empty() && s.normals.size() / 3 != vertices) ||
            (!s.uv1.empty() && s.uv1.size() / 2 != vertices))
            fail(which + ": every vertex needs a position and uv (and a normal and uv1 when any has one)");
        for (const ModelBytes::Sub& sub : s.subs)
            for (const ModelBytes::Group& g : sub.groups)
                for (unsigned short v : g.vertices)
                    if (v >= vertices)
                        fail(which + ": vertex " + std::to_string(v) + " does not exist");
    }
    // Surfaces followed by no further line have no list yet; without this the loop below would
    // read past the end.
    weights.resize(model.surfaces.size());
    for (size_t i = 0; i < model.surfaces.size(); ++i)
    {
        if (weights[i].empty())
            continue;
        if (weights[i].size() != model.surfaces[i].positions.size() / 3)
            fail("surface " + std::to_string(i) + ": every vertex needs weights when any has them");
        // Surfaces are skinned in order, each adding to the model's shared global bones. Those
        // without weights were skipped above and keep their groups as read.
        Skin(&model, i, weights[i], fail);
    }
    SetBounds(&model);
    std::vector<char> bytes = model.Build();
    return std::string(bytes.begin(), bytes.end());
}
} // namespace MkData
