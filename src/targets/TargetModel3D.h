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
    // A model held in memory and its format hint (an extension without the dot, as "stl").
    bool SetFileMemory(const std::vector<std::uint8_t>& data, const std::string& hint);
    // A factor that is not positive and finite is refused with an error.
    bool SetScale(double scale);
    double Scale() const { return m_Scale; }

    bool InitMesh() override;

protected:
    double m_Scale{1.0};
    std::string m_Filename;
    std::unique_ptr<ModelReader> m_Reader;
    std::vector<std::uint8_t> m_FileMemory;
    std::string m_FileMemoryHint;
    bool m_bUseMemory{false};
};

} // namespace talv::targets
