#pragma once

// Target-strength tables: the echo amplitude of a whole target as a function of the angles of
// incidence, instead of a facet model. A constant value, a table over the horizontal angle (1-D text
// file) and a table over the horizontal and vertical angle (2-D text file).

#include "numerics/Interpolants.h"
#include "numerics/PhysicalTypes.h"

#include <Eigen/Core>

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace talv::targets
{

class TargetBaseTS
{
public:
    virtual ~TargetBaseTS() = default;
    virtual std::string Name() const = 0;
    // Linear echo amplitude, 10^(TS/20).
    virtual double Response(double frequency, const HorAngle& horizontal, const VerAngle& vertical) const = 0;
};

class TargetConstTS final : public TargetBaseTS
{
public:
    std::string Name() const override { return "Target Constant"; }
    double Response(double, const HorAngle&, const VerAngle&) const override { return m_tsLinear; }
    void SetTSLinear(double value);
    void SetTSdB(double value);
    double TSLinear() const { return m_tsLinear; }
    double TSdB() const { return m_tsDb; }

private:
    double m_tsLinear{1.0};
    double m_tsDb{0.0};
};

// Table over the horizontal angle, [0, 360] degrees, linear between the table angles.
class Target1DTS final : public TargetBaseTS
{
public:
    std::string Name() const override { return "Target 1-D"; }
    // 0 before a successful LoadTS and for a non-finite angle.
    double Response(double frequency, const HorAngle& horizontal, const VerAngle& vertical) const override;
    bool LoadTS(const std::string& filename);
    // The same from an open stream of `size` bytes; `name` stands for the file in messages.
    bool LoadTS(std::istream& in, std::uint64_t size, const std::string& name);

    const std::vector<double>& AnglesDeg() const { return m_anglesDeg; }
    const std::vector<double>& TSdB() const { return m_tsDb; }
    const std::vector<double>& TSLinear() const { return m_tsLinear; }
    double AngleStep() const { return m_angleStep; }

private:
    Angle m_angleStart{0.0};
    Angle m_angleEnd{360.0};
    std::vector<double> m_anglesDeg;
    std::vector<double> m_anglesRad;
    double m_angleStep{1.0};
    std::vector<double> m_tsDb;
    std::vector<double> m_tsLinear;
    math::InterpLinearUniform1D m_interp;
};

// Table over horizontal [0, 360] and vertical [-90, 90] degrees; nearest cell at or below the angles.
class Target2DTS final : public TargetBaseTS
{
public:
    std::string Name() const override { return "Target 2-D"; }
    // 0 before a successful LoadTS.
    double Response(double frequency, const HorAngle& horizontal, const VerAngle& vertical) const override;
    bool LoadTS(const std::string& filename);
    bool LoadTS(std::istream& in, std::uint64_t size, const std::string& name);

    // Rows are vertical angles, columns horizontal angles.
    const Eigen::MatrixXd& TSdB() const { return m_tsDb; }
    const Eigen::MatrixXd& TSLinear() const { return m_tsLinear; }
    double HorStep() const { return m_horStep; }
    double VerStep() const { return m_verStep; }

private:
    Angle m_horStart{0.0};
    Angle m_horEnd{360.0};
    Angle m_verStart{-90.0};
    Angle m_verEnd{90.0};
    std::vector<double> m_horAnglesDeg;
    std::vector<double> m_horAnglesRad;
    std::vector<double> m_verAnglesDeg;
    std::vector<double> m_verAnglesRad;
    double m_horStep{1.0};
    double m_verStep{1.0};
    Eigen::MatrixXd m_tsDb;
    Eigen::MatrixXd m_tsLinear;
};

} // namespace talv::targets
