/*
 * Turns sampled points into one-dimensional curves and answers queries on them. A SetData call
 * first runs the shared shape checks and writes its fields only once they pass, so a rejected call
 * returns false and keeps the earlier samples. The sampling constructors drop that result, so bad
 * input there leaves an empty object whose queries give 0. A scalar query first settles the empty
 * and outside cases, then finds a segment and evaluates it; vector queries repeat the scalar one
 * per element. The table at the end maps kind names to functions that make empty interpolants.
 */
#include "numerics/Interpolants.h"

#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace talv::math
{

namespace
{

// The value outside the samples for a behaviour; `end` is the nearest end sample.
template <typename T> T Outside(const T& end, eExtrapBehavior behavior)
{
    switch (behavior)
    {
    case eExtrapZero:
        return T{};
    case eExtrapNearest:
        return end;
    // Reached when some other integer was cast to the enum. The warning comes once per query, so a
    // vector query with ten outside points logs ten times.
    default:
        LogWarningFmt("Undefined extrapolation behavior");
        return T{};
    }
}

// The value for a query outside the sorted abscissas xs (or without samples at all);
// empty when x lies inside.
template <typename T>
std::optional<T> OutsideSamples(const std::vector<double>& xs, const std::vector<T>& ys, double x,
                                eExtrapBehavior behavior)
{
    // Has to come before front() and back(), which are undefined on an empty vector. It is also
    // why an interpolant without samples answers 0 whatever the behaviour.
    if (ys.empty())
    {
        return T{};
    }
    // Strict comparisons here and below make both end abscissas count as inside.
    if (x < xs.front())
    {
        return Outside(ys.front(), behavior);
    }
    if (x > xs.back())
    {
        return Outside(ys.back(), behavior);
    }
    // A NaN x also ends here, because both comparisons are false for it. The callers must cope:
    // the linear interpolant tests for it, while the cubic ones pass it through the polynomial and
    // return NaN.
    return std::nullopt;
}

// out[i] = one(xs[i]) for every query; out grows to the size of xs when it is shorter.
template <typename T, typename F>
void EvaluateAll(const std::vector<double>& xs, std::vector<T>& out, F&& one)
{
    // A longer out is not cut down: with three queries and five entries, out[3] and out[4] keep
    // their old values.
    if (out.size() < xs.size())
    {
        out.resize(xs.size());
    }
    for (std::size_t i = 0; i < xs.size(); ++i)
    {
        out[i] = one(xs[i]);
    }
}

bool CheckSizes(std::size_t nx, std::size_t ny)
{
    // Two points are the least that define a step. CheckUniform reads x[1] without a test of its
    // own, so this check must run before it.
    if (nx != ny || nx < 2)
    {
        LogErrorFmt("Interpolation - x and y must be the same size and have at least two points");
        return false;
    }
    return true;
}

// Evenly spaced abscissas: every step within 1 % of the first (or equal to it, or its
// opposite), and increasing.
bool CheckUniform(const std::vector<double>& x)
{
    const double s1 = x[1] - x[0];
    for (std::size_t i = 2; i < x.size(); ++i)
    {
        const double s = x[i] - x[i - 1];
        // The difference is taken relative to the mean of the two steps. With s1 = 1, a step of
        // 1.01 gives 0.00995 and passes, while 1.02 gives 0.0198 and fails. Testing equality first
        // also avoids 0 / 0 for two zero steps, which the next check then rejects as not
        // increasing.
        const bool same =
            s == s1 || std::fabs(s1 + s) < 1e-10 || std::fabs((s - s1) / ((s1 + s) * 0.5)) <= 0.01;
        if (!same)
        {
            LogErrorFmt("Uniform interpolation - x-coordinates must be equally spaced");
            return false;
        }
        if (s < 1e-12)
        {
            LogErrorFmt("Uniform interpolation - x entries must be increasing and also not equal");
            return false;
        }
    }
    // The first step itself must also go forward: {1, 0, 1} passes the opposite-step test
    // above but is no evenly spaced increasing axis.
    if (x.size() > 2 && !(s1 >= 1e-12))
    {
        LogErrorFmt("Uniform interpolation - x entries must be increasing and also not equal");
        return false;
    }
    return true;
}

bool CheckIncreasing(const std::vector<double>& x)
{
    for (std::size_t i = 1; i < x.size(); ++i)
    {
        // Written as a negated "less than" so that NaN is rejected along with equal neighbours;
        // equal ones would make Slopes and the spline setup divide by zero.
        if (!(x[i - 1] < x[i]))
        {
            LogErrorFmt("Interpolation - x must be monotonically increasing");
            return false;
        }
    }
    return true;
}

bool CheckUniformStep(std::size_t n, double dx)
{
    if (n < 2)
    {
        LogErrorFmt("Interpolation - Must have at least two points");
        return false;
    }
    // The negated comparison catches a NaN step as well as zero and negative ones; isfinite then
    // excludes infinity, which would put the last abscissa at infinity.
    if (!(dx > 0.0) || !std::isfinite(dx))
    {
        LogErrorFmt("Uniform interpolation - x entries must be increasing and also not equal");
        return false;
    }
    return true;
}

// Entry i is the slope of the line from sample i to sample i + 1, so n samples give n - 1 slopes.
// x must not be empty, since the unsigned size minus one would wrap around.
std::vector<double> Slopes(const std::vector<double>& x, const std::vector<double>& y)
{
    std::vector<double> s(x.size() - 1);
    for (std::size_t i = 0; i + 1 < x.size(); ++i)
    {
        s[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    }
    return s;
}

// Segment of a spline for x inside [x[0], x[n-1]]: the one before the first abscissa not
// less than x, never below segment 0.
std::size_t SplineSegment(const std::vector<double>& x, double xq)
{
    // For x = {0, 1, 2}: 0 gives index 0 and segment 0, 1 gives index 1 and segment 0, and 1.5
    // gives index 2 and segment 1. An interior abscissa thus belongs to the segment on its left,
    // where both neighbours have the same value.
    const auto it = std::lower_bound(x.begin(), x.end(), xq);
    const auto idx = static_cast<std::size_t>(it - x.begin());
    return std::min(idx > 0 ? idx - 1 : 0, x.size() - 2);
}

// Horner's form of the cubic. The coefficients hold only for the offset from the segment's own x0,
// not for x itself.
double Evaluate(const SSplineSegment& s, double xq)
{
    const double t = xq - s.x0;
    return ((s.d * t + s.c) * t + s.b) * t + s.a;
}

} // namespace

// Requiring matching first and second derivatives at the inner points gives a tridiagonal system
// for c, solved by a forward sweep and a back substitution; b and d then follow from c. For x =
// {0, 1, 2} and y = {0, 1, 0}, alpha[1] = -6, l[1] = 4 and c[1] = -1.5, so segment 0 is 1.5 t -
// 0.5 t^3 and segment 1 is 1 - 1.5 t^2 + 0.5 t^3.
std::vector<SSplineSegment> GenSplineParams(const std::vector<double>& x, const std::vector<double>& y)
{
    const std::size_t n = x.size();
    if (n < 2 || y.size() != n)
    {
        return {};
    }
    std::vector<double> h(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        h[i] = x[i + 1] - x[i];
    }
    const std::vector<double>& a = y;
    std::vector<double> alpha(n, 0.0), l(n, 0.0), mu(n, 0.0), z(n, 0.0), c(n, 0.0), b(n - 1), d(n - 1);
    for (std::size_t i = 1; i + 1 < n; ++i)
    {
        alpha[i] = 3.0 / h[i] * (a[i + 1] - a[i]) - 3.0 / h[i - 1] * (a[i] - a[i - 1]);
    }
    // With mu[0] and z[0] left at 0, this row states c[0] = 0, the zero curvature at the first
    // point.
    l[0] = 1.0;
    for (std::size_t i = 1; i + 1 < n; ++i)
    {
        // For strictly increasing x, mu stays below 0.5, so l[i] is positive and the divisions
        // below are well defined.
        l[i] = 2.0 * (x[i + 1] - x[i - 1]) - h[i - 1] * mu[i - 1];
        mu[i] = h[i] / l[i];
        z[i] = (alpha[i] - h[i - 1] * z[i - 1]) / l[i];
    }
    l[n - 1] = 1.0;
    z[n - 1] = 0.0;
    c[n - 1] = 0.0;
    // Runs from n - 2 down to 0, since c[j] needs c[j + 1]. The decrement inside the test keeps
    // the unsigned index from wrapping within the body.
    for (std::size_t j = n - 1; j-- > 0;)
    {
        c[j] = z[j] - mu[j] * c[j + 1];
        b[j] = (a[j + 1] - a[j]) / h[j] - h[j] * (c[j + 1] + 2.0 * c[j]) / 3.0;
        d[j] = (c[j + 1] - c[j]) / (3.0 * h[j]);
    }
    std::vector<SSplineSegment> segments(n - 1);
    for (std::size_t j = 0; j + 1 < n; ++j)
    {
        segments[j] = {a[j], b[j], c[j], d[j], x[j]};
    }
    return segments;
}

void Interpolant1DBase::Data(const std::vector<double>& xs, std::vector<double>& out,
                             eExtrapBehavior behavior) const
{
    // The inner call reaches the derived class's virtual scalar Data, so a new kind gets vector
    // queries by implementing only that one.
    EvaluateAll(xs, out, [&](double x) { return Data(x, behavior); });
}

// ---- Constant1D

bool Constant1D::SetData(const std::vector<double>& /*x*/, const std::vector<double>& y)
{
    if (y.empty())
    {
        LogErrorFmt("Interpolation - Must have at least one point");
        return false;
    }
    // The start value 0.0 makes the sum run in double; an integer 0 would cut off fractions at
    // each addition. {1, 2, 6} stores 3.
    m_Value = std::accumulate(y.begin(), y.end(), 0.0) / static_cast<double>(y.size());
    return true;
}

bool Constant1D::SetData(double v)
{
    m_Value = v;
    return true;
}

double Constant1D::Data(double /*x*/, eExtrapBehavior /*behavior*/) const
{
    return m_Value;
}

// ---- InterpNearestUniform1D

InterpNearestUniform1D::InterpNearestUniform1D(double x0, double dx, const std::vector<double>& y)
{
    SetData(x0, dx, y);
}

bool InterpNearestUniform1D::SetData(double x0, double dx, const std::vector<double>& y)
{
    if (!CheckUniformStep(y.size(), dx))
    {
        return false;
    }
    m_X0 = x0;
    m_Dx = dx;
    // n samples span n - 1 steps: x0 = 10, dx = 2 and four samples end at 16.
    m_XEnd = x0 + dx * static_cast<double>(y.size() - 1);
    m_Y = y;
    return true;
}

bool InterpNearestUniform1D::SetData(const std::vector<double>& x, const std::vector<double>& y)
{
    if (!CheckSizes(x.size(), y.size()) || !CheckUniform(x))
    {
        return false;
    }
    const std::size_t n = x.size();
    m_X0 = x[0];
    m_XEnd = x[n - 1];
    // The mean step over the whole range, not the first step, so that small unevenness within the
    // tolerance does not add up towards the last index.
    m_Dx = (x[n - 1] - x[0]) / static_cast<double>(n - 1);
    m_Y = y;
    return true;
}

double InterpNearestUniform1D::Data(double x, eExtrapBehavior behavior) const
{
    if (m_Y.empty())
    {
        return 0.0;
    }
    if (x <= m_X0)
    {
        return Outside(m_Y.front(), behavior);
    }
    if (x >= m_XEnd)
    {
        return Outside(m_Y.back(), behavior);
    }
    // 0.5 is added in units of x; with steps below 0.5 the index can pass the last sample,
    // so it is held to the samples (as is a NaN query).
    const double k = std::trunc((x + 0.5 - m_X0) / m_Dx);
    const double last = static_cast<double>(m_Y.size() - 1);
    if (!(k >= 0.0))
    {
        return m_Y.front();
    }
    // The limit is applied while k is still a double, before the conversion to an index. With unit
    // steps from 0, x = 1.4 gives sample 1 and x = 1.6 gives sample 2.
    return m_Y[static_cast<std::size_t>(std::min(k, last))];
}

// ---- InterpLinearUniform1D

InterpLinearUniform1D::InterpLinearUniform1D(double x0, double dx, const std::vector<double>& y)
{
    SetData(x0, dx, y);
}

bool InterpLinearUniform1D::SetData(double x0, double dx, const std::vector<double>& y)
{
    if (!CheckUniformStep(y.size(), dx))
    {
        return false;
    }
    const std::size_t n = y.size();
    m_X0 = x0;
    m_Dx = dx;
    m_XEnd = x0 + dx * static_cast<double>(n - 1);
    m_Y = y;
    m_X.resize(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Each abscissa is computed from its index, as repeated addition of dx would accumulate
        // rounding error. m_X must be filled before Slopes reads it.
        m_X[i] = static_cast<double>(i) * dx + x0;
    }
    m_Slopes = Slopes(m_X, m_Y);
    return true;
}

bool InterpLinearUniform1D::SetData(const std::vector<double>& x, const std::vector<double>& y)
{
    if (!CheckSizes(x.size(), y.size()) || !CheckUniform(x))
    {
        return false;
    }
    const std::size_t n = x.size();
    m_X0 = x[0];
    m_XEnd = x[n - 1];
    m_Dx = (x[n - 1] - x[0]) / static_cast<double>(n - 1);
    m_Y = y;
    // Keeps the given abscissas rather than evenly rebuilt ones, so each line still passes through
    // its samples when the steps differ slightly.
    m_X = x;
    m_Slopes = Slopes(m_X, m_Y);
    return true;
}

double InterpLinearUniform1D::Data(double x, eExtrapBehavior behavior) const
{
    if (m_Y.empty())
    {
        return 0.0;
    }
    // Truncation toward zero: less than one step below x0 still extrapolates along cell 0.
    const double k = std::trunc((x - m_X0) / m_Dx);
    // Catches queries a full step or more below m_X0, and NaN, which is therefore answered like a
    // query below the samples.
    if (!(k >= 0.0))
    {
        return Outside(m_Y.front(), behavior);
    }
    // No line starts at the last sample, so k = n - 1 must not reach m_Slopes. A query exactly on
    // the last abscissa is therefore answered by the extrapolation behaviour.
    if (k >= static_cast<double>(m_Y.size() - 1))
    {
        return Outside(m_Y.back(), behavior);
    }
    const auto i = static_cast<std::size_t>(k);
    // For x = {0, 1, 2} and y = {0, 10, 30}, a query at 1.5 takes cell 1 with slope 20 and gives
    // 0.5 * 20 + 10 = 20.
    return (x - m_X[i]) * m_Slopes[i] + m_Y[i];
}

// ---- InterpLinear1D

InterpLinear1D::InterpLinear1D(const std::vector<double>& x, const std::vector<double>& y)
{
    SetData(x, y);
}

bool InterpLinear1D::SetData(const std::vector<double>& x, const std::vector<double>& y)
{
    if (!CheckSizes(x.size(), y.size()) || !CheckIncreasing(x))
    {
        return false;
    }
    // One warning per step that is too short.
    for (std::size_t i = 0; i + 1 < x.size(); ++i)
    {
        // Such samples are still accepted; only the log tells of them.
        if (x[i + 1] - x[i] < 1e-12)
        {
            LogWarningFmt(
                "Linear interpolation - x values are too close, giving potential numerical instability");
        }
    }
    m_N = x.size();
    m_X = x;
    m_Y = y;
    m_Slopes = Slopes(m_X, m_Y);
    return true;
}

double InterpLinear1D::Data(double x, eExtrapBehavior behavior) const
{
    if (const std::optional<double> outside = OutsideSamples(m_X, m_Y, x, behavior))
    {
        return *outside;
    }
    // Without this test NaN would fall into segment 0 and come back as NaN. The last sample is
    // returned instead, whatever the behaviour.
    if (std::isnan(x))
    {
        LogErrorFmt("Linear 1D - Reached undefined path");
        return m_Y.back();
    }
    // Segment 0 up to x[1], else segment i - 1 for the first i with x <= x[i].
    const std::size_t i = SplineSegment(m_X, x);
    return (x - m_X[i]) * m_Slopes[i] + m_Y[i];
}

// ---- InterpCubic1D

InterpCubic1D::InterpCubic1D(const std::vector<double>& x, const std::vector<double>& y)
{
    SetData(x, y);
}

bool InterpCubic1D::SetData(const std::vector<double>& x, const std::vector<double>& y)
{
    if (!CheckSizes(x.size(), y.size()) || !CheckIncreasing(x))
    {
        return false;
    }
    m_N = x.size();
    m_X = x;
    m_Y = y;
    m_Segments = GenSplineParams(x, y);
    return true;
}

double InterpCubic1D::Data(double x, eExtrapBehavior behavior) const
{
    // Also shields the lookup below, since an empty interpolant has no segments to index. The end
    // cubics are not continued past the samples.
    if (const std::optional<double> outside = OutsideSamples(m_X, m_Y, x, behavior))
    {
        return *outside;
    }
    return Evaluate(m_Segments[SplineSegment(m_X, x)], x);
}

InterpCubic1D InterpCubic1D::operator+=(double v)
{
    for (double& y : m_Y)
    {
        y += v;
    }
    for (SSplineSegment& s : m_Segments)
    {
        // The other coefficients depend only on differences of y, so a constant shift needs no new
        // solve. m_Y must move too, because it supplies the nearest value outside; otherwise the
        // curve would jump at its ends.
        s.a += v;
    }
    return *this;
}

// ---- InterpCubic1Dc

InterpCubic1Dc::InterpCubic1Dc(const std::vector<double>& x, const std::vector<std::complex<double>>& y)
{
    SetData(x, y);
}

bool InterpCubic1Dc::SetData(const std::vector<double>& x, const std::vector<std::complex<double>>& y)
{
    if (!CheckSizes(x.size(), y.size()) || !CheckIncreasing(x))
    {
        return false;
    }
    std::vector<double> re(y.size()), im(y.size());
    for (std::size_t i = 0; i < y.size(); ++i)
    {
        re[i] = y[i].real();
        im[i] = y[i].imag();
    }
    m_N = x.size();
    m_X = x;
    m_Y = y;
    m_SegmentsRe = GenSplineParams(x, re);
    m_SegmentsIm = GenSplineParams(x, im);
    return true;
}

std::complex<double> InterpCubic1Dc::Data(double x, eExtrapBehavior behavior) const
{
    if (const std::optional<std::complex<double>> outside = OutsideSamples(m_X, m_Y, x, behavior))
    {
        return *outside;
    }
    // Both splines are built on the same abscissas, so one segment index serves the real and the
    // imaginary part.
    const std::size_t i = SplineSegment(m_X, x);
    return {Evaluate(m_SegmentsRe[i], x), Evaluate(m_SegmentsIm[i], x)};
}

void InterpCubic1Dc::Data(const std::vector<double>& xs, std::vector<std::complex<double>>& out,
                          eExtrapBehavior behavior) const
{
    EvaluateAll(xs, out, [&](double x) { return Data(x, behavior); });
}

// ---- Factory by kind name

namespace
{

// Each instantiation is a plain function, which is what the function pointer in the kind table
// needs.
template <typename Kind> std::shared_ptr<IInterpolant1D> MakeInterpolant()
{
    return std::make_shared<Kind>();
}

} // namespace

const std::vector<SInterpolantKind>& InterpolantKinds()
{
    // Built on the first call and kept until the program ends, so returned references stay valid.
    // C++ makes this initialisation happen once even with concurrent first calls.
    static const std::vector<SInterpolantKind> kinds = {
        {"Constant", MakeInterpolant<Constant1D>},
        {"Uniform nearest", MakeInterpolant<InterpNearestUniform1D>},
        {"Uniform linear", MakeInterpolant<InterpLinearUniform1D>},
        {"Linear", MakeInterpolant<InterpLinear1D>},
        {"Cubic spline", MakeInterpolant<InterpCubic1D>},
    };
    return kinds;
}

std::shared_ptr<IInterpolant1D> CreateInterpolant1D(const std::string& name)
{
    // Each match makes a separate object without samples, which must be given data before its
    // queries mean anything. Callers have to test for null when the name may be unknown.
    for (const SInterpolantKind& kind : InterpolantKinds())
    {
        if (CaseInsStringCompare(name, kind.m_Name))
            return kind.m_Make();
    }
    return nullptr;
}

} // namespace talv::math
