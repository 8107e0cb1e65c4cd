/*
 * Keeps one process-wide record of how long a run spends in each phase, using one stopwatch for
 * the whole run and another restarted at each phase change. Clear starts a run, SwitchType moves
 * between phases, and Finished freezes the total.
 */
#include "simulation/TimeSeriesTimings.h"

namespace talv
{

Stopwatch TimeSeriesTimings::m_WatchTotal;
Stopwatch TimeSeriesTimings::m_WatchPart;
bool TimeSeriesTimings::m_bRunning = false;
double TimeSeriesTimings::m_TotalTime = 0.0;
double TimeSeriesTimings::m_SetupTime = 0.0;
double TimeSeriesTimings::m_PingTime = 0.0;
double TimeSeriesTimings::m_BeamformerTime = 0.0;
TimeSeriesTimings::eImaging TimeSeriesTimings::m_CurType = TimeSeriesTimings::eSetup;

double* TimeSeriesTimings::PhaseTotal(eImaging phase)
{
    switch (phase)
    {
    case eSetup:
        return &m_SetupTime;
    case ePings:
        return &m_PingTime;
    case eBeamforming:
        return &m_BeamformerTime;
    // eAfter has no total, so callers must test for null.
    default:
        return nullptr;
    }
}

void TimeSeriesTimings::Clear()
{
    m_WatchTotal.Start();
    m_WatchPart.Start();
    m_bRunning = true;
    m_TotalTime = 0.0;
    m_SetupTime = 0.0;
    m_PingTime = 0.0;
    m_BeamformerTime = 0.0;
}

void TimeSeriesTimings::SwitchType(eImaging phase)
{
    if (phase == m_CurType)
        return;
    // Assigned, not added: pings of 5 s, beamforming, then pings of 2 s leave a ping total of 2 s.
    if (double* total = PhaseTotal(m_CurType))
        *total = m_WatchPart.Elapsed();
    m_CurType = phase;
    m_WatchPart.Start();
}

void TimeSeriesTimings::Update()
{
    if (double* total = PhaseTotal(m_CurType))
        *total = m_WatchPart.Elapsed();
}

void TimeSeriesTimings::Finished()
{
    // The current phase's total is not stored here; only an earlier Update, SwitchType or GetTime
    // has done that.
    m_TotalTime = m_WatchTotal.Restart();
    m_bRunning = false;
}

double TimeSeriesTimings::TotalTime()
{
    return m_bRunning ? m_WatchTotal.Elapsed() : m_TotalTime;
}

double TimeSeriesTimings::CurTime()
{
    return m_WatchPart.Elapsed();
}

std::string TimeSeriesTimings::CurTimeStr()
{
    return m_WatchPart.ElapsedStr();
}

double TimeSeriesTimings::GetTime(eImaging phase)
{
    // After Finished the phase stopwatch is still not stopped, so updating then would count time
    // past the run's end.
    if (m_bRunning)
        Update();
    const double* total = PhaseTotal(phase);
    return total ? *total : 0.0;
}

} // namespace talv
