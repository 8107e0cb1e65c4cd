#pragma once
// One-dimensional interpolants over real and complex samples.

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talv::math
{

// What a query outside the samples returns. Values other than these two log a warning
// and give 0.
enum eExtrapBehavior : int
{
    eExtrapZero = 0,    // 0 outside the samples
    eExtrapNearest = 1, // the first sample below them, the last sample above them
};

// One natural-spline segment: value a + b t + c t^2 + d t^3 with t = x - x0.
struct SSplineSegment
{
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;
    double x0 = 0.0;
};

// Natural cubic spline (zero curvature at both ends) through (x[i], y[i]): n - 1 segments.
// The caller guarantees at least two points and strictly increasing x.
std::vector<SSplineSegment> GenSplineParams(const std::vector<double>& x, const std::vector<double>& y);

class IInterpolant1D
{
public:
    virtual ~IInterpolant1D() = default;
    virtual bool SetData(const std::vector<double>& x, const std::vector<double>& y) = 0;
    virtual double Data(double x, eExtrapBehavior behavior) const = 0;
    // Writes the value at xs[i] into out[i]; out grows to the size of xs when it is shorter.
    virtual void Data(const std::vector<double>& xs, std::vector<double>& out,
                      eExtrapBehavior behavior) const = 0;
};

class IInterpolant1Dc
{
public:
    virtual ~IInterpolant1Dc() = default;
    virtual bool SetData(const std::vector<double>& x, const std::vector<std::complex<double>>& y) = 0;
    virtual std::complex<double> Data(double x, eExtrapBehavior behavior) const = 0;
    virtual void Data(const std::vector<double>& xs, std::vector<std::complex<double>>& out,
                      eExtrapBehavior behavior) const = 0;
};

// Shared element-by-element evaluation of the vector queries.
class Interpolant1DBase : public IInterpolant1D
{
public:
    using IInterpolant1D::Data;
    void Data(const std::vector<double>& xs, std::vector<double>& out,
              eExtrapBehavior behavior) const override;
};

// The same value everywhere.
class Constant1D final : public Interpolant1DBase
{
public:
    Constant1D() = default;
    explicit Constant1D(double v) : m_Value(v) {}
    using Interpolant1DBase::Data;
    // Stores the mean of y (x is not used); an empty y keeps the current value.
    bool SetData(const std::vector<double>& x, const std::vector<double>& y) override;
    bool SetData(double v);
    double Data(double x, eExtrapBehavior behavior) const override;

private:
    double m_Value = 0.0;
};

// Evenly spaced samples; the sample at trunc((x + 0.5 - x0) / dx), both ends counting as outside.
class InterpNearestUniform1D final : public Interpolant1DBase
{
public:
    InterpNearestUniform1D() = default;
    InterpNearestUniform1D(double x0, double dx, const std::vector<double>& y);
    using Interpolant1DBase::Data;
    bool SetData(const std::vector<double>& x, const std::vector<double>& y) override;
    bool SetData(double x0, double dx, const std::vector<double>& y);
    double Data(double x, eExtrapBehavior behavior) const override;

private:
    double m_X0 = 0.0;
    double m_XEnd = 0.0;
    double m_Dx = 0.0;
    std::vector<double> m_Y;
};

// Evenly spaced samples, straight lines between them.
class InterpLinearUniform1D final : public Interpolant1DBase
{
public:
    InterpLinearUniform1D() = default;
    InterpLinearUniform1D(double x0, double dx, const std::vector<double>& y);
    using Interpolant1DBase::Data;
    bool SetData(const std::vector<double>& x, const std::vector<double>& y) override;
    bool SetData(double x0, double dx, const std::vector<double>& y);
    double Data(double x, eExtrapBehavior behavior) const override;

private:
    double m_X0 = 0.0;
    double m_XEnd = 0.0;
    double m_Dx = 0.0;
    std::vector<double> m_Y;
    std::vector<double> m_X;
    std::vector<double> m_Slopes;
};

// Strictly increasing abscissas, straight lines between samples.
class InterpLinear1D final : public Interpolant1DBase
{
public:
    InterpLinear1D() = default;
    InterpLinear1D(const std::vector<double>& x, const std::vector<double>& y);
    using Interpolant1DBase::Data;
    bool SetData(const std::vector<double>& x, const std::vector<double>& y) override;
    double Data(double x, eExtrapBehavior behavior) const override;

private:
    std::uint64_t m_N = 0;
    std::vector<double> m_Y;
    std::vector<double> m_X;
    std::vector<double> m_Slopes;
};

// Natural cubic spline through strictly increasing abscissas.
class InterpCubic1D final : public Interpolant1DBase
{
public:
    InterpCubic1D() = default;
    InterpCubic1D(const std::vector<double>& x, const std::vector<double>& y);
    using Interpolant1DBase::Data;
    bool SetData(const std::vector<double>& x, const std::vector<double>& y) override;
    double Data(double x, eExtrapBehavior behavior) const override;
    // Shifts the curve up by v and returns a copy of the shifted interpolant.
    InterpCubic1D operator+=(double v);

private:
    std::uint64_t m_N = 0;
    std::vector<double> m_Y;
    std::vector<double> m_X;
    std::vector<SSplineSegment> m_Segments;
};

// Natural cubic splines through the real and the imaginary parts of complex samples.
class InterpCubic1Dc final : public IInterpolant1Dc
{
public:
    InterpCubic1Dc() = default;
    InterpCubic1Dc(const std::vector<double>& x, const std::vector<std::complex<double>>& y);
    bool SetData(const std::vector<double>& x, const std::vector<std::complex<double>>& y) override;
    std::complex<double> Data(double x, eExtrapBehavior behavior) const override;
    void Data(const std::vector<double>& xs, std::vector<std::complex<double>>& out,
              eExtrapBehavior behavior) const override;
    const std::vector<double>& X() const { return m_X; }
    const std::vector<std::complex<double>>& Y() const { return m_Y; }

private:
    std::uint64_t m_N = 0;
    std::vector<std::complex<double>> m_Y;
    std::vector<double> m_X;
    std::vector<SSplineSegment> m_SegmentsRe;
    std::vector<SSplineSegment> m_SegmentsIm;
};

// One interpolant kind: its name and how to make an empty one.
struct SInterpolantKind
{
    const char* m_Name;
    std::shared_ptr<IInterpolant1D> (*m_Make)();
};

// Every interpolant kind, in the order they are listed to users: the one table of their names.
const std::vector<SInterpolantKind>& InterpolantKinds();

// A new, empty interpolant by kind name ("Constant", "Uniform nearest", "Uniform linear",
// "Linear", "Cubic spline"; compared without regard to case); null for any other name.
std::shared_ptr<IInterpolant1D> CreateInterpolant1D(const std::string& name);

} // namespace talv::math
