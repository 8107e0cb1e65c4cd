// The time-series output file: a text or hand-formatted JSON file written through the engine's
// stream, or an HDF5 file written whole by the time-series writer at the finish.

#include "simulation/SimTimeSeries.h"

#include "core/Logger.h"
#include "output/TimeSeriesWriter.h"

namespace talv
{

bool SimTimeSeries::WriteOutput()
{
    return WriteOutputHeader() && WriteOutputData() && WriteOutputFinish();
}

bool SimTimeSeries::WriteOutputHeader()
{
    return true;
}

bool SimTimeSeries::WriteOutputData()
{
    return WriteReturns(m_OutputStream, m_OutputKind);
}

bool SimTimeSeries::WriteOutputFinish()
{
    const Eigen::MatrixXd sources = GetAllSrcElemPos();
    const Eigen::MatrixXd receivers = GetAllRcvElemPos();
    if (m_OutputKind == eOutHDF5)
    {
        if (!m_Writer)
            return false;
        const StaveParams params = CreateStaveParams(Length(0.0), sources, receivers);
        const BistaticStaveParams bistatic = CreateBiStaveParams();
        return m_Writer->WriteFinalize(m_Returns, params, bistatic, m_PingTimes);
    }
    return true;
}

} // namespace talv
