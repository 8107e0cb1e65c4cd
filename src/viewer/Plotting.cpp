/*
 * Forwards each plotting request to the one back-end that the object owns. The constructors and
 * the name-based SetPlotter all end in the kind-based one, which puts a fresh PlotNone in place
 * whatever the kind. A request first passes CheckSet, which logs a warning and makes the call
 * return false when there is no back-end. The column-vector forms get this check through the
 * std::vector forms they call.
 */
#include "viewer/Plotting.h"

#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/ConvenienceEigen.h"

#include <numeric>

namespace talv
{

Plot::Plot()
{
    SetPlotter(std::string("None"));
}

Plot::Plot(ePlotters kind)
{
    SetPlotter(kind);
}

Plot::Plot(std::string name)
{
    SetPlotter(std::move(name));
}

Plot::~Plot() = default;

bool Plot::SetPlotter(ePlotters kind)
{
    m_Kind = kind;
    // The former back-end is destroyed here, including one put in by InstallBackend.
    m_Plotter = std::make_unique<PlotNone>();
    return static_cast<bool>(*m_Plotter);
}

bool Plot::SetPlotter(std::string name)
{
    if (CaseInsStringCompare(name, "None"))
        return SetPlotter(None);
    if (CaseInsStringCompare(name, "Preferred"))
        return SetPlotter(Preferred);
    LogErrorFmt("Plot type {} not available", name);
    // None is installed even for an unknown name, so the object stays usable although the result
    // is false.
    SetPlotter(None);
    return false;
}

std::string Plot::Name() const
{
    // Preferred also reads as "None" here; only MATLAB has a name of its own.
    return m_Kind == MATLAB ? "MATLAB" : "None";
}

bool Plot::CheckSet() const
{
    if (m_Plotter)
        return true;
    LogWarningFmt("No plotter set");
    return false;
}

bool Plot::SetMarker(std::string marker)
{
    return CheckSet() && m_Plotter->SetMarker(std::move(marker));
}

bool Plot::SetXLabel(std::string label)
{
    return CheckSet() && m_Plotter->SetXLabel(std::move(label));
}

bool Plot::SetYLabel(std::string label)
{
    return CheckSet() && m_Plotter->SetYLabel(std::move(label));
}

bool Plot::SetTitle(std::string title)
{
    return CheckSet() && m_Plotter->SetTitle(std::move(title));
}

bool Plot::SetColormap(std::string name)
{
    return CheckSet() && m_Plotter->SetColormap(std::move(name));
}

bool Plot::SetAxisScale(eAxisScale x, eAxisScale y)
{
    return CheckSet() && m_Plotter->SetAxisScale(x, y);
}

Plot::operator bool()
{
    return m_Plotter && static_cast<bool>(*m_Plotter);
}

bool Plot::PlotData(const std::vector<double>& x, const std::vector<double>& y)
{
    return CheckSet() && m_Plotter->PlotData(x, y);
}

bool Plot::PlotData(const std::vector<double>& x, const std::vector<double>& y, const Eigen::MatrixXd& values,
                    bool flag)
{
    return CheckSet() && m_Plotter->PlotData(x, y, values, flag);
}

bool Plot::PlotData(const Eigen::MatrixXd& values)
{
    return CheckSet() && m_Plotter->PlotData(values);
}

bool Plot::PlotData(const Eigen::VectorXd& x, const Eigen::VectorXd& y)
{
    return PlotData(math::convertVec(x), math::convertVec(y));
}

bool Plot::PlotData(const Eigen::VectorXd& x, const Eigen::VectorXd& y, const Eigen::MatrixXd& values,
                    bool flag)
{
    return PlotData(math::convertVec(x), math::convertVec(y), values, flag);
}

bool Plot::PlotData(const std::vector<double>& y)
{
    // Checked here because the back-end is called directly below. An empty y gives an empty x.
    if (!CheckSet())
        return false;
    std::vector<double> x(y.size());
    std::iota(x.begin(), x.end(), 0.0);
    return m_Plotter->PlotData(x, y);
}

} // namespace talv
