#include "targets/TargetModel3D.h"

#include "config/UserConfig.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace talv::targets
{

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
            LogErrorFmt("Target model 3D - Invalid filename: {}", name);
            return false;
        }
        m_Filename = candidate.string();
    }
    m_bUseMemory = false;
    Dirty();
    return true;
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
        LogErrorFmt("Target model 3D - Scale factor must be > 0");
        return false;
    }
    m_Scale = scale;
    Dirty();
    return true;
}

bool TargetModel3D::InitMesh()
{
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
        LogWarningFmt("Target model 3D - No triangles found in {}", m_Filename);
        return false;
    }
    if (m_Scale != 1.0)
    {
        for (Triangle& t : triangles)
            t.SetVertices(t.P1() * m_Scale, t.P2() * m_Scale, t.P3() * m_Scale);
    }
    if (!SetTriangles(triangles))
        return false;
    LogEntryFmt("Target - Successfully loaded \"{}\" with {} triangles",
                m_Filename.empty() ? Name() : m_Filename, NumberWithCommas(triangles.size()));
    return true;
}

} // namespace talv::targets
