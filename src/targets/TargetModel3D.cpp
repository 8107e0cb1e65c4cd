#include "targets/TargetModel3D.h"

#include "config/UserConfig.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/PhysicalRanges.h"
#include "numerics/Units.h"
#include "targets/Subdivision.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace talv::targets
{

namespace
{

// Bytes the occlusion library takes a triangle, measured with a model of a million triangles (a plate in
// a run of the synthetic-aperture example) and rounded up: while the triangles are handed to it, its
// vertex and index buffers (60 bytes) and what it holds besides (about 126 in all); once its scene is
// built, the buffers and the bounding-volume tree over them (about 200).
constexpr std::uint64_t kOcclusionUploadBytes = 144;
constexpr std::uint64_t kOcclusionSceneBytes = 256;

} // namespace

std::uint64_t TargetModel3D::ModelBytes(const SModelCounts& counts, bool cached) const
{
    constexpr std::uint64_t kTriangle = sizeof(Triangle);
    const std::uint64_t supplied = kTriangle * counts.m_Triangles;
    // Each scattering triangle, the pointer the echo computation walks it by and its diffuse phase.
    const std::uint64_t scattering = (kTriangle + sizeof(Scatterer*) + sizeof(double)) * counts.m_Pieces;
    const std::uint64_t cache = cached ? 0 : ModelReader::CacheBytes(counts);
    const bool occlusion = UseShadow();
    // What the target keeps for the run: the cache's copy of the file's lists, the triangles as supplied
    // and the scattering ones.
    const std::uint64_t kept = cache + supplied + scattering;
    // Beside it at its largest moment, the most of: the reader's lists until the target has its triangles
    // (and the copy rotations applied as they are added make); a copy of the supplied triangles the set-up
    // makes after (to recentre, to check or to place them in the world) with the occlusion library's
    // buffers; the library's scene with its tree.
    const std::uint64_t beside =
        std::max({ModelReader::ListBytes(counts) + (m_bRotationsOnInit ? 2 * supplied : 0),
                  supplied + (occlusion ? kOcclusionUploadBytes * counts.m_Triangles : 0),
                  occlusion ? kOcclusionSceneBytes * counts.m_Triangles : 0});
    return std::max(ModelReader::ReadBytes(counts, cached), kept + beside);
}

bool TargetModel3D::ModelFits(const SModelCounts& counts, bool cached, const os::SMemoryBudget& budget) const
{
    const std::uint64_t bytes = ModelBytes(counts, cached);
    if (bytes <= budget.m_Bytes)
        return true;
    const std::string pieces = counts.m_Pieces == counts.m_Triangles
                                   ? std::string()
                                   : fmt::format(", {} after subdivision", NumberWithCommas(counts.m_Pieces));
    LogErrorFmt("Target model 3D - The {} triangles of {}{}{} need {}; at most {} ({})",
                NumberWithCommas(counts.m_Triangles), m_Filename.empty() ? Name() : m_Filename, pieces,
                UseShadow() ? " with the occlusion scene" : "", ByteSizeString(bytes),
                ByteSizeString(budget.m_Bytes), os::MemoryBoundText(budget));
    return false;
}

namespace
{

// Where a model file was looked for and not found: the name as given (quoted, so that a stray blank
// shows), then the places.
std::string NotFoundText(const std::string& name, const std::string& folder)
{
    if (name.empty())
        return "\"\" names no file";
    std::error_code ec;
    if (std::filesystem::path(name).is_absolute())
        return fmt::format("\"{}\" does not exist", name);
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (folder.empty())
        return fmt::format("\"{}\" is not in the working folder ({}), and no model folder is set "
                           "(talvorin_options.model_folder)",
                           name, here.string());
    return fmt::format("\"{}\" is neither in the working folder ({}) nor in the model folder ({})", name,
                       here.string(), folder);
}

} // namespace

TargetModel3D::TargetModel3D() : m_Reader(std::make_unique<ModelReader>())
{
    m_Name = "Model3D";
    m_bUseTris = true;
}

TargetModel3D::~TargetModel3D() = default;

bool TargetModel3D::SetFilename(std::string name)
{
    m_Filename.clear();
    if (FileExists(name))
    {
        m_Filename = name;
    }
    else
    {
        const std::string folder = config::UserConfig::ModelFolder();
        std::error_code ec;
        const std::filesystem::path candidate =
            folder.empty() || name.empty()
                ? std::filesystem::path()
                : std::filesystem::absolute(std::filesystem::path(folder) / name, ec);
        if (candidate.empty() || ec || !FileExists(candidate.string()))
        {
            LogErrorFmt("Target model 3D - Invalid filename: {}{}", NotFoundText(name, folder),
                        FileKeyNote());
            return false;
        }
        m_Filename = candidate.string();
    }
    m_bUseMemory = false;
    Dirty();
    return true;
}

void TargetModel3D::SetFilenameKey(const std::string& key)
{
    m_FilenameKey = key;
    m_Reader->SetSourceKey(key);
}

std::string TargetModel3D::FileKeyNote() const
{
    return talv::KeyNote(m_FilenameKey);
}

bool TargetModel3D::SetFileMemory(const std::vector<std::uint8_t>& data, const std::string& hint)
{
    m_FileMemory = data;
    m_FileMemoryHint = hint;
    m_bUseMemory = true;
    Dirty();
    return true;
}

bool TargetModel3D::SetScale(double scale)
{
    if (!(scale > 0.0) || !std::isfinite(scale))
    {
        LogErrorFmt("Target model 3D - Scale factor must be > 0 ({} given){}", scale, KeyNote("scale"));
        return false;
    }
    m_Scale = scale;
    Dirty();
    return true;
}

bool TargetModel3D::InitMesh()
{
    // The counts of the model are held against the memory budget before its facets are taken, with the
    // scattering triangles subdivision will make of them at this scale.
    SModelCost cost;
    if (m_bUseSubdivide)
    {
        const Subdivision rule(m_SubdivideSize / m_Scale, true);
        cost.m_Pieces = [rule](const Eigen::Vector3d& p1, const Eigen::Vector3d& p2,
                               const Eigen::Vector3d& p3) {
            return rule.Pieces(std::max({(p2 - p1).norm(), (p3 - p2).norm(), (p1 - p3).norm()}));
        };
    }
    cost.m_Admit = [this](const SModelCounts& counts, bool cached, const os::SMemoryBudget& budget)
    {
        SModelCounts bounded = counts;
        bounded.m_Pieces = std::min(counts.m_Pieces, kMaxSubdividedFacets);
        return ModelFits(bounded, cached, budget);
    };
    m_Reader->SetCost(std::move(cost));
    if (!m_bUseMemory)
    {
        LogEntryFmt("Target - Loading file \"{}\"", m_Filename);
        if (!m_Reader->ReadFile(m_Filename, true))
            return false;
    }
    else if (!m_Reader->ReadFileMemory(m_FileMemory, m_FileMemoryHint))
    {
        return false;
    }
    std::vector<Triangle> triangles = m_Reader->Triangles();
    if (triangles.empty())
    {
        // The importer read the file but found no faces in it: no model at all (a text file), or one of
        // lines and points only. Either way the target cannot be built, and the run ends on it.
        LogErrorFmt("Target model 3D - No triangles found in {}{}",
                    m_bUseMemory ? Name()
                                 : fmt::format("\"{}\": it is not a model file, or a model of lines "
                                               "and points only",
                                               m_Filename),
                    FileKeyNote());
        return false;
    }
    if (m_Scale != 1.0)
    {
        for (Triangle& t : triangles)
            t.SetVertices(t.P1() * m_Scale, t.P2() * m_Scale, t.P3() * m_Scale);
    }
    // The reader's lists are let go once the triangles are made of them; without rotations applied as they
    // are added the target takes the list itself rather than a copy.
    m_Reader->ClearAll();
    const std::size_t count = triangles.size();
    if (!(m_bRotationsOnInit ? SetTriangles(triangles) : SetTrianglesOwn(std::move(triangles))))
        return false;
    LogEntryFmt("Target - Successfully loaded \"{}\" with {} triangles",
                m_Filename.empty() ? Name() : m_Filename, NumberWithCommas(count));
    return true;
}

} // namespace talv::targets
