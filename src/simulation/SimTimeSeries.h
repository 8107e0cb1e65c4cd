#pragma once
// The bistatic time-series engine: a projector on one vehicle transmits once and a receiver array on
// a second vehicle records. The engine traces the eigenrays between every projector element and
// every receiver element, turns them into impulse responses, applies the transmit signal and the
// noise, and writes the received channels with their metadata to one text, JSON or HDF5 file.

#include "core/OutputFile.h"
#include "core/WriteStream.h"
#include "output/BistaticStaveParams.h"
#include "simulation/SimImageBase.h"

#include <Eigen/Core>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace talv
{

class BistaticStaveWriter;
class Eigenrays;
class FakeGrid;
class Impulses;
class Platform;

class SimTimeSeries : public SimImageBase
{
public:
    explicit SimTimeSeries(std::shared_ptr<config::Config> config);
    ~SimTimeSeries() override;

    /// A time series has no listening range to estimate.
    double EstimateListeningRange(double /*value*/) override { return 0.0; }
    /// The ordered set-up of the run; false at the first failing step (already logged).
    bool Setup() override;
    /// The single shot: eigenrays, impulses, signal, noise, processing and the output file.
    bool Run() override;
    /// Samples of the shot: receiver elements x decimated samples (after set-up when needed).
    bool GetPingDataSize(std::uint32_t& n) override;
    StaveParams CreateStaveParams(const Length& length, const Eigen::MatrixXd& sourcePositions,
                                  const Eigen::MatrixXd& receiverPositions) override;

    /// One vehicle of the `prefix` key group carrying only its own array (the projector array when
    /// `isProjector`, else the receiver array); empty after an error entry.
    std::shared_ptr<Platform> SetupVehicle(const std::string& prefix, double waterDepth, bool isProjector);

    /// One table per receiver element r and projector element p, at index r P + p.
    bool CalcEigenrays();
    /// Warns, naming the window's and the platforms' keys, when no eigenray of any pair arrives within
    /// the receive window: the output then holds no signal from the projector.
    void WarnIfNoArrivalInWindow() const;
    /// The impulse responses of every element pair from its own table.
    bool CalcImpulses();
    /// The signal application's finishing step.
    bool FinalizeReceived();
    /// Gains and phases, basebanding and decimation, the trajectory and the stave store.
    bool ProcessReturns();
    /// Both vehicles' motion, element positions and earth records of the shot.
    bool StoreTrajectory();

    /// Element positions (time, then x, y, z of each element) of the projector array on its vehicle.
    Eigen::VectorXd GetSrcCurElemPos(double t) const;
    /// The same for the receiver array on its vehicle.
    Eigen::VectorXd GetRcvCurElemPos(double t) const;
    /// The per-shot position matrices; empty unless that vehicle uses the stop-and-hop approximation.
    Eigen::MatrixXd GetAllSrcElemPos() const;
    Eigen::MatrixXd GetAllRcvElemPos() const;
    /// The per-vehicle navigation, motion, world-motion and INS lists.
    BistaticStaveParams CreateBiStaveParams() const;

    // --- Output file ------------------------------------------------------------------------------
    bool WriteOutput();
    /// The text or JSON header; other kinds write nothing.
    bool WriteOutputHeader();
    /// The processed returns as text or JSON rows.
    bool WriteOutputData();
    /// Closes the JSON text or hands everything to the HDF5 writer.
    bool WriteOutputFinish();

    // --- State for the driver and the tests -------------------------------------------------------
    eOutFormat OutputKind() const { return m_OutputKind; }
    const std::string& OutputFile() const { return m_OutputFile; }
    bool WriteEigenraysFlag() const { return m_bWriteEigenrays; }
    const std::shared_ptr<Platform>& ProjectorPlatform() const { return m_ProjectorPlatform; }
    const std::shared_ptr<Platform>& ReceiverPlatform() const { return m_ReceiverPlatform; }
    const std::vector<std::shared_ptr<Eigenrays>>& EigenrayTables() const { return m_Eigenrays; }
    std::uint32_t PingCounter() const { return m_PingCounter; }

protected:
    /// A time series listens one way: the window opens at the minimum range's one-way time.
    double ReceiveWindowStart() const override;

private:
    bool SetupEnvironment();
    /// True when the eigenray tables of every element pair fit within the run's memory bound;
    /// otherwise the error naming the arrays' element counts.
    bool EigenrayTablesFit() const;
    bool SetupOutput();
    /// Closes the text or JSON output and moves it into place when it is complete.
    bool CommitTextOutput();
    /// Closes and removes the partial output of a shot that failed; an earlier file stays, as the log
    /// says.
    void AbandonOutput();
    bool WriteTextHeader();
    bool WriteJsonHeader();
    /// False after an error entry when the output stream has failed.
    bool StreamGood(const char* what);

    std::unique_ptr<BistaticStaveWriter> m_Writer;
    std::string m_OutputFile;
    eOutFormat m_OutputKind = eOutUndetermined;
    // The text or JSON output, written aside and committed when complete.
    talv::OutputFile m_TextOutput;
    WriteStream m_OutputStream;
    bool m_bWriteEigenrays = false;
    std::shared_ptr<Platform> m_ProjectorPlatform;
    std::shared_ptr<Platform> m_ReceiverPlatform;
    std::vector<Motion> m_ProjectorMotion;
    std::vector<Motion> m_ReceiverMotion;
    std::vector<MotionWorld> m_ProjectorMotionWorld;
    std::vector<MotionWorld> m_ReceiverMotionWorld;
    std::vector<SLatLong> m_ProjectorTrack;
    std::vector<SLatLong> m_ReceiverTrack;
    std::vector<MotionWorld> m_ProjectorInsData;
    std::vector<MotionWorld> m_ReceiverInsData;
    std::shared_ptr<Impulses> m_Impulses;
    std::vector<std::shared_ptr<Eigenrays>> m_Eigenrays;
    std::shared_ptr<FakeGrid> m_FakeGrid;
};

} // namespace talv
