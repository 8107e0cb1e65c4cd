/*
 * Builds small inputs with known values for stave files and checks the HDF5 files written from
 * them. The array, signal and config builders feed MakeStaveParams, and MakeStaves supplies a
 * matrix of matching size. On the reading side, CheckItems takes a list of SItem in file order,
 * has CheckItem test each dataset's type and shape, then compares the set and the order of
 * datasets. The item lists repeat sizes that follow from the builders, such as 4 signal samples
 * and 8 receiver positions, so a changed array or signal must be carried into them. Setup steps
 * use EXPECT, so a failed one is reported in the calling test, which then goes on.
 */
#pragma once
// A synthetic stave record of three pings with real arrays, a generated transmit signal and a loaded
// configuration, and the HDF5 reading helpers shared by the stave-file tests.

#include "config/Config.h"
#include "core/DateTime.h"
#include "core/os/OS.h"
#include "output/BistaticStaveParams.h"
#include "output/StaveParams.h"
#include "platform/Arrays.h"
#include "platform/SignalKinds.h"
#include "platform/TransducerKinds.h"
#include "support/ConfigText.h"
#include "support/TempFolder.h"

#include <H5Cpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace talv::test
{

// Makes n separate objects rather than one pointer repeated n times; UserReceiver depends on this
// when it gives each element its own position.
template <typename Element> TransducerList StaveElements(std::size_t n)
{
    TransducerList list;
    for (std::size_t i = 0; i < n; ++i)
        list.push_back(std::make_shared<Element>());
    return list;
}

// Gives the first element its figures, mounts the array and lays it out.
template <typename ArrayT>
void FinishArray(ArrayT& a, double frequency, double bandwidth, double width, double height, double bearing,
                 double depression)
{
    EXPECT_TRUE(a.SetFrequency(frequency));
    EXPECT_TRUE(a.SetBandwidth(bandwidth));
    EXPECT_TRUE(a.SetWidth(Length(width)));
    EXPECT_TRUE(a.SetHeight(Length(height)));
    // SetAngles takes the depression before the bearing, the reverse of this function's
    // parameters.
    EXPECT_TRUE(a.SetAngles(VerAngle(depression), HorAngle(bearing)));
    // Init comes last because it lays out the array: callers set element counts and spacings
    // before calling FinishArray.
    EXPECT_TRUE(a.Init());
}

// Projector: linear 2 x 1, 0.1 m apart, 100 kHz, 20 kHz wide, elements 0.05 x 0.02 m, bearing -90,
// depression 30. Receiver: linear 4 x 2, 0.25 m and 0.3 m apart, 90 kHz, 10 kHz wide, elements
// 0.04 x 0.03 m, bearing 90, depression 10.
inline std::shared_ptr<ProjectorArray> StaveProjector()
{
    auto p = std::make_shared<ProjectorArrayLinear>(StaveElements<ProjectorRectangular>(2));
    EXPECT_TRUE(p->SetElemHorSpacing(0.1));
    FinishArray(*p, 100000.0, 20000.0, 0.05, 0.02, -90.0, 30.0);
    return p;
}
inline std::shared_ptr<ReceiverArray> StaveReceiver()
{
    auto r = std::make_shared<ReceiverArrayLinear>(StaveElements<ReceiverRectangular>(8));
    // 4 x 2 accounts for the 8 elements made above. The same 8 is kReceivers, which sizes the
    // stave matrix.
    EXPECT_TRUE(r->SetNumElem(4, 2));
    EXPECT_TRUE(r->SetElemHorSpacing(0.25));
    EXPECT_TRUE(r->SetElemVerSpacing(0.3));
    FinishArray(*r, 90000.0, 10000.0, 0.04, 0.03, 90.0, 10.0);
    return r;
}

/// A single projector element of the fixture's figures at bearing 0.
inline std::shared_ptr<ProjectorArray> SingleProjector()
{
    auto single = std::make_shared<ProjectorArraySingle>(StaveElements<ProjectorRectangular>(1));
    FinishArray(*single, 100000.0, 20000.0, 0.05, 0.02, 0.0, 0.0);
    return single;
}

/// Three user-placed receiver elements 0.5 m apart along y, with a nominal spacing of 0.5 m.
inline std::shared_ptr<ReceiverArray> UserReceiver()
{
    auto elements = StaveElements<ReceiverRectangular>(3);
    // Puts the elements at y = 0, 0.5 and 1.0 m before the list goes to the array.
    for (std::size_t i = 0; i < 3; ++i)
        elements[i]->SetPosition(Eigen::Vector3d(0.0, 0.5 * static_cast<double>(i), 0.0));
    auto user = std::make_shared<ReceiverArrayUser>(elements);
    EXPECT_TRUE(user->SetElemHorSpacing(0.5));
    FinishArray(*user, 90000.0, 10000.0, 0.04, 0.03, 90.0, 10.0);
    return user;
}

// A boxcar of 0.2 ms at 20 kHz: samples 1 at 0, 50, 100 and 150 us.
inline std::shared_ptr<Signal> StaveSignal()
{
    // 0.0002 s at 20000 Hz gives 4 samples, the length kSignalItems expects for signal and times.
    // Generate comes after the rate, pulse length and duration it works from.
    auto s = std::make_shared<SignalBoxcar>();
    EXPECT_TRUE(s->SetSampleFrequency(20000.0));
    EXPECT_TRUE(s->SetPulseLength(Time(0.0002)));
    EXPECT_TRUE(s->SetSamplingDuration(Time(0.001)));
    EXPECT_TRUE(s->Generate());
    return s;
}

inline constexpr int kPings = 3;
// Equals the element count of StaveReceiver; change both together.
inline constexpr int kReceivers = 8;
inline constexpr int kSamples = 5;
inline constexpr std::int64_t kFirstPingMs = 1704067200000; // 2024-01-01 00:00:00 UTC

/// The configuration text of the run, written as a file in the folder and loaded from it.
inline std::shared_ptr<config::Config> StaveConfig(const TempFolder& tmp, const std::string& name)
{
    // The name is pasted between quotes without escaping, so a quote inside it would break the
    // text. The receiver's fs repeats the 20 kHz of StaveSignal and m_Fs.
    const std::string file =
        tmp.Write("run.cfg", "simulation:\n{\n  name = \"" + name +
                                 "\";\n  type = \"Imaging\";\n};\n"
                                 "sonars:\n{\n  receiver:\n  {\n    fs = 20000.0;\n  };\n};\n");
    auto c = std::make_shared<config::Config>();
    EXPECT_TRUE(c->LoadConfig(file));
    return c;
}

// Fills one record whose parts agree with each other. The config file lives in tmp and
// m_ConfigFilename names it, so the folder has to stay in place for as long as a test still reads
// that file.
inline StaveParams MakeStaveParams(const TempFolder& tmp)
{
    StaveParams p;
    p.m_Config = StaveConfig(tmp, "run");
    p.m_Name = "run";
    p.m_ConfigFilename = p.m_Config->GetFilename();
    p.m_SoundSpeed = 1500.0;
    p.m_DeltaPing = 0.2;
    p.m_NumPings = kPings;
    p.m_NumPings32 = kPings;
    p.m_MaxPings = kPings;
    p.m_bSignalApplied = true;
    p.m_RangeMin = 1.0;
    p.m_RangeMax = 75.0;
    p.m_bBasebanded = false;
    // With a decimation of 1 the original and final rates are equal; both match the sample rate of
    // the signal.
    p.m_FsOrig = 20000.0;
    p.m_Fs = 20000.0;
    p.m_Decimation = 1;
    p.m_NumSamples = kSamples;
    p.m_SasOverlap = 2;
    p.m_ProjectorArray = StaveProjector();
    p.m_ReceiverArray = StaveReceiver();
    p.m_Signal = StaveSignal();
    // One row per ping. The source and receiver matrices hold different constants, 1.5 and -2.5,
    // so swapping them would show.
    p.m_SourcePositions = Eigen::MatrixXd::Constant(kPings, 7, 1.5);
    p.m_ReceiverPositions = Eigen::MatrixXd::Constant(kPings, 25, -2.5);
    p.m_WaterDepth = 50.0;
    // Depth, position and time all step with i, so pings stored in the wrong order can be told
    // apart: ping 2 has depth 12 and position 50.002, -4.002.
    for (int i = 0; i < kPings; ++i)
    {
        // The x of ping 0 and every y are tiny but not zero (3e-12 and -1e-11), so storing them
        // unchanged and rounding them to 0 give different results.
        const Dof dof(Eigen::Vector3d(i == 0 ? 3e-12 : 0.2 * i, -1e-11, 10.0 + i), Angle(1.0), Angle(-2.0),
                      Angle(90.0));
        p.m_Motion.emplace_back(dof, 0.1 * i, 1.5);
        p.m_Navigation.push_back({50.0 + 0.001 * i, -4.0 - 0.001 * i});
        MotionWorld w;
        w.m_Time = 0.1 * i;
        // Relies on the push_back above having just added this ping's position.
        w.m_LatLong = p.m_Navigation.back();
        w.m_Depth = 10.0 + i;
        w.m_Heading = Angle(0.0);
        w.m_Speed = 1.5;
        p.m_MotionWorld.push_back(w);
        // Same record as in m_MotionWorld, so the two lists are equal and a test cannot tell them
        // apart by value.
        p.m_InsData.push_back(w);
        // Steps of 200 ms agree with m_DeltaPing = 0.2 s.
        p.m_PingTimes.push_back(EpochTimeMs::FromMs(kFirstPingMs + 200 * i));
    }
    return p;
}

/// Stave k, sample s holds (k + s/10, -k).
inline Eigen::MatrixXcd MakeStaves()
{
    // 24 rows by 5 columns, pings and receivers folded into the row index. Eigen stores this
    // column by column while HDF5 counts the last dimension fastest, so the same memory order has
    // the shape {5, 24} that kSignalItems gives for /data.
    Eigen::MatrixXcd m(kPings * kReceivers, kSamples);
    // Each value tells its own place: stave 7, sample 3 holds (7.3, -7). A shifted, transposed or
    // conjugated matrix therefore shows up in the numbers.
    for (int k = 0; k < m.rows(); ++k)
        for (int s = 0; s < kSamples; ++s)
            m(k, s) = std::complex<double>(k + s / 10.0, -k);
    return m;
}

// ---- Reading HDF5 files ----

/// What h5dump shows of the file's structure and types ("h5dump -H"); empty when it fails.
inline std::string H5dumpHeader(const std::string& path)
{
    std::string out;
    // Runs the h5dump tool, so a machine without it fails the calling test instead of skipping it.
    EXPECT_TRUE(os::RunExternal({"h5dump", "-H", path}, out));
    return out;
}

/// Every dataset of the file by full path.
inline std::vector<std::string> DatasetPaths(const H5::H5File& file)
{
    std::vector<std::string> paths;
    // The callback has to convert to a plain C function pointer, so it captures nothing and gets
    // the vector through the void pointer. The native order follows no promised rule, which is why
    // CheckItems sorts the result.
    H5Ovisit(
        file.getId(), H5_INDEX_NAME, H5_ITER_NATIVE,
        [](hid_t, const char* name, const H5O_info_t* info, void* data) -> herr_t
        {
            // Groups, the root among them, are visited too and are passed over. Names come without
            // a leading slash, so one is added.
            if (info->type == H5O_TYPE_DATASET)
                static_cast<std::vector<std::string>*>(data)->push_back(std::string("/") + name);
            // Zero continues the visit; a positive value would end it early.
            return 0;
        },
        &paths);
    return paths;
}

// A scalar dataspace has rank 0 and gives an empty vector, which is not the {1} that CheckItem
// wants for single values.
inline std::vector<hsize_t> Dims(const H5::DataSet& ds)
{
    const H5::DataSpace space = ds.getSpace();
    std::vector<hsize_t> dims(static_cast<std::size_t>(space.getSimpleExtentNdims()));
    space.getSimpleExtentDims(dims.data());
    return dims;
}

inline std::string ReadText(H5::H5File& file, const std::string& path)
{
    const H5::DataSet ds = file.openDataSet(path);
    std::string text;
    // Reads with the string type stored in the file, so this makes no assumption about fixed or
    // variable length; CheckItem tests that.
    ds.read(text, ds.getStrType());
    return text;
}

// type describes the memory at value and has to match T: NATIVE_DOUBLE with an int would write 8
// bytes into 4. The whole dataset is read, so it must hold a single element.
template <typename T> T ReadScalar(H5::H5File& file, const std::string& path, const H5::PredType& type)
{
    T value{};
    file.openDataSet(path).read(&value, type);
    return value;
}

inline double ReadDouble(H5::H5File& file, const std::string& path)
{
    return ReadScalar<double>(file, path, H5::PredType::NATIVE_DOUBLE);
}
// HDF5 converts numbers on reading, so a value stored in another width would still arrive here.
// The stored type is tested by CheckItem.
inline int ReadInt(H5::H5File& file, const std::string& path)
{
    return ReadScalar<int>(file, path, H5::PredType::NATIVE_INT);
}

/// Kinds of item, by datatype and rank.
enum class eItem
{
    Text,
    Int,
    Double,
    DoubleVector,
    ComplexVector,
    RealMatrix,
    ComplexMatrix,
    Poses,
    LatLongs,
    WorldPoses,
    // Signed integers like Int but 8 bytes wide, since values such as kFirstPingMs do not fit 32
    // bits; the length is free.
    Times,
};

struct SItem
{
    // Absolute, with the leading slash, because CheckItems compares it with the output of
    // DatasetPaths.
    std::string path;
    eItem kind;
    std::vector<hsize_t> dims; ///< empty: not checked
};

/// Checks one dataset's datatype (class, size, byte order, member names) and shape.
inline void CheckItem(H5::H5File& file, const SItem& item)
{
    SCOPED_TRACE(item.path);
    // ASSERT leaves only this function, so CheckItems still goes on to the items after a missing
    // one.
    ASSERT_TRUE(file.nameExists(item.path));
    const H5::DataSet ds = file.openDataSet(item.path);
    const H5::DataType t = ds.getDataType();
    const std::vector<hsize_t> dims = Dims(ds);
    // Kept as a lambda so that getCompType, which is valid only for compound data, runs just for
    // the kinds that expect members.
    auto members = [&]()
    {
        const H5::CompType c = ds.getCompType();
        std::vector<std::string> names;
        for (int i = 0; i < c.getNmembers(); ++i)
            names.push_back(c.getMemberName(static_cast<unsigned>(i)));
        return names;
    };
    switch (item.kind)
    {
    case eItem::Text:
        EXPECT_EQ(t.getClass(), H5T_STRING);
        EXPECT_TRUE(ds.getStrType().isVariableStr());
        // Single values are stored as a one-element array, not as a scalar dataspace.
        EXPECT_EQ(dims, std::vector<hsize_t>{1});
        break;
    case eItem::Int:
    case eItem::Times:
        EXPECT_EQ(t.getClass(), H5T_INTEGER);
        EXPECT_EQ(t.getSize(), item.kind == eItem::Int ? 4u : 8u);
        EXPECT_EQ(ds.getIntType().getSign(), H5T_SGN_2);
        EXPECT_EQ(ds.getIntType().getOrder(), H5T_ORDER_LE);
        if (item.kind == eItem::Int)
        {
            EXPECT_EQ(dims, std::vector<hsize_t>{1});
        }
        else
        {
            EXPECT_EQ(dims.size(), 1u);
        }
        break;
    case eItem::Double:
    case eItem::DoubleVector:
    case eItem::RealMatrix:
        EXPECT_EQ(t.getClass(), H5T_FLOAT);
        EXPECT_EQ(t.getSize(), 8u);
        EXPECT_EQ(ds.getFloatType().getOrder(), H5T_ORDER_LE);
        EXPECT_EQ(dims.size(), item.kind == eItem::RealMatrix ? 2u : 1u);
        if (item.kind == eItem::Double)
        {
            EXPECT_EQ(dims, std::vector<hsize_t>{1});
        }
        break;
    case eItem::ComplexVector:
    case eItem::ComplexMatrix:
        EXPECT_EQ(t.getClass(), H5T_COMPOUND);
        // Two 8-byte doubles without padding.
        EXPECT_EQ(t.getSize(), 16u);
        EXPECT_EQ(members(), (std::vector<std::string>{"re", "im"}));
        EXPECT_EQ(dims.size(), item.kind == eItem::ComplexMatrix ? 2u : 1u);
        break;
    case eItem::Poses:
        // Eight members of 8 bytes. Here and in the two kinds below, the shape is checked only if
        // the item gives dims, and member names are compared in their stored order.
        EXPECT_EQ(t.getSize(), 64u);
        EXPECT_EQ(members(),
                  (std::vector<std::string>{"x", "y", "z", "roll", "pitch", "yaw", "speed", "time"}));
        break;
    case eItem::WorldPoses:
        // Nine members of 8 bytes, with time first, whereas Poses has it last.
        EXPECT_EQ(t.getSize(), 72u);
        EXPECT_EQ(members(), (std::vector<std::string>{"time", "latitude", "longitude", "depth", "altitude",
                                                       "roll", "pitch", "heading", "speed"}));
        break;
    case eItem::LatLongs:
        EXPECT_EQ(t.getSize(), 16u);
        EXPECT_EQ(members(), (std::vector<std::string>{"latitude", "longitude"}));
        break;
    }
    if (!item.dims.empty())
    {
        EXPECT_EQ(dims, item.dims);
    }
}

/// File address of an object's header.
inline haddr_t HeaderAddress(const H5::H5File& file, const std::string& path)
{
    H5O_info_t info{};
    EXPECT_GE(H5Oget_info_by_name(file.getId(), path.c_str(), &info, H5P_DEFAULT), 0) << path;
    return info.addr;
}

/// Checks every item and that the file holds these datasets and no others, written in this order
/// (object headers are laid down one after the other as the items are created).
inline void CheckItems(H5::H5File& file, const std::vector<SItem>& items)
{
    std::vector<std::string> expected;
    for (const SItem& item : items)
    {
        CheckItem(file, item);
        expected.push_back(item.path);
    }
    std::vector<std::string> found = DatasetPaths(file);
    // Only copies are sorted for comparing the sets; expected keeps the file order that the loop
    // below needs. A path listed twice in items fails the comparison.
    std::vector<std::string> sortedExpected = expected;
    std::sort(found.begin(), found.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(found, sortedExpected);
    haddr_t previous = 0;
    for (const std::string& path : expected)
    {
        // CheckItem has already reported a missing dataset, and looking up its address would only
        // add a second failure.
        if (!file.nameExists(path))
            continue;
        const haddr_t address = HeaderAddress(file, path);
        EXPECT_GT(address, previous) << path << " is out of order";
        // Moves on even after a failure, so each item is compared with its direct predecessor:
        // addresses 800, 2000, 1500, 1700 give one failure, at 1500.
        previous = address;
    }
}

/// The items of the fixture's projector and receiver arrays, in file order.
inline std::vector<SItem> SonarItems()
{
    // Order counts, as CheckItems tests it. The projector has no ver_spacing entry: it is one
    // element high and StaveProjector sets none, while the 4 x 2 receiver has both spacings.
    // Positions have 3 rows and one column per element.
    return {
        {"/sonars/projector/model", eItem::Text, {}},
        {"/sonars/projector/nelem", eItem::Int, {}},
        {"/sonars/projector/nelem_hor", eItem::Int, {}},
        {"/sonars/projector/nelem_ver", eItem::Int, {}},
        {"/sonars/projector/hor_spacing", eItem::Double, {}},
        {"/sonars/projector/frequency", eItem::Double, {}},
        {"/sonars/projector/bandwidth", eItem::Double, {}},
        {"/sonars/projector/width", eItem::Double, {}},
        {"/sonars/projector/height", eItem::Double, {}},
        {"/sonars/projector/bearing", eItem::Double, {}},
        {"/sonars/projector/depression", eItem::Double, {}},
        {"/sonars/projector/positions", eItem::RealMatrix, {3, 2}},
        {"/sonars/receiver/model", eItem::Text, {}},
        {"/sonars/receiver/nelem", eItem::Int, {}},
        {"/sonars/receiver/nelem_hor", eItem::Int, {}},
        {"/sonars/receiver/nelem_ver", eItem::Int, {}},
        {"/sonars/receiver/hor_spacing", eItem::Double, {}},
        {"/sonars/receiver/ver_spacing", eItem::Double, {}},
        {"/sonars/receiver/frequency", eItem::Double, {}},
        {"/sonars/receiver/bandwidth", eItem::Double, {}},
        {"/sonars/receiver/width", eItem::Double, {}},
        {"/sonars/receiver/height", eItem::Double, {}},
        {"/sonars/receiver/bearing", eItem::Double, {}},
        {"/sonars/receiver/depression", eItem::Double, {}},
        {"/sonars/receiver/positions", eItem::RealMatrix, {3, 8}},
        {"/sonars/receiver/range_max", eItem::Double, {}},
    };
}

// Joins the lists in the order given, which has to be the order of writing for CheckItems to pass.
inline std::vector<SItem> Concat(std::vector<std::vector<SItem>> parts)
{
    std::vector<SItem> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

/// The run items at the head of both stave files.
inline const std::vector<SItem> kRunItems = {
    {"/simulation", eItem::Text, {}},         {"/version", eItem::Text, {}},
    {"/git_hash", eItem::Text, {}},           {"/name", eItem::Text, {}},
    {"/config_filename", eItem::Text, {}},    {"/config_file", eItem::Text, {}},
    {"/time_stamp", eItem::Text, {}},         {"/computer/computer_name", eItem::Text, {}},
    {"/computer/user_name", eItem::Text, {}}, {"/computer/operating_system", eItem::Text, {}},
};

/// The signal items and the stave data at the end of both stave files.
inline const std::vector<SItem> kSignalItems = {
    {"/signal/signal", eItem::ComplexVector, {4}},
    {"/signal/times", eItem::DoubleVector, {4}},
    {"/signal/pulse_length", eItem::Double, {}},
    {"/signal/fs_orig", eItem::Double, {}},
    {"/signal/fs", eItem::Double, {}},
    {"/signal/decimation", eItem::Int, {}},
    {"/signal/num_samples", eItem::Int, {}},
    {"/signal/basebanded", eItem::Int, {}},
    {"/signal/rangemin", eItem::Double, {}},
    {"/signal/rangemax", eItem::Double, {}},
    {"/signal/signal_applied", eItem::Int, {}},
    {"/data", eItem::ComplexMatrix, {kSamples, kPings* kReceivers}},
};

} // namespace talv::test
