/*
 * Divides receiver elements into contiguous index ranges, one per process, and reports the range
 * that belongs to this process. SetNumRecvElem calls Init and then fills the static lists that
 * LocalElements reads, so the latest split holds for the whole program.
 */
#include "simulation/MpiHandler.h"

#include "core/Logger.h"

#include <algorithm>

namespace talv
{

std::int32_t MpiHandler::m_CurProcess = 0;
std::int32_t MpiHandler::m_NumProcesses = 1;
std::int32_t MpiHandler::m_NumRecv = 1;
std::vector<std::int32_t> MpiHandler::m_StartElem;
std::vector<std::int32_t> MpiHandler::m_EndElem;
std::vector<std::int32_t> MpiHandler::m_NumElem;

void MpiHandler::Init()
{
    m_CurProcess = 0;
    m_NumProcesses = 1;
    const auto n = static_cast<std::size_t>(m_NumProcesses);
    // resize sets new entries only; values of an earlier split stay until SetNumRecvElem
    // overwrites them.
    m_StartElem.resize(n, 0);
    m_EndElem.resize(n, 0);
    m_NumElem.resize(n, 0);
}

bool MpiHandler::SetNumRecvElem(std::int32_t numElements)
{
    Init();
    if (m_NumProcesses <= 0)
    {
        LogErrorFmt("Invalid number of MPI processes");
        return false;
    }
    m_NumRecv = numElements;
    if (m_CurProcess != 0)
        return true;

    const double share = static_cast<double>(numElements) / m_NumProcesses;
    if (m_NumProcesses == 1)
        LogEntryFmt("1 MPI process");
    else
        LogEntryFmt("{} MPI processes", m_NumProcesses);
    for (std::int32_t p = 0; p < m_NumProcesses; ++p)
    {
        const auto start = static_cast<std::int32_t>(p * share);
        // Truncation keeps neighbouring ranges adjoining: 10 elements over 4 processes would give
        // 0-1, 2-4, 5-6 and 7-9. Zero elements give end -1 and count 0.
        const auto end = static_cast<std::int32_t>((p + 1) * share - 1.0);
        const std::int32_t count = end - start + 1;
        m_StartElem[p] = start;
        m_EndElem[p] = end;
        m_NumElem[p] = count;
        LogEntryFmt("MPI process #{}: Calculating elements {}-{} ({} total elements)\n", p + 1, start + 1,
                    end + 1, count);
    }
    return true;
}

void MpiHandler::LocalElements(std::uint64_t count, std::uint64_t& begin, std::uint64_t& end)
{
    begin = 0;
    end = count;
    const auto proc = static_cast<std::size_t>(m_CurProcess < 0 ? 0 : m_CurProcess);
    if (proc < m_StartElem.size() && proc < m_EndElem.size() && m_StartElem[proc] >= 0 &&
        m_EndElem[proc] >= m_StartElem[proc])
    {
        begin = std::min(count, std::uint64_t(m_StartElem[proc]));
        // The stored end is inclusive, hence the + 1. After a split of 8 elements, a count of 5
        // gives 0 to 5.
        end = std::min(count, std::uint64_t(m_EndElem[proc]) + 1);
    }
}

} // namespace talv
