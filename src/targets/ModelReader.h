#pragma once

// Reads a 3-D model (any format the Assimp importer reads, from a file or from memory) into three
// parallel vertex lists: triangle i is (P1[i], P2[i], P3[i]) in the model's root frame. The node tree
// is flattened with the accumulated node transformations, every triangle is wound to agree with the
// model's vertex normals, and models of the Y-up formats (".dae", ".obj", ".fbx", ".3ds") are turned
// upright (z up): by the format the importer read the file as, so that OBJ text in a file named without
// an extension is turned as a ".obj" file is. Files are read once per process: a process-wide cache keyed by
// absolute path keeps the vertex lists of every file read.

#include "core/os/MemoryBudget.h"
#include "targets/Triangle.h"

#include <Eigen/Core>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Assimp
{
class Importer;
}
struct aiNode;
struct aiScene;

namespace talv::targets
{

// The words for a read of `what` the kernel ended for the memory group's limit, after "Model reader - ": the
// room the reader had when it met the limit, from the group's limit and what the rest of the group held as
// the kill was seen (`now`), and, where the same group's limit was higher when the read began (`before`),
// that it fell since the set-up counted it. Every figure is one of the limit met or less.
std::string GroupLimitMetText(const std::string& what, const std::optional<os::SGroupLimit>& before,
                              const std::optional<os::SGroupLimit>& now);

// Files larger than this are refused before they reach the importer.
inline constexpr std::uint64_t kMaxModelFileBytes = std::uint64_t(1) << 31;

// The counts of a model the reader's child sends before its facets.
struct SModelCounts
{
    std::uint64_t m_Triangles = 0;
    std::uint64_t m_Points = 0;
    // The scattering triangles the owner will make of them (SModelCost::m_Pieces; the triangles without it).
    std::uint64_t m_Pieces = 0;
};

// What the owner of the lists will make of a model, held against the run's memory budget before the
// facets are taken: a model that cannot fit is refused then, not read.
struct SModelCost
{
    // The scattering triangles one triangle (its three vertices) becomes; none: 1.
    std::function<std::uint64_t(const Eigen::Vector3d&, const Eigen::Vector3d&, const Eigen::Vector3d&)>
        m_Pieces;
    // Whether the model fits `budget`, the room before the read began; false after its own error entry.
    // `cached`: the model is in the process's cache already, so reading it makes no new cache entry.
    std::function<bool(const SModelCounts& counts, bool cached, const os::SMemoryBudget& budget)> m_Admit;
};

class ModelReader
{
public:
    ModelReader();
    // Reads the file quietly; the result is not reported.
    explicit ModelReader(const std::string& path);
    ~ModelReader();
    ModelReader(const ModelReader&) = delete;
    ModelReader& operator=(const ModelReader&) = delete;

    // Through the cache; quiet leaves a missing file unreported.
    bool ReadFile(const std::string& path, bool quiet);
    // A model held in memory; hint is its format's extension without the dot ("stl"). Not cached.
    bool ReadFileMemory(const std::vector<std::uint8_t>& data, const std::string& hint);

    bool Triangles(std::vector<Triangle>& out) const;
    std::vector<Triangle> Triangles() const;
    bool GetTriPoints(std::vector<Eigen::Vector3d>& p1, std::vector<Eigen::Vector3d>& p2,
                      std::vector<Eigen::Vector3d>& p3) const;
    bool GetPoints(std::vector<Eigen::Vector3d>& points) const;
    std::uint64_t NumTris() const { return m_P1List.size(); }
    std::uint64_t NumPoints() const { return m_PointList.size(); }

    // Scales every triangle vertex per axis; false, nothing changed, when a factor's magnitude is at
    // most 1e-5 (or not a number).
    bool Rescale(double sx, double sy, double sz);
    // Moves every triangle vertex and every point.
    bool Translate(double dx, double dy, double dz);
    // Sets the triangle's vertices to themselves, which derives its other values again.
    bool ConvertCoordSystem(Triangle& tri) const;
    // Exchanges P2 and P3 when the triangle's normal points against the mean of the vertex normals.
    bool CheckTriOrdering(Triangle& tri, const Eigen::Vector3d& n1, const Eigen::Vector3d& n2,
                          const Eigen::Vector3d& n3) const;
    // Empties the stacks and the lists and lets their storage go.
    void ClearAll();

    // The configuration key the file names come from, named after each refusal; empty names none.
    void SetSourceKey(std::string key) { m_SourceKey = std::move(key); }

    // The cost check of the reads from now on; an empty one reads every model that parses.
    void SetCost(SModelCost cost) { m_Cost = std::move(cost); }
    // Bytes the reader holds at its largest while it takes a model of `counts`: the facets as they arrive
    // beside the lists made of them, then the lists beside the cache's copy (none when `cached`).
    static std::uint64_t ReadBytes(const SModelCounts& counts, bool cached);
    // Bytes of the lists a reader keeps, and of the cache's copy of a file's lists.
    static std::uint64_t ListBytes(const SModelCounts& counts);
    static std::uint64_t CacheBytes(const SModelCounts& counts);

private:
    // Walks the node tree from the root, parents before children, children in order.
    void RecursiveGetTris(const aiNode* root, const Eigen::Matrix4d& parent);
    void ConvertStacksToVectors();
    void FixRotations(const std::string& extension);
    // Flattens, converts and turns the scene just imported, then releases it.
    void TakeScene(const std::string& extension);
    // Runs import and TakeScene in a child process (a malformed model can crash the importer or
    // keep it busy for ever) and takes the vertex lists it hands back. `name` is the file, or empty
    // for data in memory, for the messages; `bytes` is the size of the model.
    bool ImportIsolated(const std::function<const aiScene*()>& import, const std::string& extension,
                        std::uint64_t bytes, const std::string& name);
    // " ({key})" after a refusal when the file name came from a key; else nothing.
    std::string KeyNote() const;
    // The scattering triangles the lists will become (the cost's m_Pieces, summed).
    std::uint64_t CountPieces() const;

    std::vector<Triangle> m_TriStack;
    std::vector<Eigen::Vector3d> m_PointStack;
    std::vector<Eigen::Vector3d> m_P1List;
    std::vector<Eigen::Vector3d> m_P2List;
    std::vector<Eigen::Vector3d> m_P3List;
    std::vector<Eigen::Vector3d> m_PointList;
    std::unique_ptr<Assimp::Importer> m_Importer;
    const aiScene* m_Scene{nullptr};
    SModelCost m_Cost;
    std::string m_SourceKey;
};

// The vertex lists of every model file read in this process, by absolute path. Guarded by a mutex:
// models are read during set-up and, for the vehicle model, on the viewer thread.
class ModelCache
{
public:
    struct VectorLists
    {
        std::vector<Eigen::Vector3d> m_P1List;
        std::vector<Eigen::Vector3d> m_P2List;
        std::vector<Eigen::Vector3d> m_P3List;
    };

    // Copies the entry into lists; false when the path is not held.
    bool Find(const std::string& path, VectorLists& lists) const;
    // Inserts or replaces the entry.
    void Store(const std::string& path, VectorLists lists);
    bool Contains(const std::string& path) const;

private:
    mutable std::mutex m_Mutex;
    std::map<std::string, VectorLists> m_Entries;
};

extern ModelCache g_Cache;

} // namespace talv::targets
