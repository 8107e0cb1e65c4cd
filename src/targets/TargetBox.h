#pragma once

// A box of width (x), depth (y) and height (z) about the target-frame origin, twelve triangles with
// outward normals.

#include "targets/Target.h"

namespace talv::targets
{

class TargetBox : public Target
{
public:
    TargetBox();
    ~TargetBox() override;

    // All three must be positive and finite; otherwise an error and nothing stored.
    bool SetDims(const Length& width, const Length& height, const Length& depth);
    void Dims(Length& width, Length& height, Length& depth) const;
    bool InitMesh() override;

protected:
    double m_Width{1.0};
    double m_Height{1.0};
    double m_Depth{1.0};
};

} // namespace talv::targets
