#pragma once
// A real matrix data set of a result file, read as a user's own HDF5 program reads it.

#include <H5Cpp.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace talv::test
{

/// The rows (first dimension) of the real matrix `name` of the file; empty when it is not there.
inline std::vector<std::vector<double>> ReadRealMatrix(const std::filesystem::path& file,
                                                       const std::string& name)
{
    H5::H5File h5(file.string(), H5F_ACC_RDONLY);
    if (!h5.nameExists(name))
        return {};
    H5::DataSet set = h5.openDataSet(name);
    hsize_t dims[2] = {0, 0};
    set.getSpace().getSimpleExtentDims(dims);
    std::vector<double> flat(dims[0] * dims[1]);
    set.read(flat.data(), H5::PredType::NATIVE_DOUBLE);
    std::vector<std::vector<double>> rows(dims[0]);
    for (hsize_t r = 0; r < dims[0]; ++r)
        rows[r].assign(flat.begin() + std::ptrdiff_t(r * dims[1]),
                       flat.begin() + std::ptrdiff_t((r + 1) * dims[1]));
    return rows;
}

} // namespace talv::test
