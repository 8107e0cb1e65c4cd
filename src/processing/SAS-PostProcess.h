#pragma once
// The post-processing chain of an imaging run: the stave matrix (one row per ping and receiver
// element, one column per range sample) becomes a sonar image through the matched filter, the
// range-power gain (AGC), the transmit/receive correction, a beamformer and the time-varied gain,
// and the image is written as an ORVANE HDF5 file, JSON or a text matrix by the file's extension.

#include "processing/Beamformer.h"

#include <Eigen/Core>

#include <complex>
#include <fstream>
#include <functional>
#include <ios>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talv
{

namespace config
{
class Config;
}
struct StaveParams;

/// The image file when `postprocess.beamformer.output_file` is not given.
inline constexpr const char* kDefaultImageFile = "Processed.txt";

/// Makes a beamformer by its configuration name (the model factory's `CreateBeamformer`); empty,
/// after logging, for an unknown name. Handed in so that image formation stays below the factory.
using BeamformerCreator = std::function<std::shared_ptr<Beamformer>(std::string)>;

class PostProcessSas
{
public:
    explicit PostProcessSas(std::shared_ptr<config::Config> config, BeamformerCreator creator = {});

    void SetUseMatchedFilter(bool use) { m_bUseMatchedFilter = use; }
    bool GetUseMatchedFilter() const { return m_bUseMatchedFilter; }
    void SetUseAGC(bool use) { m_bUseAgc = use; }
    bool GetUseAGC() const { return m_bUseAgc; }
    /// The AGC exponent; a value that is not > 0 is refused with a warning.
    bool SetAGC(double exponent);
    double GetAGC() const { return m_AgcExponent; }
    /// Copies the replica; an empty one is refused. `start` is the time (s) of the replica's first
    /// sample after the pulse's own time origin: the matched filter aligns its output with that origin.
    bool SetTransmitSignal(const std::vector<std::complex<double>>& replica, double start = 0.0);
    /// Makes the beamformer by name, replacing any earlier one (by nothing when the name is unknown).
    bool SetBeamformer(const std::string& name);
    /// The beamformer's name; empty without a beamformer.
    std::string GetBeamformerName() const;
    const std::shared_ptr<Beamformer>& GetBeamformer() const { return m_Beamformer; }
    void SetInputFilename(std::string name) { m_InputFile = std::move(name); }
    const std::string& GetInputFilename() const { return m_InputFile; }
    /// The image file; an empty name is refused and the previous one stays.
    bool SetOutputFile(const std::string& name);
    const std::string& GetOutputFile() const { return m_OutputFile; }
    bool IsExternal() const { return m_bExternal; }

    /// The whole chain on the stave matrix; on success `data` holds the image. False after logging.
    bool Process(Eigen::MatrixXcd& data, const SBeamformerParams& params, bool display);
    /// Image formation from a stave folder by a beamformer that reads folders.
    bool ProcessExternal(const std::string& folder, const SBeamformerParams& params);
    /// Shows an image with its axes through the plot facade.
    bool Display(const std::vector<double>& x, const std::vector<double>& y, const Eigen::MatrixXcd& image,
                 const std::string& title) const;

    /// Writes the image to the output file, its format chosen by the extension.
    bool WriteBeamformed(const std::vector<double>& x, const std::vector<double>& y,
                         const SBeamformerParams& params, const Eigen::MatrixXcd& image) const;

    /// The along-track axis label of the current beamformer: look angles for the phase-shift one.
    std::string AlongTrackLabel() const;

private:
    bool m_bUseMatchedFilter = false;
    bool m_bUseAgc = false;
    double m_AgcExponent = 1.0;
    std::vector<std::complex<double>> m_Replica;
    double m_ReplicaStart = 0.0;
    std::string m_InputFile;
    std::string m_OutputFile = kDefaultImageFile;
    std::shared_ptr<Beamformer> m_Beamformer;
    std::shared_ptr<config::Config> m_Config;
    bool m_bExternal = false;
    BeamformerCreator m_Creator;
};

/// Writes the values with ", " between them and one blank after the last; nothing when empty.
/// Non-finite values are written null.
void WriteCoordVec(std::ostream& out, const std::vector<double>& values);
/// The ORVANE channel type of the receiver array's side (0 unknown without an array).
int GetSide(const StaveParams& params);

} // namespace talv
