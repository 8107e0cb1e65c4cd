#include "targets/ModelReader.h"

#include "core/DataWords.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StopWords.h"
#include "core/StringUtilities.h"
#include "core/SystemReason.h"
#include "core/os/ControlGroup.h"
#include "core/os/Isolated.h"
#include "core/os/MemoryBudget.h"
#include "numerics/Rotations.h"
#include "numerics/Units.h"

#include <Eigen/Geometry>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <string_view>
#include <system_error>
#include <utility>

namespace talv::targets
{

ModelCache g_Cache;
// One model read at a time: readers of one file wait for the first and then find it in the cache,
// and no reader allocates while another forks its import child (a lock held by another thread at
// the fork would never be released in the child).
std::mutex g_ReadMutex;

namespace
{

// Triangulation, normal generation and sorting by primitive type; nothing else.
constexpr unsigned kImportFlags = aiProcess_Triangulate | aiProcess_GenNormals | aiProcess_SortByPType;
static_assert(kImportFlags == 0x8028);

Eigen::Matrix4d ToMatrix(const aiMatrix4x4& m)
{
    Eigen::Matrix4d out;
    out << m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4, m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4;
    return out;
}

// The first three components of M (x, y, z, w), in double.
Eigen::Vector3d Transform(const aiVector3D& v, const Eigen::Matrix4d& m, double w)
{
    return (m * Eigen::Vector4d(v.x, v.y, v.z, w)).head<3>();
}

Eigen::Vector3d GetVertex(const aiVector3D* v, const Eigen::Matrix4d& m)
{
    return Transform(*v, m, 1.0);
}

Eigen::Vector3d GetNormal(const aiVector3D* v, const Eigen::Matrix4d& m)
{
    return Transform(*v, m, 0.0);
}

// An input stream over bytes held elsewhere (no copy).
class MemoryBuffer : public std::streambuf
{
public:
    MemoryBuffer(const std::uint8_t* data, std::size_t size)
    {
        char* p = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(p, p, p + size);
    }

protected:
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override
    {
        if (pos < 0 || pos > egptr() - eback())
            return pos_type(off_type(-1));
        setg(eback(), eback() + off_type(pos), egptr());
        return pos;
    }
};

// The separators the PLY importer itself accepts around "end_header" (a vertical tab or a carriage
// return before it made the importer miss it).
bool IsLeadingBlank(int c)
{
    return c == ' ' || c == '\t';
}

bool EndsKeyword(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == std::char_traits<char>::eof();
}

// True when a line after the first begins (after spaces or tabs) with the keyword "end_header". Assimp's PLY
// importer never returns from a header that lacks it, so such files are refused before they reach
// it. Reads one character at a time and keeps at most a keyword's worth of each line.
bool PlyHeaderEnds(std::istream& in)
{
    constexpr std::string_view kEnd = "end_header";
    bool firstLine = true;
    while (true)
    {
        int c = in.get();
        while (IsLeadingBlank(c))
            c = in.get();
        std::string token;
        while (!EndsKeyword(c))
        {
            if (token.size() <= kEnd.size())
                token.push_back(char(c));
            c = in.get();
        }
        if (!firstLine && token == kEnd)
            return true;
        firstLine = false;
        while (c != std::char_traits<char>::eof() && c != '\n')
            c = in.get();
        if (c == std::char_traits<char>::eof())
            return false;
    }
}

// The PLY importer takes a model named ".ply", or one whose extension no importer claims and whose
// first bytes name "ply" (the importers are then chosen by content).
bool MayBePly(std::istream& in, const std::string& extension, const Assimp::Importer& importer)
{
    const std::string ext = StringToLower(extension);
    if (ext == ".ply")
        return true;
    if (importer.IsExtensionSupported(ext))
        return false;
    char head[200];
    in.read(head, sizeof(head));
    const std::string start = StringToLower(std::string(head, std::size_t(in.gcount())));
    in.clear();
    in.seekg(0);
    return start.find("ply") != std::string::npos;
}

// False when the model would be read as a PLY whose header never ends.
bool PlyHeaderSafe(std::istream& in, const std::string& extension, const Assimp::Importer& importer)
{
    return !MayBePly(in, extension, importer) || PlyHeaderEnds(in);
}

// What is wrong with the numbers after the first word of a model's text line `line` (empty when nothing
// is): the first word that is not a finite number by the rule of every data file (nan and inf among
// them), with the line and what the line holds.
std::string NumberWordsFault(const std::vector<std::string>& line, std::uint64_t lineNumber,
                             const char* holds)
{
    const std::vector<std::string> numbers(line.begin() + 1, line.end());
    const std::string fault = FirstNumberFault(numbers, {});
    return fault.empty() ? fault : fmt::format("line {}: {}; {}", lineNumber, fault, holds);
}

// What is wrong with a whole STL, text or binary (both empty when nothing is known to be): m_Cut when it
// is cut short, m_Words when a vertex line of a text STL does not hold three numbers, each wholly a
// number ("vertex 0 1 0m" and "vertex 0 1 0 extra" are not taken as the vertex (0, 1, 0)).
struct SStlFault
{
    std::string m_Cut;
    std::string m_Words;
};

// A whole STL, text or binary, or why it is not: no fault when the model may go to the importer (which
// takes a text STL cut short for the facets before the cut, and reports nothing, and reads a vertex
// from the leading numbers of its words); nothing after a read of it that failed (said by the reader). A
// binary STL is 84 bytes of header and count and 50 bytes per triangle, whatever its header says (it may
// begin "solid" too); a text STL ("solid ...") ends with an "endsolid" line, ends every facet it begins
// and gives each vertex as three numbers, each a whole word. Reads one line at a time.
std::optional<SStlFault> StlFault(std::istream& in, std::uint64_t size)
{
    char head[84];
    in.read(head, sizeof(head));
    const auto got = std::size_t(in.gcount());
    in.clear();
    in.seekg(0);
    std::size_t first = 0;
    while (first < got && std::isspace(static_cast<unsigned char>(head[first])))
        ++first;
    const bool text = got - first >= 5 && StringToLower(std::string(head + first, 5)) == "solid";
    if (got == sizeof(head))
    {
        std::uint32_t count = 0;
        std::memcpy(&count, head + 80, sizeof(count));
        const std::uint64_t expected = 84 + 50 * std::uint64_t(count);
        if (expected == size)
            return SStlFault();
        if (!text && size < expected)
            return SStlFault{
                fmt::format("a binary STL of {} triangles is {} bytes long, and this one holds {}",
                            NumberWithCommas(count), NumberWithCommas(expected), NumberWithCommas(size)),
                {}};
    }
    if (!text)
        return SStlFault();
    std::uint64_t lastWordLine = 0;
    std::string lastWord;
    std::uint64_t begun = 0;
    std::uint64_t ended = 0;
    SStlFault fault;
    DataWords words(in, false);
    for (std::vector<std::string> line; fault.m_Words.empty() && words.NextLine(line);)
    {
        const std::string word = StringToLower(line.front());
        begun += word == "facet";
        ended += word == "endfacet";
        lastWord = word;
        lastWordLine = words.Line();
        if (word != "vertex")
            continue;
        const char* holds = "a vertex line holds three numbers, x, y and z";
        fault.m_Words = NumberWordsFault(line, words.Line(), holds);
        if (fault.m_Words.empty() && line.size() != 4)
            fault.m_Words = fmt::format("line {}: {}, not {}", words.Line(), holds, line.size() - 1);
    }
    const bool failed = words.ReadFailed();
    in.clear();
    in.seekg(0);
    if (failed)
        return std::nullopt;
    if (!fault.m_Words.empty() || (lastWord == "endsolid" && begun == ended))
        return fault;
    fault.m_Cut = fmt::format("a text STL ends with an \"endsolid\" line, and this one ends at line {} ({} "
                              "facets begun, {} ended)",
                              lastWordLine, NumberWithCommas(begun), NumberWithCommas(ended));
    return fault;
}

// What is wrong with the vertex lines of an OBJ text (empty when nothing is; nothing after a read of it
// that failed, said by the reader): a vertex "v" holds at least three numbers (x, y, z), a normal "vn"
// three and a texture place "vt" one to three, every one of them wholly a number, so that "1m" is not
// taken as 1 nor a short last vertex as whole.
std::optional<std::string> ObjVertexFault(std::istream& in)
{
    DataWords words(in, false);
    std::string fault;
    for (std::vector<std::string> line; fault.empty() && words.NextLine(line);)
    {
        const std::string& kind = line.front();
        const std::size_t numbers = line.size() - 1;
        const char* holds = kind == "v"    ? "a vertex line \"v\" holds three numbers, x, y and z"
                            : kind == "vn" ? "a normal line \"vn\" holds three numbers"
                            : kind == "vt" ? "a texture line \"vt\" holds one to three numbers"
                                           : nullptr;
        if (holds == nullptr)
            continue;
        const bool countFits = kind == "v"    ? numbers >= 3
                               : kind == "vn" ? numbers == 3
                                              : numbers >= 1 && numbers <= 3;
        fault = NumberWordsFault(line, words.Line(), holds);
        if (fault.empty() && !countFits)
            fault = fmt::format("line {}: {}, not {}", words.Line(), holds, numbers);
    }
    const bool failed = words.ReadFailed();
    in.clear();
    in.seekg(0);
    if (failed)
        return std::nullopt;
    return fault;
}

bool IsObj(const std::string& extension)
{
    return CaseInsStringCompare(extension, ".obj");
}

bool IsStl(const std::string& extension)
{
    return CaseInsStringCompare(extension, ".stl");
}

// The child's result begins with the counts of triangles, points and scattering triangles.
constexpr std::size_t kCountsBytes = 3 * sizeof(std::uint64_t);

// The vertex lists cross from the child process as a count followed by the coordinates.
void AppendVectors(std::string& out, const std::vector<Eigen::Vector3d>& list)
{
    const std::uint64_t n = list.size();
    out.append(reinterpret_cast<const char*>(&n), sizeof(n));
    for (const Eigen::Vector3d& v : list)
        out.append(reinterpret_cast<const char*>(v.data()), 3 * sizeof(double));
}

bool TakeVectors(std::string_view& in, std::vector<Eigen::Vector3d>& list)
{
    std::uint64_t n = 0;
    if (in.size() < sizeof(n))
        return false;
    std::memcpy(&n, in.data(), sizeof(n));
    in.remove_prefix(sizeof(n));
    constexpr std::size_t kBytes = 3 * sizeof(double);
    if (n > in.size() / kBytes)
        return false;
    list.resize(n);
    for (Eigen::Vector3d& v : list)
    {
        std::memcpy(v.data(), in.data(), kBytes);
        in.remove_prefix(kBytes);
    }
    return true;
}

} // namespace

std::string GroupLimitMetText(const std::string& what, const std::optional<os::SGroupLimit>& before,
                              const std::optional<os::SGroupLimit>& now)
{
    if (!now)
        return fmt::format(
            "Reading {} was ended by the kernel for the memory limit of control group {} while the "
            "model was read (no limit is in force now)",
            what, before ? before->m_Group : std::string("of this process"));
    constexpr int kMB = 20;
    // In whole megabytes, so that the figures said add up as written.
    const std::uint64_t limit = now->m_Limit >> kMB;
    const std::uint64_t used = now->m_Used >> kMB;
    std::string text = fmt::format(
        "Reading {} needed more than {} MB of memory, the room it had when it met the memory limit "
        "of control group {} while the model was read (the limit, {} MB, less the {} MB the rest "
        "of the group holds)",
        what, limit > used ? limit - used : 0, now->m_Group, limit, used);
    if (!before)
        text += "; the group had no limit when the set-up counted the room";
    else if (before->m_Group == now->m_Group && before->m_Limit > now->m_Limit)
        text +=
            fmt::format("; the limit fell from {} MB after the set-up counted it", before->m_Limit >> kMB);
    return text;
}

bool ModelCache::Find(const std::string& path, VectorLists& lists) const
{
    std::lock_guard lock(m_Mutex);
    const auto it = m_Entries.find(path);
    if (it == m_Entries.end())
        return false;
    lists = it->second;
    return true;
}

void ModelCache::Store(const std::string& path, VectorLists lists)
{
    std::lock_guard lock(m_Mutex);
    m_Entries[path] = std::move(lists);
}

bool ModelCache::Contains(const std::string& path) const
{
    std::lock_guard lock(m_Mutex);
    return m_Entries.count(path) > 0;
}

ModelReader::ModelReader() : m_Importer(std::make_unique<Assimp::Importer>()) {}

ModelReader::ModelReader(const std::string& path) : ModelReader()
{
    ReadFile(path, true);
}

ModelReader::~ModelReader()
{
    ClearAll();
}

void ModelReader::ClearAll()
{
    // Assigned empty rather than cleared: a model of a million facets keeps a hundred megabytes here.
    m_TriStack = {};
    m_PointStack = {};
    m_P1List = {};
    m_P2List = {};
    m_P3List = {};
    m_PointList = {};
    m_Scene = nullptr;
}

std::uint64_t ModelReader::ListBytes(const SModelCounts& counts)
{
    constexpr std::uint64_t kVertex = sizeof(Eigen::Vector3d);
    return 3 * kVertex * counts.m_Triangles + kVertex * counts.m_Points;
}

std::uint64_t ModelReader::CacheBytes(const SModelCounts& counts)
{
    return 3 * sizeof(Eigen::Vector3d) * counts.m_Triangles;
}

std::uint64_t ModelReader::ReadBytes(const SModelCounts& counts, bool cached)
{
    // From the child the facets arrive in one block of their own size, which is let go once the lists
    // are made of it; the cache's copy is made after that.
    const std::uint64_t lists = ListBytes(counts);
    return cached ? lists : lists + std::max(lists, CacheBytes(counts));
}

std::uint64_t ModelReader::CountPieces() const
{
    if (!m_Cost.m_Pieces)
        return m_P1List.size();
    std::uint64_t pieces = 0;
    for (std::size_t i = 0; i < m_P1List.size(); ++i)
        pieces += m_Cost.m_Pieces(m_P1List[i], m_P2List[i], m_P3List[i]);
    return pieces;
}

bool ModelReader::ReadFile(const std::string& path, bool quiet)
{
    std::lock_guard lock(g_ReadMutex);
    ClearAll();
    std::error_code ec;
    const std::string key = path.empty() ? path : std::filesystem::absolute(path, ec).string();
    if (!FileExists(path))
    {
        if (!quiet)
            LogErrorFmt("3D model file {} does not exist", path);
        return false;
    }
    ModelCache::VectorLists cached;
    if (g_Cache.Find(key, cached))
    {
        LogEntryFmt("{} found in cache - reusing", key);
        m_P1List = std::move(cached.m_P1List);
        m_P2List = std::move(cached.m_P2List);
        m_P3List = std::move(cached.m_P3List);
        if (m_Cost.m_Admit &&
            !m_Cost.m_Admit({m_P1List.size(), 0, CountPieces()}, true, os::RunMemoryBudget()))
        {
            ClearAll();
            return false;
        }
        return true;
    }
    // Only regular files reach the importer: a folder would read as an empty model and a pipe or
    // device could block the read.
    const std::int64_t size = GetFileSize(path);
    if (size <= 0)
    {
        LogErrorFmt("Model reader - Error parsing \"{}\": {}{}", path,
                    IsFolder(path) ? "it is a folder, not a model file"
                    : size == 0    ? "the file is empty"
                                   : "it is not a regular file (a pipe or a device is not read)",
                    KeyNote());
        return false;
    }
    if (std::uint64_t(size) > kMaxModelFileBytes)
    {
        LogErrorFmt("Model reader - {} is too large ({} bytes)", path, NumberWithCommas(std::uint64_t(size)));
        return false;
    }
    errno = 0;
    ReadStream in(std::filesystem::path(path), std::ios::binary);
    if (!in.is_open())
    {
        // A file the user may not read is said as every data file says it, with the system's reason.
        LogErrorFmt(
            "{}{}",
            RefusedOpenText(fmt::format("Model reader - could not open {}", path), path, false, errno),
            KeyNote());
        return false;
    }
    in.Describe("Model reader", m_SourceKey);
    if (!PlyHeaderSafe(in, GetExtension(path), *m_Importer))
    {
        LogErrorFmt("Model reader - Error parsing \"{}\"{}", path, KeyNote());
        return false;
    }
    if (IsStl(GetExtension(path)))
    {
        const std::optional<SStlFault> fault = StlFault(in, std::uint64_t(size));
        if (!fault)
            return false;
        if (!fault->m_Words.empty())
        {
            LogErrorFmt("Model reader - Error parsing \"{}\" at {}{}", path, fault->m_Words, KeyNote());
            return false;
        }
        if (!fault->m_Cut.empty())
        {
            LogErrorFmt("Model reader - \"{}\" is cut short: {}{}", path, fault->m_Cut, KeyNote());
            return false;
        }
    }
    if (IsObj(GetExtension(path)))
    {
        const std::optional<std::string> fault = ObjVertexFault(in);
        if (!fault)
            return false;
        if (!fault->empty())
        {
            LogErrorFmt("Model reader - Error parsing \"{}\" at {}{}", path, *fault, KeyNote());
            return false;
        }
    }
    if (!ImportIsolated([&] { return m_Importer->ReadFile(path.c_str(), kImportFlags); }, GetExtension(path),
                        std::uint64_t(size), path))
        return false;
    g_Cache.Store(key, ModelCache::VectorLists{m_P1List, m_P2List, m_P3List});
    return true;
}

bool ModelReader::ReadFileMemory(const std::vector<std::uint8_t>& data, const std::string& hint)
{
    std::lock_guard lock(g_ReadMutex);
    ClearAll();
    if (data.empty())
    {
        LogErrorFmt("3D model file data is empty");
        return false;
    }
    if (data.size() > kMaxModelFileBytes)
    {
        LogErrorFmt("Model reader - Model data is too large ({} bytes)", NumberWithCommas(data.size()));
        return false;
    }
    MemoryBuffer buffer(data.data(), data.size());
    std::istream in(&buffer);
    if (!PlyHeaderSafe(in, "." + hint, *m_Importer))
    {
        LogErrorFmt("Model reader - Error parsing data");
        return false;
    }
    if (IsStl("." + hint))
    {
        const std::optional<SStlFault> fault = StlFault(in, data.size());
        if (fault && !fault->m_Words.empty())
        {
            LogErrorFmt("Model reader - Error parsing data at {}", fault->m_Words);
            return false;
        }
        if (fault && !fault->m_Cut.empty())
        {
            LogErrorFmt("Model reader - The model data is cut short: {}", fault->m_Cut);
            return false;
        }
    }
    if (IsObj("." + hint))
    {
        if (const std::optional<std::string> fault = ObjVertexFault(in); fault && !fault->empty())
        {
            LogErrorFmt("Model reader - Error parsing data at {}", *fault);
            return false;
        }
    }
    return ImportIsolated(
        [&] { return m_Importer->ReadFileFromMemory(data.data(), data.size(), kImportFlags, hint.c_str()); },
        "." + hint, data.size(), "");
}

bool ModelReader::ImportIsolated(const std::function<const aiScene*()>& import, const std::string& extension,
                                 std::uint64_t bytes, const std::string& name)
{
    const auto work = [&](std::string& result)
    {
        m_Scene = import();
        if (m_Scene == nullptr)
            return false;
        TakeScene(extension);
        // Only the lists cross: the stacks of this copy of the reader are let go before the result is made.
        m_TriStack = {};
        m_PointStack = {};
        const SModelCounts counts{m_P1List.size(), m_PointList.size(), CountPieces()};
        result.reserve(kCountsBytes + 4 * sizeof(std::uint64_t) + ListBytes(counts));
        for (const std::uint64_t n : {counts.m_Triangles, counts.m_Points, counts.m_Pieces})
            result.append(reinterpret_cast<const char*>(&n), sizeof(n));
        for (const auto* list : {&m_P1List, &m_P2List, &m_P3List, &m_PointList})
            AppendVectors(result, *list);
        return true;
    };
    // Generous bounds: about a second per megabyte, and room for every byte of the model turning
    // into a few triangles.
    const auto limit = std::chrono::seconds(10 + bytes / (std::uint64_t(1) << 20));
    const std::uint64_t maxBytes = (std::uint64_t(1) << 30) + 256 * bytes;
    // The room before the read: the child's own memory, counted in a control group while it lives, is
    // gone before the facets are kept.
    const os::SMemoryBudget budget = os::RunMemoryBudget();
    const std::optional<os::SGroupLimit> group = os::ControlGroupLimit(os::eGroupResource::Memory);
    // The importer's own working memory: a few kilobytes of some formats expand to gigabytes.
    const std::uint64_t ownLimit = (std::uint64_t(512) << 20) + 64 * bytes;
    // Within the run's memory budget (a control group's room included), and never 0, which would
    // leave the importer unbounded.
    const std::uint64_t maxMemory = std::min(ownLimit, std::max<std::uint64_t>(budget.m_Bytes, 1 << 20));
    // The counts come first: what the facets will cost is held against the budget before they are taken.
    const bool newEntry = !name.empty();
    const os::SIsolatedHead head{kCountsBytes,
                                 [&](std::string_view in) -> std::optional<std::uint64_t>
                                 {
                                     SModelCounts counts;
                                     std::memcpy(&counts.m_Triangles, in.data(), sizeof(std::uint64_t));
                                     std::memcpy(&counts.m_Points, in.data() + 8, sizeof(std::uint64_t));
                                     std::memcpy(&counts.m_Pieces, in.data() + 16, sizeof(std::uint64_t));
                                     // Counts no result within the bound could hold are a result beyond it.
                                     if (counts.m_Triangles > maxBytes || counts.m_Points > maxBytes)
                                         return maxBytes + 1;
                                     if (m_Cost.m_Admit && !m_Cost.m_Admit(counts, !newEntry, budget))
                                         return std::nullopt;
                                     return kCountsBytes + 4 * sizeof(std::uint64_t) + ListBytes(counts);
                                 }};
    const os::SIsolatedResult run = os::RunIsolated(work, limit, maxBytes, maxMemory, head);
    const std::string what = name.empty() ? std::string("data") : name;
    switch (run.m_Outcome)
    {
    case os::eIsolatedOutcome::Done:
    case os::eIsolatedOutcome::Failed:
        break;
    case os::eIsolatedOutcome::Refused:
        // The cost check has said why.
        return false;
    case os::eIsolatedOutcome::Stopped:
        LogErrorFmt("Model reader - {} was not read: the run is stopped", what);
        return false;
    case os::eIsolatedOutcome::NoProcess:
        LogErrorFmt("Model reader - Reading {} could not be started ({})", what,
                    run.m_bNoPipe ? RefusedText("no pipe could be made", run.m_Error)
                                  : RefusalReason(run.m_Error));
        return false;
    case os::eIsolatedOutcome::TimedOut:
        LogErrorFmt("Model reader - Reading {} took longer than {} s", what, limit.count());
        return false;
    case os::eIsolatedOutcome::TooLarge:
        LogErrorFmt(
            "Model reader - Reading {} gave more than {} MB of facets, the most a model of {} MB may give",
            what, maxBytes >> 20, bytes >> 20);
        return false;
    case os::eIsolatedOutcome::Crashed:
        LogErrorFmt("Model reader - Reading {} was ended by {}", what, EndingSignalText(run.m_Signal));
        return false;
    case os::eIsolatedOutcome::Length:
        // A size beyond what a container can hold, met in the child: the run's length error (101), as it
        // would be in the run's own process.
        throw std::length_error("Model reader - reading " + what +
                                " met a size beyond what a container holds");
    case os::eIsolatedOutcome::NoMemory:
        if (run.m_bGroupKill)
        {
            // The kernel ended the reader for the group's limit: the figure is the limit met, read again now.
            LogErrorFmt("Model reader - {}", GroupLimitMetText(what, group, run.m_GroupAtKill));
        }
        else
        {
            // The reader's own address-space cap refused an allocation: the cap is the figure. What the
            // read itself needed is not known (the refusal may have been of the allocator's own reserve,
            // or made by a test), so it is not said.
            LogErrorFmt("Model reader - Reading {} met the limit on its memory, {} beyond what the program held "
                        "as the read began ({})",
                        what, ByteSizeString(maxMemory),
                        maxMemory < ownLimit
                            ? os::MemoryBoundText(budget)
                            : fmt::format("the reader's limit for a model of {}", ByteSizeString(bytes)));
        }
        return false;
    }
    std::string_view in = run.m_Data;
    if (run.m_Outcome == os::eIsolatedOutcome::Done && in.size() >= kCountsBytes)
        in.remove_prefix(kCountsBytes);
    if (run.m_Outcome != os::eIsolatedOutcome::Done || !TakeVectors(in, m_P1List) ||
        !TakeVectors(in, m_P2List) || !TakeVectors(in, m_P3List) || !TakeVectors(in, m_PointList) ||
        !in.empty() || m_P2List.size() != m_P1List.size() || m_P3List.size() != m_P1List.size())
    {
        ClearAll();
        // The importer found no model in the bytes: most often a file of another kind under a model's
        // extension.
        if (name.empty())
            LogErrorFmt("Model reader - Error parsing data");
        else
            LogErrorFmt("Model reader - Error parsing \"{}\": no model the importer reads is in it{}", name,
                        KeyNote());
        return false;
    }
    // A vertex the importer read as NaN or infinity (or that overflowed single precision) would
    // poison every echo of the target.
    for (const auto* list : {&m_P1List, &m_P2List, &m_P3List, &m_PointList})
    {
        for (const Eigen::Vector3d& v : *list)
        {
            if (!v.allFinite())
            {
                ClearAll();
                LogErrorFmt("Model reader - {} holds a vertex that is not a finite number{}", what, KeyNote());
                return false;
            }
        }
    }
    return true;
}

std::string ModelReader::KeyNote() const
{
    return m_SourceKey.empty() ? std::string() : " (" + m_SourceKey + ")";
}

namespace
{

// The extension of the format the importer read the scene as: `named` when it is one of that format's
// own, else the format's first (".obj" for OBJ text in a file named without an extension, which the
// importer took by its content). `named` when the importer does not say which reader it used.
std::string ReadAsExtension(const Assimp::Importer& importer, const std::string& named)
{
    const int index = importer.GetPropertyInteger("importerIndex", -1);
    if (index < 0 || std::size_t(index) >= importer.GetImporterCount())
        return named;
    const aiImporterDesc* desc = importer.GetImporterInfo(std::size_t(index));
    if (desc == nullptr || desc->mFileExtensions == nullptr)
        return named;
    const std::vector<std::string> own = SplitString(desc->mFileExtensions, ' ');
    const std::string bare = named.empty() || named.front() != '.' ? named : named.substr(1);
    const auto first = std::find_if(own.begin(), own.end(), [](const std::string& e) { return !e.empty(); });
    if (first == own.end() ||
        std::any_of(own.begin(), own.end(),
                    [&bare](const std::string& e) { return CaseInsStringCompare(e, bare); }))
        return named;
    return "." + *first;
}

} // namespace

void ModelReader::TakeScene(const std::string& extension)
{
    RecursiveGetTris(m_Scene->mRootNode, Eigen::Matrix4d::Identity());
    ConvertStacksToVectors();
    FixRotations(ReadAsExtension(*m_Importer, extension));
    m_Importer->FreeScene();
    m_Scene = nullptr;
}

void ModelReader::RecursiveGetTris(const aiNode* root, const Eigen::Matrix4d& parent)
{
    if (root == nullptr)
        return;
    // An explicit stack instead of recursion: a file can nest nodes deeper than the call stack
    // allows. Children are pushed in reverse so that they come off in order.
    std::vector<std::pair<const aiNode*, Eigen::Matrix4d>> pending{{root, parent}};
    while (!pending.empty())
    {
        const auto [node, above] = pending.back();
        pending.pop_back();
        const Eigen::Matrix4d m = above * ToMatrix(node->mTransformation);
        for (unsigned k = 0; k < node->mNumMeshes; ++k)
        {
            const unsigned meshIndex = node->mMeshes[k];
            if (meshIndex >= m_Scene->mNumMeshes || m_Scene->mMeshes[meshIndex] == nullptr)
                continue;
            const aiMesh* mesh = m_Scene->mMeshes[meshIndex];
            for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            {
                const aiFace& face = mesh->mFaces[f];
                // Indices outside the mesh's vertices (a malformed file) skip the face.
                bool inside = true;
                for (unsigned i = 0; i < face.mNumIndices; ++i)
                    inside = inside && face.mIndices[i] < mesh->mNumVertices;
                if (!inside)
                    continue;
                if (face.mNumIndices == 1)
                {
                    m_PointStack.push_back(GetVertex(&mesh->mVertices[face.mIndices[0]], m));
                }
                else if (face.mNumIndices == 3)
                {
                    const unsigned* idx = face.mIndices;
                    Triangle tri(GetVertex(&mesh->mVertices[idx[0]], m),
                                 GetVertex(&mesh->mVertices[idx[1]], m),
                                 GetVertex(&mesh->mVertices[idx[2]], m));
                    if (mesh->mNormals != nullptr)
                        CheckTriOrdering(tri, GetNormal(&mesh->mNormals[idx[0]], m),
                                         GetNormal(&mesh->mNormals[idx[1]], m),
                                         GetNormal(&mesh->mNormals[idx[2]], m));
                    m_TriStack.push_back(tri);
                }
            }
        }
        for (unsigned c = node->mNumChildren; c-- > 0;)
        {
            if (node->mChildren[c] != nullptr)
                pending.emplace_back(node->mChildren[c], m);
        }
    }
}

bool ModelReader::CheckTriOrdering(Triangle& tri, const Eigen::Vector3d& n1, const Eigen::Vector3d& n2,
                                   const Eigen::Vector3d& n3) const
{
    const Eigen::Vector3d mean = (n1 + n2 + n3) / 3.0;
    const Eigen::Vector3d normal = (tri.P2() - tri.P1()).cross(tri.P3() - tri.P1()).normalized();
    if (normal.dot(mean) < 0.0)
    {
        // Copies: the vertices are passed by reference into the triangle that changes.
        const Eigen::Vector3d p2 = tri.P2();
        const Eigen::Vector3d p3 = tri.P3();
        tri.SetVertices(tri.P1(), p3, p2);
    }
    return true;
}

bool ModelReader::ConvertCoordSystem(Triangle& tri) const
{
    return tri.SetVertices(tri.P1(), tri.P2(), tri.P3());
}

void ModelReader::ConvertStacksToVectors()
{
    // Taken from the top of the stacks: the last face read becomes triangle 0.
    m_P1List.reserve(m_TriStack.size());
    m_P2List.reserve(m_TriStack.size());
    m_P3List.reserve(m_TriStack.size());
    for (auto it = m_TriStack.rbegin(); it != m_TriStack.rend(); ++it)
    {
        m_P1List.push_back(it->P1());
        m_P2List.push_back(it->P2());
        m_P3List.push_back(it->P3());
    }
    m_PointList.reserve(m_PointStack.size());
    for (auto it = m_PointStack.rbegin(); it != m_PointStack.rend(); ++it)
        m_PointList.emplace_back(it->x(), -it->z(), it->y());
}

void ModelReader::FixRotations(const std::string& extension)
{
    const bool yUp = CaseInsStringCompare(extension, ".dae") || CaseInsStringCompare(extension, ".obj") ||
                     CaseInsStringCompare(extension, ".fbx") || CaseInsStringCompare(extension, ".3ds");
    if (!yUp)
        return;
    const Eigen::Matrix3d r = math::RotationMatrixXRoll(Angle(90.0));
    for (auto* list : {&m_P1List, &m_P2List, &m_P3List, &m_PointList})
        for (Eigen::Vector3d& v : *list)
            v = r * v;
}

bool ModelReader::Triangles(std::vector<Triangle>& out) const
{
    out.resize(m_P1List.size());
    for (std::size_t i = 0; i < m_P1List.size(); ++i)
        out[i].SetVertices(m_P1List[i], m_P2List[i], m_P3List[i]);
    return true;
}

std::vector<Triangle> ModelReader::Triangles() const
{
    std::vector<Triangle> out;
    Triangles(out);
    return out;
}

bool ModelReader::GetTriPoints(std::vector<Eigen::Vector3d>& p1, std::vector<Eigen::Vector3d>& p2,
                               std::vector<Eigen::Vector3d>& p3) const
{
    p1 = m_P1List;
    p2 = m_P2List;
    p3 = m_P3List;
    return true;
}

bool ModelReader::GetPoints(std::vector<Eigen::Vector3d>& points) const
{
    points = m_PointList;
    return true;
}

bool ModelReader::Rescale(double sx, double sy, double sz)
{
    if (!(std::abs(sx) > 1e-5) || !(std::abs(sy) > 1e-5) || !(std::abs(sz) > 1e-5))
        return false;
    const Eigen::Vector3d s(sx, sy, sz);
    for (auto* list : {&m_P1List, &m_P2List, &m_P3List})
        for (Eigen::Vector3d& v : *list)
            v = v.cwiseProduct(s);
    return true;
}

bool ModelReader::Translate(double dx, double dy, double dz)
{
    const Eigen::Vector3d d(dx, dy, dz);
    for (auto* list : {&m_P1List, &m_P2List, &m_P3List, &m_PointList})
        for (Eigen::Vector3d& v : *list)
            v += d;
    return true;
}

} // namespace talv::targets
