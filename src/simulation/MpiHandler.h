#pragma once
// Process bookkeeping: which process this program is and which receiver elements each process
// computes. The program always runs as process 0 of 1, but the split is computed and logged as if
// several processes could share the elements.

#include <cstdint>
#include <vector>

namespace talv
{

class MpiHandler
{
public:
    MpiHandler() = delete;

    /// Process 0 of 1; the per-process lists get one entry per process.
    static void Init();
    /// Splits `numElements` receiver elements among the processes and logs the split.
    static bool SetNumRecvElem(std::int32_t numElements);

    /// This process's receiver elements among `count`: begin (inclusive) to end (exclusive), clipped
    /// to the count; every element when no split has been made.
    static void LocalElements(std::uint64_t count, std::uint64_t& begin, std::uint64_t& end);

    static std::int32_t m_CurProcess;
    static std::int32_t m_NumProcesses;
    static std::int32_t m_NumRecv;
    static std::vector<std::int32_t> m_StartElem; ///< per process: first element (inclusive)
    static std::vector<std::int32_t> m_EndElem;   ///< per process: last element (inclusive)
    static std::vector<std::int32_t> m_NumElem;   ///< per process: element count
};

} // namespace talv
