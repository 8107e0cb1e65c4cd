/*
 * Turns the bytes of a three-dimensional shade file or a binary arrivals file into the vectors
 * that the class hands out. Each reader first makes sure that the file opens, then passes its
 * whole content to a parser, which walks it with a bounds-checked cursor and checks counts against
 * the bytes present before it relies on them. A parser collects everything in locals and moves
 * them into the members as its last step, so a refused file leaves the earlier result in place.
 * Refusals come back as a text that the reader puts after the file name in its log entry. The
 * compute methods log that they are not implemented and return false.
 */
#include "propagation/Bellhop3D.h"

#include "core/Console.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/SystemReason.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace talv::prop
{

namespace
{
// Reads native little-endian values from a byte span; every read checks the bytes left first.
class ByteCursor
{
public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes) : m_Bytes(bytes) {}

    // On a short read, value and position stay as they were, so a caller may test the result or
    // rely on a size check made beforehand.
    template <typename T> bool Get(T& value)
    {
        if (Remaining() < sizeof(T))
        {
            return false;
        }
        // Copying the bytes avoids a misaligned access, since a value may start at any offset in
        // the span.
        std::memcpy(&value, m_Bytes.data() + m_Pos, sizeof(T));
        m_Pos += sizeof(T);
        return true;
    }
    bool Seek(std::uint64_t offset)
    {
        // An offset equal to the size is accepted and leaves nothing to read. The comparison is
        // made in 64 bits, before the offset is narrowed to size_t.
        if (offset > m_Bytes.size())
        {
            return false;
        }
        m_Pos = static_cast<std::size_t>(offset);
        return true;
    }
    // Cannot wrap below zero, because Seek and the reads never move m_Pos past the end of the
    // span.
    std::uint64_t Remaining() const { return m_Bytes.size() - m_Pos; }
    std::uint64_t Size() const { return m_Bytes.size(); }
    /// n bytes as text, characters outside printable ASCII shown as '?', trailing blanks and NULs dropped.
    bool Text(std::size_t n, std::string& text)
    {
        if (Remaining() < n)
        {
            return false;
        }
        text.clear();
        for (std::size_t i = 0; i < n; ++i)
        {
            const auto c = static_cast<char>(m_Bytes[m_Pos + i]);
            // NULs are kept for now so that the loop below can still recognise trailing padding.
            // Turned into '?' here, they would stay at the end of the text.
            text += (c >= 32 && c < 127) || c == 0 ? c : '?';
        }
        m_Pos += n;
        while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        {
            text.pop_back();
        }
        // Whatever NULs are left lie inside the text, before its last visible character.
        std::replace(text.begin(), text.end(), '\0', '?');
        return true;
    }

private:
    std::span<const std::uint8_t> m_Bytes;
    std::size_t m_Pos = 0;
};

// n float32 values; false when the bytes left do not hold them.
bool Floats(ByteCursor& in, std::int32_t n, std::vector<double>& out)
{
    out.clear();
    // The count is widened before it is multiplied, so a large one cannot overflow. With 10 bytes
    // left, n = 2 needs 8 and passes, while n = 3 needs 12 and is refused. Zero gives an empty
    // list and true.
    if (n < 0 || static_cast<std::uint64_t>(n) * 4 > in.Remaining())
    {
        return false;
    }
    out.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
    {
        float v = 0;
        // The result needs no test, as the check above covers all n values.
        in.Get(v);
        out.push_back(v);
    }
    return true;
}

bool AllFinite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// What is wrong with a refused file, worded to follow "<kind> file <name>".
constexpr const char* kShortOfCounts = "does not hold what its counts announce";
constexpr const char* kNotFinite = "holds a value that is not finite";

// Stores the failure text when the caller asked for it; false.
bool Refuse(std::string* failure, const char* text)
{
    if (failure != nullptr)
    {
        *failure = text;
    }
    return false;
}

// Rounds a record value to an integer (adding 0.5 and truncating); false when it is not a finite value
// within the 32-bit range.
bool RoundedInt(double v, std::int32_t& out)
{
    // 2.4 becomes 2.9 and then 2, while 2.5 becomes 3.0 and then 3.
    const double r = std::trunc(v + 0.5);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. It has to come before the cast, because converting an out-of-range double to an
    // integer is undefined behaviour: 2147483648.0 is refused here.
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
    {
        return false;
    }
    out = static_cast<std::int32_t>(r);
    return true;
}

bool NotImplemented(const char* message)
{
    // The message is passed as an argument rather than as the format, so braces in it are not
    // taken for placeholders.
    LogErrorFmt("{}", message);
    return false;
}
} // namespace

Bellhop3D::Bellhop3D() = default;

Bellhop3D::~Bellhop3D() = default;

bool Bellhop3D::RayTrajectory(const std::string& fileName, const std::shared_ptr<const Projector>& projector)
{
    (void)fileName;
    (void)projector;
    return NotImplemented("Bellhop3D RayTrajectory not currently implemented");
}

bool Bellhop3D::ComputeTL(const std::string& fileName, std::uint32_t dimension, eTLCalcType kind,
                          const std::shared_ptr<const Projector>& projector, double receiverDepth)
{
    (void)fileName;
    (void)dimension;
    (void)kind;
    (void)projector;
    (void)receiverDepth;
    return NotImplemented("Bellhop3D ComputeTL not currently implemented");
}

bool Bellhop3D::ComputeEigenrays(const Eigen::Vector3d& source, Eigenrays* table)
{
    (void)source;
    (void)table;
    return NotImplemented("Bellhop3D::ComputeEigenrays not yet implemented");
}

bool Bellhop3D::ComputeEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                                 Eigenrays* table)
{
    (void)source;
    (void)receiver;
    (void)table;
    return NotImplemented("Bellhop3D::ComputeEigenrays not yet implemented");
}

bool Bellhop3D::ComputeTargetEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& target,
                                       Length depth, Eigenrays* table)
{
    (void)source;
    (void)target;
    (void)depth;
    (void)table;
    return NotImplemented("Bellhop3D ComputeTargetEigenrays not currently implemented");
}

bool Bellhop3D::ComputeBtmSrfDirectEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                                             Eigenrays* bottomTable, Eigenrays* surfaceTable)
{
    (void)source;
    (void)receiver;
    (void)bottomTable;
    (void)surfaceTable;
    return NotImplemented("Bellhop3D ComputeBtmSrfDirectEigenrays not currently implemented");
}

bool Bellhop3D::SetBeamType(enBH3D_BeamType type)
{
    (void)type;
    return false;
}

bool Bellhop3D::RunBellhop3D(const std::string& fileName)
{
    (void)fileName;
    return false;
}

bool Bellhop3D::ReadArrivalFileASCII(const std::string& fileName)
{
    (void)fileName;
    return false;
}

bool Bellhop3D::ReadArrivalFile(const std::string& fileName)
{
    if (!FileExists(fileName))
    {
        LogErrorFmt("Bellhop3D - Arrival file {} does not exist", fileName);
        return false;
    }
    return true;
}

bool Bellhop3D::CheckPrtFile(const std::string& fileName) const
{
    // The qualifier selects the free function of the namespace. An unqualified call would find
    // this member again and recurse without end.
    return prop::CheckPrtFile(fileName);
}

bool Bellhop3D::ReadShadeFile(const std::string& fileName)
{
    if (!FileExists(fileName))
    {
        LogErrorFmt("Bellhop3D - Shade file {} does not exist", fileName);
        return false;
    }
    // The stream is a temporary that just tests whether the file opens, and it closes at the end
    // of the condition. The content is read separately below.
    if (!OpenUnicodeFile(fileName, std::ios::in | std::ios::binary).is_open())
    {
        LogErrorFmt("{}", RefusedOpenText(fmt::format("Bellhop3D - Could not open shade file {}", fileName),
                                          fileName, false));
        return false;
    }
    std::string failure;
    if (!ParseShade(ReadFullBinaryFile(fileName), &failure))
    {
        LogErrorFmt("Bellhop3D - Shade file {} {}", fileName, failure);
        return false;
    }
    LogEntryFmt("Bellhop3D - Successfully read shade file {}", fileName);
    return true;
}

bool Bellhop3D::ParseShade(std::span<const std::uint8_t> bytes, std::string* failure)
{
    const auto fail = [failure](const char* text = kShortOfCounts) { return Refuse(failure, text); };
    ByteCursor in(bytes);
    std::int32_t words = 0;
    // Record 0 holds the record length and an 80-character title: at least 21 words.
    if (!in.Get(words) || words < 21)
    {
        return fail();
    }
    // Record length in bytes, computed in 64 bits. The minimum of 21 words gives 84 bytes, exactly
    // the length word plus the 80 title characters.
    const std::uint64_t record = 4 * static_cast<std::uint64_t>(words);
    // From here on the ten header records are known to be present, so the unchecked seeks and
    // reads within them cannot fail. The subtraction of 10 from the record total further down
    // depends on this as well.
    if (record * 10 > in.Size())
    {
        return fail();
    }
    std::string title;
    std::string plotType;
    in.Text(80, title);
    in.Seek(record);
    in.Text(10, plotType);

    in.Seek(2 * record);
    std::array<std::int32_t, 8> counts{};
    for (auto& c : counts)
    {
        in.Get(c);
    }
    const auto [nFreq, nTheta, nSx, nSy, nSd, nRd, nR, unused] = counts;
    (void)unused;
    // Each list fits in its record, each field record holds nR complex values.
    for (std::int32_t n : {nFreq, nTheta, nSx, nSy, nSd, nRd})
    {
        // A record of `words` words holds at most that many float32 values, so a larger count
        // would run into the next record.
        if (n < 0 || n > words)
        {
            return fail();
        }
    }
    // A complex value takes two words, hence half the record length: with 21 words nR may be at
    // most 10.
    if (nR < 0 || nR > words / 2)
    {
        return fail();
    }
    // Field records: one per (bearing, source depth, receiver depth), after the ten header records.
    std::uint64_t fieldRecords = 0;
    // The product of three counts can exceed 64 bits, so both multiplications are checked. Without
    // that, a wrapped product could look small enough to pass. For example, 2 bearings, 1 source
    // depth and 3 receiver depths need 6 field records, so the file must hold at least 16 records.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(nTheta), static_cast<std::uint64_t>(nSd),
                               &fieldRecords) ||
        __builtin_mul_overflow(fieldRecords, static_cast<std::uint64_t>(nRd), &fieldRecords) ||
        fieldRecords > in.Size() / record - 10)
    {
        return fail();
    }

    std::vector<std::vector<double>> lists(7);
    const std::array<std::int32_t, 7> listCounts = {nFreq, nTheta, nSx, nSy, nSd, nRd, nR};
    for (std::size_t i = 0; i < lists.size(); ++i)
    {
        // The lists occupy records 3 to 9 in the order of listCounts, so the ranges (i = 6) fill
        // the last header record and the field starts at record 10.
        in.Seek((3 + i) * record);
        // Each list fits in its record (checked above); its values must be finite.
        if (!Floats(in, listCounts[i], lists[i]) || !AllFinite(lists[i]))
        {
            return fail(kNotFinite);
        }
    }
    std::vector<std::complex<double>> pressure;
    std::vector<float> magnitude;
    // The earlier checks bound this allocation: nR is at most an eighth of the record's bytes, so
    // the product stays within an eighth of the file size.
    pressure.reserve(static_cast<std::size_t>(fieldRecords * static_cast<std::uint64_t>(nR)));
    magnitude.reserve(pressure.capacity());
    for (std::uint64_t f = 0; f < fieldRecords; ++f)
    {
        // Seeking for each record skips the padding after its nR values. Both vectors end up flat,
        // with range k of field record f at index f * nR + k: for nR = 4, record 2 and range 3 are
        // at index 11.
        in.Seek((10 + f) * record);
        for (std::int32_t k = 0; k < nR; ++k)
        {
            float re = 0;
            float im = 0;
            in.Get(re);
            in.Get(im);
            // A NaN part stands for 0; an infinite part, or a magnitude that single precision cannot
            // hold, would poison every level computed from the field.
            if (std::isinf(re) || std::isinf(im))
            {
                // Tested before NaN parts are replaced, so an infinite part refuses the file even
                // when the other part is NaN.
                return fail(kNotFinite);
            }
            const std::complex<double> p(std::isnan(re) ? 0.0 : re, std::isnan(im) ? 0.0 : im);
            // Computed in double, where two finite float parts cannot overflow. Parts of 3e38 each
            // give about 4.2e38, above the float maximum of about 3.4e38, and are refused below.
            const double mag = std::abs(p);
            if (mag > std::numeric_limits<float>::max())
            {
                return fail("holds a pressure whose magnitude is beyond single precision");
            }
            pressure.push_back(p);
            magnitude.push_back(static_cast<float>(mag));
        }
    }

    if (m_bEcho)
    {
        talv::ConsolePrint("{}\n{} \n{} \n", words, title, plotType);
        talv::ConsolePrint("Nfreq = {} \nNtheta {}\nNx = {}\nNy = {}\nNsd = {}\nNrd = {}\nNr = {}\n", nFreq,
                           nTheta, nSx, nSy, nSd, nRd, nR);
    }
    // Nothing can refuse the file any more, so counts, lists and field are replaced together and
    // stay consistent with each other.
    m_NumFreqs = nFreq;
    m_NumBearings = nTheta;
    m_NumSx = nSx;
    m_NumSy = nSy;
    m_NumSd = nSd;
    m_NumRd = nRd;
    m_NumR = nR;
    m_ShadeFreqs = std::move(lists[0]);
    m_ShadeBearings = std::move(lists[1]);
    m_ShadeSx = std::move(lists[2]);
    m_ShadeSy = std::move(lists[3]);
    m_ShadeSd = std::move(lists[4]);
    m_ShadeRd = std::move(lists[5]);
    m_ShadeRanges = std::move(lists[6]);
    m_Pressure = std::move(pressure);
    m_PressureMag = std::move(magnitude);
    return true;
}

bool Bellhop3D::ReadArrivalFileBinary(const std::string& fileName)
{
    if (!OpenUnicodeFile(fileName, std::ios::in | std::ios::binary).is_open())
    {
        LogErrorFmt("{}", RefusedOpenText(fmt::format("Bellhop3D - Could not open arrival file {}", fileName),
                                          fileName, false));
        return false;
    }
    std::string failure;
    if (!ParseArrivals(ReadFullBinaryFile(fileName), &failure))
    {
        LogErrorFmt("Bellhop3D - Arrival file {} {}", fileName, failure);
        return false;
    }
    LogEntryFmt("Bellhop3D - Successfully read arrivals file {}", fileName);
    return true;
}

bool Bellhop3D::ParseArrivals(std::span<const std::uint8_t> bytes, std::string* failure)
{
    const auto fail = [failure](const char* text = kShortOfCounts) { return Refuse(failure, text); };
    ByteCursor in(bytes);
    std::int32_t recordLength = 0;
    float freq = 0;
    std::array<std::int32_t, 3> counts{};
    if (!in.Get(recordLength) || !in.Get(freq) || !in.Get(counts[0]) || !in.Get(counts[1]) ||
        !in.Get(counts[2]))
    {
        return fail();
    }
    const auto [nSd, nRd, nR] = counts;
    // Infinity passes the comparison with 0, so finiteness needs its own test.
    if (!std::isfinite(freq) || !(freq > 0))
    {
        return fail("holds a frequency that is not a finite value above 0");
    }
    // The echo runs while parsing goes on, so a file refused later may already be partly printed.
    if (m_bEcho)
    {
        talv::ConsolePrint("nrecl {}\nfreq {:e} \nNRD {} {} {} \n", recordLength, freq, nSd, nRd, nR);
    }

    // Each list follows a pair of record markers.
    std::array<std::vector<double>, 3> lists;
    const std::array<const char*, 3> labels = {"SD", "RD", "R"};
    for (std::size_t i = 0; i < lists.size(); ++i)
    {
        std::int32_t m0 = 0;
        std::int32_t m1 = 0;
        // Negative counts are refused here by Floats, so nRd and nR are not negative when the
        // loops below use them. The marker values are echoed but not compared with anything.
        if (!in.Get(m0) || !in.Get(m1) || !Floats(in, counts[i], lists[i]))
        {
            return fail();
        }
        if (!AllFinite(lists[i]))
        {
            return fail(kNotFinite);
        }
        if (m_bEcho)
        {
            talv::ConsolePrint("RECL {} {} \n", m0, m1);
            for (double v : lists[i])
            {
                talv::ConsolePrint("{} {:e} \n", labels[i], v);
            }
        }
    }

    // Blocks of arrivals, one per further count (at most 1024): for each receiver depth a marker pair,
    // for each range a count, a marker pair and that many records of eight doubles. Every read is
    // checked, so the loops end with the bytes.
    constexpr std::uint64_t kRecordBytes = 8 * sizeof(double);
    std::vector<std::int32_t> arrivalCounts;
    std::vector<SEigenRayBellhop3D> arrivals;
    std::int32_t maxArrivals = 0;
    // Failing to read another count is the normal end of the data, not an error. The count itself
    // is just echoed; the number of records comes from the count stored for each range.
    for (int block = 0; block < 1024 && in.Get(maxArrivals); ++block)
    {
        if (m_bEcho)
        {
            talv::ConsolePrint("NarrMax {} \n", maxArrivals);
        }
        for (std::int32_t ird = 0; ird < nRd; ++ird)
        {
            std::int32_t m0 = 0;
            std::int32_t m1 = 0;
            if (!in.Get(m0) || !in.Get(m1))
            {
                return fail();
            }
            for (std::int32_t ir = 0; ir < nR; ++ir)
            {
                std::int32_t n = 0;
                if (!in.Get(n) || !in.Get(m0) || !in.Get(m1) || n < 0 ||
                    static_cast<std::uint64_t>(n) * kRecordBytes > in.Remaining())
                {
                    return fail();
                }
                // One entry per block, receiver depth and range, in that order, zeros included.
                // Arrivals are stored flat, so those of an entry start at the sum of all counts
                // before it: with counts 2, 0, 3 the third entry owns arrivals 2 to 4.
                arrivalCounts.push_back(n);
                for (std::int32_t a = 0; a < n; ++a)
                {
                    std::array<double, 8> values{};
                    for (double& v : values)
                    {
                        // Cannot run short, since the bytes of all n records were checked before
                        // this loop.
                        in.Get(v);
                    }
                    SEigenRayBellhop3D e;
                    if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }))
                    {
                        return fail(kNotFinite);
                    }
                    // The last two of the eight doubles are kept as integers, and the first six
                    // are copied unchanged below.
                    if (!RoundedInt(values[6], e.m_Value7) || !RoundedInt(values[7], e.m_Value8))
                    {
                        return fail("holds an arrival count beyond the 32-bit range");
                    }
                    std::copy(values.begin(), values.begin() + 6, e.m_Values.begin());
                    arrivals.push_back(e);
                }
            }
        }
    }

    m_ArrFreq = freq;
    m_ArrNumSd = nSd;
    m_ArrNumRd = nRd;
    m_ArrNumR = nR;
    m_ArrSd = std::move(lists[0]);
    m_ArrRd = std::move(lists[1]);
    m_ArrRanges = std::move(lists[2]);
    m_ArrCounts = std::move(arrivalCounts);
    m_Arrivals = std::move(arrivals);
    return true;
}

} // namespace talv::prop
