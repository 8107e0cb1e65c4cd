#pragma once

// A target whose facets are supplied from outside; its mesh is whatever it was given.

#include "targets/Target.h"

namespace talv::targets
{

class TargetGeneric : public Target
{
public:
    TargetGeneric();
    ~TargetGeneric() override;

    // An empty name gives "Generic".
    void SetName(const std::string& name);
    bool InitMesh() override { return true; }
};

} // namespace talv::targets
