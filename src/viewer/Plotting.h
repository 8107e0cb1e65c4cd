#pragma once
// The plotting facade: callers that want to show a curve or an image talk to `Plot`, which owns one
// back-end behind `IPlotter`. The only back-end is `PlotNone`, which accepts every request and draws
// nothing, so a run never opens a plot window.

#include <Eigen/Core>

#include <memory>
#include <string>
#include <vector>

namespace talv
{

class IPlotter
{
public:
    enum eAxisScale
    {
        Linear = 0,
        Logarithmic = 1,
    };

    virtual ~IPlotter() = default;
    virtual bool SetMarker(std::string marker) = 0;
    virtual bool SetXLabel(std::string label) = 0;
    virtual bool SetYLabel(std::string label) = 0;
    virtual bool SetTitle(std::string title) = 0;
    virtual bool SetColormap(std::string name) = 0;
    virtual bool SetAxisScale(eAxisScale x, eAxisScale y) = 0;
    virtual explicit operator bool() = 0;
    /// A curve.
    virtual bool PlotData(const std::vector<double>& x, const std::vector<double>& y) = 0;
    /// An image over the given axis values.
    virtual bool PlotData(const std::vector<double>& x, const std::vector<double>& y,
                          const Eigen::MatrixXd& values, bool flag) = 0;
    /// An image on index axes.
    virtual bool PlotData(const Eigen::MatrixXd& values) = 0;
};

/// The back-end that draws nothing: every request succeeds.
class PlotNone : public IPlotter
{
public:
    bool SetMarker(std::string) override { return true; }
    bool SetXLabel(std::string) override { return true; }
    bool SetYLabel(std::string) override { return true; }
    bool SetTitle(std::string) override { return true; }
    bool SetColormap(std::string) override { return true; }
    bool SetAxisScale(eAxisScale, eAxisScale) override { return true; }
    explicit operator bool() override { return true; }
    bool PlotData(const std::vector<double>&, const std::vector<double>&) override { return true; }
    bool PlotData(const std::vector<double>&, const std::vector<double>&, const Eigen::MatrixXd&,
                  bool) override
    {
        return true;
    }
    bool PlotData(const Eigen::MatrixXd&) override { return true; }
};

class Plot : public IPlotter
{
public:
    enum ePlotters
    {
        MATLAB = 0,
        None = 1,
        Preferred = 2,
    };

    Plot();
    explicit Plot(ePlotters kind);
    explicit Plot(std::string name);
    ~Plot() override;

    /// Stores the kind and installs a new back-end (always `PlotNone`); the back-end's readiness.
    bool SetPlotter(ePlotters kind);
    /// "None" or "Preferred" (any case) select that kind; any other name is an error and selects
    /// None, returning false.
    bool SetPlotter(std::string name);
    std::string Name() const;
    /// True when a back-end is installed; otherwise warns "No plotter set".
    bool CheckSet() const;

    bool SetMarker(std::string marker) override;
    bool SetXLabel(std::string label) override;
    bool SetYLabel(std::string label) override;
    bool SetTitle(std::string title) override;
    bool SetColormap(std::string name) override;
    bool SetAxisScale(eAxisScale x, eAxisScale y) override;
    explicit operator bool() override;
    bool PlotData(const std::vector<double>& x, const std::vector<double>& y) override;
    bool PlotData(const std::vector<double>& x, const std::vector<double>& y, const Eigen::MatrixXd& values,
                  bool flag) override;
    bool PlotData(const Eigen::MatrixXd& values) override;
    /// Curve from column vectors: converted and handed to the curve form above.
    virtual bool PlotData(const Eigen::VectorXd& x, const Eigen::VectorXd& y);
    /// Image from column-vector axes: converted and handed to the image form above.
    virtual bool PlotData(const Eigen::VectorXd& x, const Eigen::VectorXd& y, const Eigen::MatrixXd& values,
                          bool flag);
    /// A curve over x = 0, 1, ..., n-1.
    bool PlotData(const std::vector<double>& y);

protected:
    /// Installs a given back-end in place of the current one; for tests that record the calls.
    void InstallBackend(std::unique_ptr<IPlotter> backend) { m_Plotter = std::move(backend); }

private:
    std::unique_ptr<IPlotter> m_Plotter;
    ePlotters m_Kind = None;
};

} // namespace talv
