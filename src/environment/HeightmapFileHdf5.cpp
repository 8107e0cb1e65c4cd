#include "environment/HeightmapFile.h"

#include "core/DataFile.h"
#include "core/Logger.h"
#include "core/OutputFile.h"
#include "core/Progress.h"
#include "core/RunStep.h"
#include "output/Hdf5Writer.h"

#include <H5Cpp.h>
#include <fmt/format.h>


namespace talv
{

namespace
{
// The identifier is one short string.
constexpr std::uint64_t kMaxIdBytes = 256;

// A dataset of floating-point numbers of rank 1 or 2, opened and checked.
struct SFloatDataset
{
    H5::DataSet ds;
    int rank = 0;
    hsize_t dims[2] = {1, 1};
    // Number of elements and bytes per element.
    std::uint64_t cells = 0;
    std::size_t size = 0;
};

// Opens a dataset and checks that it holds floating-point numbers of rank 1 or 2 whose declared
// size is plausible and really stored in the file; logs the error and gives nothing otherwise.
std::optional<SFloatDataset> OpenFloatDataset(const H5::H5File& file, const std::string& name,
                                              const std::string& key)
{
    SFloatDataset d;
    d.ds = file.openDataSet(name);
    if (d.ds.getTypeClass() != H5T_FLOAT)
    {
        LogErrorFmt("/{} entry in {} is the wrong type{}", name, file.getFileName(), KeyNote(key));
        return std::nullopt;
    }
    const H5::DataSpace space = d.ds.getSpace();
    d.rank = space.getSimpleExtentNdims();
    if (d.rank != 1 && d.rank != 2)
    {
        LogErrorFmt("/{} entry in {} has incorrect dimensions / rank{}", name, file.getFileName(),
                    KeyNote(key));
        return std::nullopt;
    }
    space.getSimpleExtentDims(d.dims);
    d.size = d.ds.getDataType().getSize();
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(d.dims[0], d.dims[1], &d.cells) || d.cells > kMaxHeightmapCells ||
        __builtin_mul_overflow(d.cells, d.size, &bytes) || !DatasetCanHold(d.ds, bytes))
    {
        LogErrorFmt("/{} entry in {} declares more values than the file holds{}", name, file.getFileName(),
                    KeyNote(key));
        return std::nullopt;
    }
    return d;
}
// Whether the file is a whole HDF5 file, said before the library opens it (the library says only that
// the file did not open): a folder, a missing or an empty file as OpenDataFile says them; a file without
// the HDF5 signature is not an HDF5 file; one shorter than its superblock, or than the end of file its
// superblock gives, is cut.
bool WholeHdf5File(const std::string& file, const std::string& key)
{
    ReadStream in = OpenDataFile(file, SInputFile{"Bathymetry", "an HDF5 height map", key},
                                 fmt::format("Could not open bathymetry file {}", file),
                                 std::ios::in | std::ios::binary);
    if (!in.is_open())
        return false;
    const SHdf5Extent extent = Hdf5Extent(in);
    if (!extent.m_bSignature)
    {
        LogErrorFmt("Bathymetry file - {} is not an HDF5 file: it does not hold the HDF5 signature{}", file,
                    KeyNote(key));
        return false;
    }
    if (!extent.m_bSuperblockWhole)
    {
        LogErrorFmt("Bathymetry file - {} is cut: it ends within its HDF5 superblock, after {} bytes{}", file,
                    extent.m_Size, KeyNote(key));
        return false;
    }
    if (extent.Cut())
    {
        LogErrorFmt("Bathymetry file - {} is cut: it holds {} bytes of the {} its HDF5 superblock gives{}",
                    file, extent.m_Size, extent.m_Declared, KeyNote(key));
        return false;
    }
    return true;
}
} // namespace

bool HeightmapHdf5CheckId(const H5::H5File& file, const std::string& key)
{
    // Read only as a single string of bounded size, into storage sized from the dataspace.
    H5::DataSet ds = file.openDataSet("/ID");
    std::string id;
    std::string problem;
    if (!ReadStringDataset(ds, 1, kMaxIdBytes, id, problem) || id != kHeightmapId)
    {
        LogErrorFmt("Invalid /ID in heightmap file {}{}", file.getFileName(), KeyNote(key));
        return false;
    }
    return true;
}

template <>
Eigen::VectorXd ReadHeightmapDataHDF5<Eigen::VectorXd>(const H5::H5File& file, const std::string& name,
                                                       const std::string& key)
{
    const std::optional<SFloatDataset> d = OpenFloatDataset(file, name, key);
    if (!d)
    {
        return {};
    }
    if (d->size != sizeof(double))
    {
        LogErrorFmt("/{} entry in {} is the wrong type{}", name, file.getFileName(), KeyNote(key));
        return {};
    }
    Eigen::VectorXd v(static_cast<Eigen::Index>(d->cells));
    if (v.size() > 0)
    {
        d->ds.read(v.data(), H5::PredType::NATIVE_DOUBLE);
    }
    return v;
}

template <>
Eigen::MatrixXd ReadHeightmapDataHDF5<Eigen::MatrixXd>(const H5::H5File& file, const std::string& name,
                                                       const std::string& key)
{
    const std::optional<SFloatDataset> d = OpenFloatDataset(file, name, key);
    if (!d)
    {
        return {};
    }
    if (d->rank != 2)
    {
        LogErrorFmt("/{} entry in {} has incorrect dimensions / rank{}", name, file.getFileName(),
                    KeyNote(key));
        return {};
    }
    if (d->cells == 0)
    {
        // An empty map, whatever the other dimension declares: copying a 0 x N matrix between
        // layouts would still walk all N columns.
        return {};
    }
    const auto rows = static_cast<Eigen::Index>(d->dims[0]);
    const auto cols = static_cast<Eigen::Index>(d->dims[1]);
    // The dataset is row-major: read into row-major storage, then hand back the usual matrix.
    if (d->size == sizeof(double))
    {
        Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> m(rows, cols);
        d->ds.read(m.data(), H5::PredType::NATIVE_DOUBLE);
        return m;
    }
    if (d->size == sizeof(float))
    {
        Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> m(rows, cols);
        d->ds.read(m.data(), H5::PredType::NATIVE_FLOAT);
        return m.cast<double>();
    }
    LogErrorFmt("/{} entry in {} is the wrong type{}", name, file.getFileName(), KeyNote(key));
    return {};
}

std::optional<HeightmapData> HeightmapReaderHDF5(const std::string& file, const std::string& key)
{
    Stopwatch sw;
    if (!WholeHdf5File(file, key))
    {
        return std::nullopt;
    }
    if (std::string problem; !CheckHdf5RootGroup(file, problem, {"/ID", "/xcoords", "/ycoords", "/heights"}))
    {
        LogErrorFmt("Reading {} failed with: {}{}", file, problem, KeyNote(key));
        return std::nullopt;
    }
    try
    {
        QuietHdf5Library();
        H5::H5File h5 = OpenedHdf5File(file);
        if (!HeightmapHdf5CheckId(h5, key))
        {
            return std::nullopt;
        }
        HeightmapData data;
        data.xCoords = ReadHeightmapDataHDF5<Eigen::VectorXd>(h5, "xcoords", key);
        data.yCoords = ReadHeightmapDataHDF5<Eigen::VectorXd>(h5, "ycoords", key);
        data.heights = ReadHeightmapDataHDF5<Eigen::MatrixXd>(h5, "heights", key);
        data.isDepth = false;
        data.depthRef = 0.0;
        if (data.xCoords.size() < 2 || data.yCoords.size() < 2 || data.heights.size() < 4)
        {
            LogErrorFmt("Missing data in {}: it holds fewer than two x or y coordinates or 2 by 2 heights{}",
                        file, KeyNote(key));
            return std::nullopt;
        }
        if (data.xCoords.size() != data.heights.cols() || data.yCoords.size() != data.heights.rows())
        {
            LogErrorFmt(
                "Heightmap data dimension mismatch in {}: {} by {} heights for {} x and {} y coordinates{}",
                file, data.heights.cols(), data.heights.rows(), data.xCoords.size(), data.yCoords.size(),
                KeyNote(key));
            return std::nullopt;
        }
        if (!CheckHeightmapValues(data, file, key))
        {
            return std::nullopt;
        }
        h5.close();
        LogEntryFmt("Read heightmap data in {}", sw.ElapsedStr());
        return data;
    }
    catch (const H5::Exception& e)
    {
        LogErrorFmt("Reading {} failed with: {}{}", file, e.getDetailMsg(), KeyNote(key));
        return std::nullopt;
    }
    catch (const std::bad_alloc&)
    {
        LogErrorFmt("Reading {} failed with: not enough memory for the sizes it declares{}", file,
                    KeyNote(key));
        return std::nullopt;
    }
}

bool HeightmapWriterHDF5(const Eigen::VectorXd& xCoords, const Eigen::VectorXd& yCoords,
                         const std::vector<float>& heights, const std::string& file)
{
    if (!DimsMatch(xCoords, yCoords, heights))
    {
        LogErrorFmt("Internal error - heightmap dimensions do not match");
        return false;
    }
    LogEntryFmt("Bathymetry - Started writing {}", file);
    const ScopedRunStep step("Writing ", file);
    OutputFile output(file);
    try
    {
        WrittenHdf5File made(output.PartialName(), file);
        H5::H5File& h5 = made.File();
        WriteEntry(h5, "/ID", std::string(kHeightmapId));
        WriteEntry(h5, "/version", 1);
        WriteEntry(h5, "/xcoords", xCoords);
        WriteEntry(h5, "/ycoords", yCoords);

        // The matrix writer stores an R x C matrix as a (C, R) dataset from its column-major
        // storage. An nX x nY matrix whose column r is the height row of y index nY - 1 - r thus
        // becomes the (nY, nX) dataset with the largest y first.
        const auto nX = xCoords.size();
        const auto nY = yCoords.size();
        Eigen::MatrixXf m(nX, nY);
        for (Eigen::Index r = 0; r < nY; ++r)
        {
            const float* row = heights.data() + (nY - 1 - r) * nX;
            m.col(r) = Eigen::Map<const Eigen::VectorXf>(row, nX);
        }
        WriteEntry(h5, "/heights", m);
        if (!made.Close())
            return false;
    }
    catch (const H5::Exception& e)
    {
        LogHdf5WriteError(e, file, "Writing HDF5 error: {1}");
        return false;
    }
    if (!output.Commit())
        return false;
    LogEntryFmt("Bathymetry - Finished writing {}", file);
    return true;
}

} // namespace talv
