#pragma once

// A target whose surface comes from a 3-D model file (or such a file held in memory), read through
// the model reader and its cache, scaled by a factor.

#include "targets/ModelReader.h"
#include "targets/Target.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talv::targets
{

class TargetModel3D : public Target
{
public:
    TargetModel3D();
    ~TargetModel3D() override;

    // The file as given when it exists, else the name joined to the user's model folder (made
    // absolute); false with an error, the name left empty, when neither exists.
    bool SetFilename(std::string name);
    std::string Filename() const { return m_Filename; }
    // The configuration key the file name comes from: named after every refusal of the file.
    void SetFilenameKey(const std::string& key);
    // A model held in memory and its format hint (an extension without the dot, as "stl").
    bool SetFileMemory(const std::vector<std::uint8_t>& data, const std::string& hint);
    // A factor that is not positive and finite is refused with an error.
    bool SetScale(double scale);
    double Scale() const { return m_Scale; }

    // Reads the model, its counts first held against the run's memory budget (ModelFits).
    bool InitMesh() override;

    // Bytes a model of `counts` takes in this target at the set-up's largest moment (from its read to the
    // occlusion library's scene built over it); `cached`: the file's lists are in the cache already.
    std::uint64_t ModelBytes(const SModelCounts& counts, bool cached) const;
    // Whether those bytes fit `budget`; false after an error entry naming the figure and the limit.
    bool ModelFits(const SModelCounts& counts, bool cached, const os::SMemoryBudget& budget) const;

protected:
    double m_Scale{1.0};
    std::string m_Filename;
    std::unique_ptr<ModelReader> m_Reader;
    std::vector<std::uint8_t> m_FileMemory;
    std::string m_FileMemoryHint;
    bool m_bUseMemory{false};
    std::string m_FilenameKey;

private:
    // " ({key})" after a refusal when the file name came from a key; else nothing.
    std::string FileKeyNote() const;
};

} // namespace talv::targets
