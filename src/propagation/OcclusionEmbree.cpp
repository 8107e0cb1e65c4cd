#include "propagation/OcclusionEmbree.h"

#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "core/os/MemoryBudget.h"
#include "core/os/Threads.h"
#include "environment/Bathymetry.h"
#include "numerics/Linspace.h"

#include <embree3/rtcore.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace talv
{

namespace
{

// Runs a step of the library that starts threads or allocates. A thread the system cannot start (under a
// limit on the address space, most often) is the out-of-memory case, as an allocation that fails. The
// library's thread pool is then left half made and releasing it would wait for ever: the device and
// scene are let go unreleased (the process is ending).
template <typename Step> auto StartingThreads(RTCDevice& device, RTCScene& scene, Step step)
{
    try
    {
        return step();
    }
    catch (const std::bad_alloc&)
    {
        device = nullptr;
        scene = nullptr;
        throw;
    }
    catch (const std::system_error&)
    {
        device = nullptr;
        scene = nullptr;
        throw std::bad_alloc();
    }
}

// Set on the thread of a call of the library that failed for want of memory: the library reports an
// allocation it could not make (or a buffer the monitor refused) through its error callback as
// RTC_ERROR_OUT_OF_MEMORY and returns, since nothing may be thrown through it; so does a callback that
// could not keep the error's words. Every call that can fail checks it once it returns (ThrowIfRefused).
thread_local bool t_bLibraryRefused = false;

// The library's error callback: notes a refusal of memory, and keeps the words it gives with an error (the
// task library's own, for a worker it could not start) for the message that follows the call. Called on
// the thread of the call that failed.
void KeepLibraryWords(void* given, RTCError code, const char* words)
{
    if (code == RTC_ERROR_OUT_OF_MEMORY)
        t_bLibraryRefused = true;
    auto* kept = static_cast<std::string*>(given);
    try
    {
        kept->assign(words != nullptr ? words : "");
    }
    catch (const std::exception&)
    {
        kept->clear();
        t_bLibraryRefused = true;
    }
}

// Throws the refusal the library met in the call that just returned (t_bLibraryRefused), clearing it.
void ThrowIfRefused()
{
    if (std::exchange(t_bLibraryRefused, false))
        throw std::bad_alloc();
}

// The library's error code of `device` (its thread's own when there is no device), taken and cleared. The
// library keeps it in storage it makes on a thread's first read: when that allocation is refused, the
// read's own failure is given back as an unknown error (RTC_ERROR_UNKNOWN) while the refusal reaches the
// error callback as memory. So does a refusal noted by the callback in the call before: either is memory.
RTCError TakeDeviceError(RTCDevice device)
{
    const RTCError error = rtcGetDeviceError(device);
    return std::exchange(t_bLibraryRefused, false) ? RTC_ERROR_OUT_OF_MEMORY : error;
}

// Bounds the library's task pool to `threads` for the whole process. The library's own setting holds only
// while its device lives, and lapses as devices are made and released (the pool then grows to a thread a
// core); a bound held here, the least of all bounds in force, keeps it. The new bound is in force before the
// old one goes.
void BoundWorkers(int threads)
{
    static std::unique_ptr<tbb::global_control>* s_Bound = new std::unique_ptr<tbb::global_control>();
    static std::mutex* s_Mutex = new std::mutex();
    const std::lock_guard<std::mutex> lock(*s_Mutex);
    auto bound = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                       static_cast<std::size_t>(std::max(threads, 1)));
    s_Bound->swap(bound);
}

// How long the set-up waits for the pool's workers to join; a guard against a machine that never runs them,
// far beyond what starting a few threads takes on a busy one.
constexpr std::chrono::seconds kWorkersWait{20};

// Starts every worker of the library's task pool now, `threads` in all with the calling thread, and waits
// until each has joined. The task library starts its workers lazily, each new worker starting the next from
// its own thread, so that without this a worker could still be being made after the set-up, while the run
// works, where a thread the system refuses ends the process from inside the library. Here one task a thread
// waits until all `threads` threads hold one, so none is done until every worker exists; a worker runs the
// task library's start of the next before it takes a task, so the chain of starts is over once the last has
// joined. The pool is held in an arena kept for the whole process, so that the workers are kept, asleep
// between the scene's builds, and no later build makes one. Returns the threads that joined within
// kWorkersWait (`threads` when all did).
int StartWorkers(int threads)
{
    threads = std::max(threads, 1);
    static tbb::task_arena* s_Pool = nullptr;
    static std::mutex* s_Mutex = new std::mutex();
    const std::lock_guard<std::mutex> lock(*s_Mutex);
    // A new pool is made before the old one goes, so that the workers are never let go between the two.
    auto* pool = new tbb::task_arena(threads);
    pool->initialize();
    std::swap(pool, s_Pool);
    delete pool;
    std::vector<std::atomic<bool>> seen(static_cast<std::size_t>(threads));
    std::atomic<int> joined{0};
    const auto until = std::chrono::steady_clock::now() + kWorkersWait;
    s_Pool->execute(
        [&]
        {
            tbb::parallel_for(
                tbb::blocked_range<int>(0, threads, 1),
                [&](const tbb::blocked_range<int>&)
                {
                    // The thread's slot in the pool: a thread counts once, however many tasks it runs.
                    const int slot = tbb::this_task_arena::current_thread_index();
                    if (slot >= 0 && slot < threads && !seen[static_cast<std::size_t>(slot)].exchange(true))
                        joined.fetch_add(1);
                    while (joined.load() < threads && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                },
                tbb::simple_partitioner());
        });
    return joined.load();
}

// Ends the run on a worker the task library could not start while `doing`, with the library's words: tasks
// taken since the set-up counted them when a task limit is met now (the run's shortage of tasks), else the
// system refused memory for the thread's stack (under an address-space limit), which it reports the same way.
[[noreturn]] void WorkerRefused(const std::string& words, const char* doing)
{
    const std::string limit = os::TaskLimitMet();
    const bool bMemory = limit.empty() && os::AddressSpaceRoom().has_value();
    LogErrorFmt("Occlusion - Embree could not start a worker thread {}: {} ({})", doing, words,
                !limit.empty() ? limit + " is met: the process may start no more tasks"
                : bMemory      ? std::string("no task limit is met, so the address-space limit refused the "
                                             "thread's stack")
                               : std::string("the process may start no more tasks"));
    if (bMemory)
        throw std::bad_alloc();
    throw os::TasksTaken(words);
}

// Rays start at the origin and reach this far (in units of the direction's length); a far distance
// that comes back unchanged means nothing was hit.
constexpr float kRayFar = 1.0e6f;

// A triangle geometry of nv vertices (three floats in a 16-byte stride) and nt index triples,
// filled by the two callbacks and attached to the scene under id. Nothing is attached when a buffer
// cannot be made or a callback fails.
template <typename FillVertices, typename FillIndices>
bool AttachMesh(RTCDevice device, RTCScene scene, std::size_t nv, std::size_t nt, std::uint32_t id,
                FillVertices fillVertices, FillIndices fillIndices)
{
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    if (geometry == nullptr)
    {
        ThrowIfRefused();
        LogErrorFmt("Embree - Failure creating geometry buffers");
        return false;
    }
    auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                                                 RTC_FORMAT_FLOAT3, 4 * sizeof(float), nv));
    auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), nt));
    if (vertices == nullptr || indices == nullptr)
    {
        rtcReleaseGeometry(geometry);
        // A buffer the library could not allocate is the run's shortage, not a fault of the geometry.
        ThrowIfRefused();
        LogErrorFmt("Embree - Failure creating geometry buffers");
        return false;
    }
    if (!fillVertices(vertices))
    {
        rtcReleaseGeometry(geometry);
        return false;
    }
    fillIndices(indices);
    rtcSetGeometryVertexAttributeCount(geometry, 1);
    rtcCommitGeometry(geometry);
    rtcAttachGeometryByID(scene, geometry, id);
    rtcReleaseGeometry(geometry);
    ThrowIfRefused();
    return true;
}

inline void PutVertex(float* v, const Eigen::Vector3d& p)
{
    v[0] = static_cast<float>(p.x());
    v[1] = static_cast<float>(p.y());
    v[2] = static_cast<float>(p.z());
    v[3] = 0.0f;
}

inline void PutVertex(float* v, const float* p)
{
    v[0] = p[0];
    v[1] = p[1];
    v[2] = p[2];
    v[3] = 0.0f;
}

// Index triples of a regular grid mesh of columns x rows vertices (row by row): two triangles per
// square, squares row by row.
void FillGridIndices(unsigned* index, std::uint32_t columns, std::uint32_t rows)
{
    std::size_t k = 0;
    for (std::uint32_t iy = 0; iy + 1 < rows; ++iy)
    {
        for (std::uint32_t ix = 0; ix + 1 < columns; ++ix)
        {
            const unsigned v = iy * columns + ix;
            index[k++] = v;
            index[k++] = v + columns + 1;
            index[k++] = v + columns;
            index[k++] = v + columns + 1;
            index[k++] = v;
            index[k++] = v + 1;
        }
    }
}

// Evenly spaced positions from start to end, both included, no further apart than step.
std::vector<double> ResamplePositions(double start, double end, double step)
{
    if (!(start <= end) || !std::isfinite(end - start))
        return {};
    if (start == end)
        return {start};
    const double count = std::ceil((end - start) / step) + 1.0;
    if (!(count <= double(std::numeric_limits<int>::max())))
        return {};
    return math::linspace(start, end, static_cast<int>(count));
}

void FillRay(RTCRayHit& rh, const float* origin, const float* direction)
{
    rh.ray.org_x = origin[0];
    rh.ray.org_y = origin[1];
    rh.ray.org_z = origin[2];
    rh.ray.dir_x = direction[0];
    rh.ray.dir_y = direction[1];
    rh.ray.dir_z = direction[2];
    rh.ray.tnear = 0.0f;
    rh.ray.tfar = kRayFar;
    rh.ray.time = 0.0f;
    rh.ray.mask = 0xFFFFFFFFu;
    rh.ray.id = 0;
    rh.ray.flags = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
}

} // namespace

OcclusionEmbree::OcclusionEmbree() = default;

OcclusionEmbree::~OcclusionEmbree()
{
    Cleanup();
}

bool OcclusionEmbree::Init()
{
    m_NumObjects = 0;
    Cleanup();
    // The library's worker threads are bounded by the process's limits as the parallel loops' are, and all
    // started here (StartWorkers): a worker it cannot start ends the process from inside the library.
    // One a CPU the process may run on, as the task library counts by default.
    const int cores = os::UsableCpus();
    const os::SThreadRoom room = os::ThreadRoom(cores);
    const int threads = room.m_Threads;
    const std::string note = os::ThreadNote(
        fmt::format("the occlusion library's workers ask {}, {} (calc.num_threads bounds the parallel "
                    "loops only)",
                    cores, os::PerCpuText()),
        room);
    if (!note.empty())
        LogNote("Threads - {}", note);
    BoundWorkers(threads);
    const std::string settings = fmt::format("threads={}", threads);
    m_Device = StartingThreads(m_Device, m_Scene,
                               [&] { return rtcNewDevice(threads < cores ? settings.c_str() : nullptr); });
    if (m_Device != nullptr)
    {
        rtcSetDeviceErrorFunction(m_Device, KeepLibraryWords, &m_LibraryWords);
        m_Scene = rtcNewScene(m_Device);
    }
    if (m_Device == nullptr || m_Scene == nullptr)
    {
        // A device the library could not make has its error kept under no device.
        const RTCError error = TakeDeviceError(m_Device);
        Cleanup();
        if (error == RTC_ERROR_OUT_OF_MEMORY)
            throw std::bad_alloc();
        LogErrorFmt("Target List - Could not initialize Embree (error {})", static_cast<int>(error));
        return false;
    }
    // Every worker of the pool is made now, at set-up, and kept: none is made while the run works.
    int joined = 0;
    try
    {
        joined = StartWorkers(threads);
    }
    catch (const std::runtime_error& refused)
    {
        // The task library's own words for a thread the system refused ("pthread_create has failed: …"); its
        // pool is left half made, and is let go unreleased as above.
        rtcSetDeviceErrorFunction(m_Device, nullptr, nullptr);
        m_Device = nullptr;
        m_Scene = nullptr;
        WorkerRefused(refused.what(), "for its task pool at set-up");
    }
    if (joined < threads)
    {
        LogErrorFmt("Occlusion - Embree's task pool started {} of its {} threads in {} s; the others would be "
                    "made while the run works",
                    joined, threads, kWorkersWait.count());
        Cleanup();
        return false;
    }
    LogEntryFmt("Occlusion - Initialized Embree");
    return true;
}

void OcclusionEmbree::MonitorLibraryMemory(bool (*monitor)(void*, std::ptrdiff_t, bool), void* user)
{
    if (m_Device != nullptr)
        rtcSetDeviceMemoryMonitorFunction(m_Device, monitor, user);
}

bool OcclusionEmbree::ClearList()
{
    m_NumObjects = 0;
    if (!IsInitialized())
    {
        LogErrorFmt("Occlusion - Embree must be initialized before clearing list");
        return false;
    }
    rtcReleaseScene(m_Scene);
    m_Scene = rtcNewScene(m_Device);
    if (m_Scene == nullptr)
    {
        ThrowIfRefused();
        LogErrorFmt("Target List - Could not initialize Embree");
        return false;
    }
    return true;
}

bool OcclusionEmbree::Finalize()
{
    if (!IsInitialized())
    {
        LogErrorFmt("Occlusion - Embree must be initialized before finalizing");
        return false;
    }
    rtcSetSceneBuildQuality(m_Scene, RTC_BUILD_QUALITY_HIGH);
    m_LibraryWords.clear();
    t_bLibraryRefused = false;
    StartingThreads(m_Device, m_Scene,
                    [&]
                    {
                        rtcCommitScene(m_Scene);
                        return true;
                    });
    if (std::exchange(t_bLibraryRefused, false))
    {
        // As below: a pool that could not build the scene is let go unreleased.
        rtcSetDeviceErrorFunction(m_Device, nullptr, nullptr);
        m_Device = nullptr;
        m_Scene = nullptr;
        throw std::bad_alloc();
    }
    // The library reports a failure to allocate as an error code, not an exception; a worker the task
    // library could not start comes as an unknown error whose words name the refused thread start.
    const RTCError error = TakeDeviceError(m_Device);
    const bool bThreadRefused =
        error != RTC_ERROR_NONE && m_LibraryWords.find("pthread_create") != std::string::npos;
    if (error == RTC_ERROR_OUT_OF_MEMORY || bThreadRefused)
    {
        // As above: a pool that could not build the scene is let go unreleased. The scene keeps a group of
        // tasks that never ran, and releasing it ends the process from inside the task library.
        rtcSetDeviceErrorFunction(m_Device, nullptr, nullptr);
        m_Device = nullptr;
        m_Scene = nullptr;
        if (!bThreadRefused)
            throw std::bad_alloc();
        // The pool was sized to the tasks left when the occlusion was set up: a task limit met now was met by
        // tasks taken since.
        WorkerRefused(m_LibraryWords, "to build the scene of the targets");
    }
    if (error != RTC_ERROR_NONE)
    {
        LogErrorFmt("Occlusion - Embree could not build the scene of the targets (error {}{}{})",
                    static_cast<int>(error), m_LibraryWords.empty() ? "" : ": ", m_LibraryWords);
        return false;
    }
    return true;
}

bool OcclusionEmbree::Cleanup()
{
    if (m_Scene != nullptr)
        rtcReleaseScene(m_Scene);
    if (m_Device != nullptr)
        rtcReleaseDevice(m_Device);
    m_Scene = nullptr;
    m_Device = nullptr;
    return true;
}

bool OcclusionEmbree::EnsureReady()
{
    if (IsInitialized())
        return true;
    LogWarningFmt("Occlusion - Embree must be initialized before adding triangles");
    return Init();
}

template <typename Fill> bool OcclusionEmbree::UploadTriangles(std::size_t n, Fill fill)
{
    if (n == 0)
        return true;
    if (!EnsureReady())
        return false;
    if (n > std::numeric_limits<std::uint32_t>::max() / 3)
    {
        LogErrorFmt("Embree - Failure creating geometry buffers");
        return false;
    }
    const bool ok = AttachMesh(
        m_Device, m_Scene, 3 * n, n, m_NumObjects,
        [&](float* v)
        {
            for (std::size_t i = 0; i < n; ++i)
                fill(i, v + 12 * i);
            return true;
        },
        [&](unsigned* index)
        {
            for (std::size_t k = 0; k < 3 * n; ++k)
                index[k] = static_cast<unsigned>(k);
        });
    if (ok)
        LogEntryFmt("Occlusion Embree - Added {} triangles for object #{}", NumberWithCommas(n),
                    m_NumObjects + 1);
    return ok;
}

bool OcclusionEmbree::UploadTriangles(const std::vector<targets::Triangle>& triangles)
{
    return UploadTriangles(triangles.size(),
                           [&](std::size_t i, float* v)
                           {
                               PutVertex(v, triangles[i].P1());
                               PutVertex(v + 4, triangles[i].P2());
                               PutVertex(v + 8, triangles[i].P3());
                           });
}

bool OcclusionEmbree::AddTriangles(const std::vector<targets::Triangle>& triangles)
{
    if (!UploadTriangles(triangles))
        return false;
    // The scene takes one geometry per number: a second list under the same number would be refused.
    if (!triangles.empty())
        ++m_NumObjects;
    return true;
}

bool OcclusionEmbree::AddTriangles(const std::vector<targets::TriangleBasic>& triangles)
{
    const bool ok = UploadTriangles(triangles.size(),
                                    [&](std::size_t i, float* v)
                                    {
                                        PutVertex(v, triangles[i].p1);
                                        PutVertex(v + 4, triangles[i].p2);
                                        PutVertex(v + 8, triangles[i].p3);
                                    });
    if (ok && !triangles.empty())
        ++m_NumObjects;
    return ok;
}

bool OcclusionEmbree::AddBathymetry(std::shared_ptr<Bathymetry> floor)
{
    if (!floor)
    {
        LogErrorFmt("Occlusion - Null pointer passed as bathymetry");
        return false;
    }
    if (!EnsureReady())
        return false;
    const bool ok = m_bResampleBathymetry ? AddBathymetryResampled(*floor) : AddBathymetryFull(*floor);
    return ok;
}

template <typename Vertex>
bool OcclusionEmbree::AttachGrid(std::uint64_t columns, std::uint64_t rows, Vertex vertex)
{
    if (columns < 2 || rows < 2)
    {
        LogErrorFmt("Embree - Bathymetry grid is too small");
        return false;
    }
    const std::uint64_t numVertices = columns * rows;
    const std::uint64_t numTriangles = 2 * (columns - 1) * (rows - 1);
    if (numVertices > std::numeric_limits<std::uint32_t>::max())
    {
        LogErrorFmt("Embree - Failure creating geometry buffers");
        return false;
    }
    const bool ok = AttachMesh(
        m_Device, m_Scene, numVertices, numTriangles, m_NumObjects,
        [&](float* v)
        {
            for (std::uint64_t iy = 0; iy < rows; ++iy)
            {
                for (std::uint64_t ix = 0; ix < columns; ++ix, v += 4)
                {
                    Eigen::Vector3d p;
                    if (!vertex(ix, iy, p))
                    {
                        LogErrorFmt("Embree - Internal bathymetry error");
                        return false;
                    }
                    PutVertex(v, p);
                }
            }
            return true;
        },
        [&](unsigned* index) { FillGridIndices(index, std::uint32_t(columns), std::uint32_t(rows)); });
    if (!ok)
        return false;
    LogEntryFmt("Occlusion Embree - Added {} bathymetry triangles (object #{})",
                NumberWithCommas(numTriangles), m_NumObjects + 1);
    ++m_NumObjects;
    return true;
}

bool OcclusionEmbree::AddBathymetryFull(const Bathymetry& floor)
{
    unsigned nx = 0;
    unsigned ny = 0;
    double dx = 0.0;
    double dy = 0.0;
    double x0 = 0.0;
    double y0 = 0.0;
    floor.Dimensions(nx, ny, dx, dy, x0, y0);
    // A grid of fewer than two samples along an axis has no squares to mesh (the count is taken in
    // 64 bits, so nothing wraps).
    if (nx < 2 || ny < 2)
        return true;

    std::vector<double> xs;
    std::vector<double> ys;
    SBoundingBox<int> box;
    floor.GetGridEntries(x0, x0 + double(nx) * dx, y0, y0 + double(ny) * dy, xs, ys, box, false);
    const std::int64_t columns = std::max<std::int64_t>(0, std::int64_t(box.x1) - box.x0 + 1);
    const std::int64_t rows = std::max<std::int64_t>(0, std::int64_t(box.y1) - box.y0 + 1);
    return AttachGrid(std::uint64_t(columns), std::uint64_t(rows),
                      [&](std::uint64_t ix, std::uint64_t iy, Eigen::Vector3d& p)
                      {
                          const int gx = box.x0 + int(ix);
                          const int gy = box.y0 + int(iy);
                          return floor.CoordsFromIndex(gx, gy, p.x(), p.y()) && floor.ZIndex(gx, gy, p.z());
                      });
}

bool OcclusionEmbree::AddBathymetryResampled(const Bathymetry& floor)
{
    double dx = 0.0;
    double dy = 0.0;
    double xmin = 0.0;
    double ymin = 0.0;
    double xmax = 0.0;
    double ymax = 0.0;
    floor.Dimensions(dx, dy, xmin, ymin, xmax, ymax);
    const double sx = std::max(m_BathymetryMinSize, dx);
    const double sy = std::max(m_BathymetryMinSize, dy);
    const std::vector<double> xs = ResamplePositions(xmin + 1e-8, xmax - 1e-8, sx);
    const std::vector<double> ys = ResamplePositions(ymin + 1e-8, ymax - 1e-8, sy);
    return AttachGrid(xs.size(), ys.size(),
                      [&](std::uint64_t ix, std::uint64_t iy, Eigen::Vector3d& p)
                      {
                          p.x() = xs[ix];
                          p.y() = ys[iy];
                          return floor.Z(xs[ix], ys[iy], p.z(), eReverbInterp::Bilinear);
                      });
}

double OcclusionEmbree::IsRayOccluded(const Ray& ray) const
{
    std::uint32_t primitive = 0;
    std::uint32_t geometry = 0;
    return IsRayOccluded(ray, primitive, geometry);
}

double OcclusionEmbree::IsRayOccluded(const Ray& ray, std::uint32_t& primitive, std::uint32_t& geometry) const
{
    primitive = RTC_INVALID_GEOMETRY_ID;
    geometry = RTC_INVALID_GEOMETRY_ID;
    if (m_Scene == nullptr)
        return -1.0;
    const float origin[3] = {float(ray.m_Origin.x()), float(ray.m_Origin.y()), float(ray.m_Origin.z())};
    const float direction[3] = {float(ray.m_Direction.x()), float(ray.m_Direction.y()),
                                float(ray.m_Direction.z())};
    RTCRayHit rh;
    FillRay(rh, origin, direction);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    rtcIntersect1(m_Scene, &context, &rh);
    if (rh.ray.tfar == kRayFar)
        return -1.0;
    primitive = rh.hit.primID;
    geometry = rh.hit.geomID;
    return double(rh.ray.tfar);
}

bool OcclusionEmbree::AreRaysOccluded(const std::vector<float>& origins, const std::vector<float>& directions,
                                      std::vector<float>& results) const
{
    const std::size_t n = results.size();
    if (origins.size() != directions.size() || origins.size() != 3 * n)
    {
        LogErrorFmt("Embree occlusion - Ray sizes are incorrect");
        return false;
    }
    if (n == 0)
        return true;
    if (m_Scene == nullptr)
    {
        std::fill(results.begin(), results.end(), -1.0f);
        return true;
    }
    constexpr std::size_t kPacket = 16;
    alignas(64) RTCRayHit16 packet;
    alignas(64) int valid[kPacket];
    for (std::size_t first = 0; first < n; first += kPacket)
    {
        const std::size_t count = std::min(kPacket, n - first);
        for (std::size_t j = 0; j < kPacket; ++j)
        {
            const bool used = j < count;
            valid[j] = used ? -1 : 0;
            const float* o = used ? &origins[3 * (first + j)] : &origins[0];
            const float* d = used ? &directions[3 * (first + j)] : &directions[0];
            packet.ray.org_x[j] = o[0];
            packet.ray.org_y[j] = o[1];
            packet.ray.org_z[j] = o[2];
            packet.ray.dir_x[j] = d[0];
            packet.ray.dir_y[j] = d[1];
            packet.ray.dir_z[j] = d[2];
            packet.ray.tnear[j] = 0.0f;
            packet.ray.tfar[j] = kRayFar;
            packet.ray.time[j] = 0.0f;
            packet.ray.mask[j] = 0xFFFFFFFFu;
            packet.ray.id[j] = unsigned(j);
            packet.ray.flags[j] = 0;
            packet.hit.geomID[j] = RTC_INVALID_GEOMETRY_ID;
            packet.hit.instID[0][j] = RTC_INVALID_GEOMETRY_ID;
        }
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        rtcIntersect16(valid, m_Scene, &context, &packet);
        for (std::size_t j = 0; j < count; ++j)
            results[first + j] = packet.ray.tfar[j] == kRayFar ? -1.0f : packet.ray.tfar[j];
    }
    return true;
}

std::string EmbreeErrorString(int code)
{
    switch (code)
    {
    case RTC_ERROR_NONE:
        return "No error";
    case RTC_ERROR_UNKNOWN:
        return "Error unknown";
    case RTC_ERROR_INVALID_ARGUMENT:
        return "Invalid argument";
    case RTC_ERROR_INVALID_OPERATION:
        return "Invalid operation";
    case RTC_ERROR_OUT_OF_MEMORY:
        return "Out of memory";
    case RTC_ERROR_UNSUPPORTED_CPU:
        return "Unsupported CPU";
    case RTC_ERROR_CANCELLED:
        return "Error cancelled";
    default:
        return "Error outside of Embree enum range";
    }
}

} // namespace talv
