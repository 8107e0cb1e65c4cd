#pragma once
// Phase timings of an imaging run (set-up, pings, beamforming and writing), giving the text of its
// "completed in" log entries.

#include "core/Progress.h"

#include <string>

namespace talv
{

class TimeSeriesTimings
{
public:
    enum eImaging : int
    {
        eSetup = 0,
        ePings = 1,
        eBeamforming = 2,
        eAfter = 3,
    };

    TimeSeriesTimings() { Clear(); }

    /// Restarts both stopwatches and zeroes the totals; the current phase is kept.
    static void Clear();
    /// Stores the current phase's time (replacing it), then makes `phase` current.
    static void SwitchType(eImaging phase);
    /// Brings the current phase's total up to date without restarting its stopwatch.
    static void Update();
    /// Fixes the total run time and ends the timed run.
    static void Finished();
    static double TotalTime();
    static double CurTime();
    static std::string CurTimeStr();
    /// A phase's total in seconds (0 for a phase without one).
    static double GetTime(eImaging phase);

    static Stopwatch m_WatchTotal;
    static Stopwatch m_WatchPart;
    static bool m_bRunning;
    static double m_TotalTime;
    static double m_SetupTime;
    static double m_PingTime;
    static double m_BeamformerTime;
    static eImaging m_CurType;

private:
    static double* PhaseTotal(eImaging phase);
};

} // namespace talv
