#include "output/Hdf5Writer.h"

#include "core/Logger.h"

#include <H5Cpp.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace talv
{

namespace
{

// The native type with its byte order fixed to little-endian, for numeric file datatypes.
H5::DataType LittleEndian(const H5::PredType& native, bool bFloat)
{
    if (bFloat)
    {
        H5::FloatType t(native);
        t.setOrder(H5T_ORDER_LE);
        return t;
    }
    H5::IntType t(native);
    t.setOrder(H5T_ORDER_LE);
    return t;
}

template <typename T> struct NativeOf;
template <> struct NativeOf<float>
{
    static const H5::PredType& Type() { return H5::PredType::NATIVE_FLOAT; }
    static constexpr bool bFloat = true;
};
template <> struct NativeOf<double>
{
    static const H5::PredType& Type() { return H5::PredType::NATIVE_DOUBLE; }
    static constexpr bool bFloat = true;
};
template <> struct NativeOf<int>
{
    static const H5::PredType& Type() { return H5::PredType::NATIVE_INT; }
    static constexpr bool bFloat = false;
};
template <> struct NativeOf<long>
{
    static const H5::PredType& Type() { return H5::PredType::NATIVE_LONG; }
    static constexpr bool bFloat = false;
};
template <> struct NativeOf<long long>
{
    static const H5::PredType& Type() { return H5::PredType::NATIVE_LLONG; }
    static constexpr bool bFloat = false;
};
template <> struct NativeOf<unsigned int>
{
    static const H5::PredType& Type() { return H5::PredType::NATIVE_UINT; }
    static constexpr bool bFloat = false;
};

// Creates a dataset of a little-endian numeric file type and writes the data in one transfer.
template <typename T>
void WriteNumeric(H5::H5File& file, const std::string& path, std::initializer_list<hsize_t> dims,
                  const T* data)
{
    const std::vector<hsize_t> d(dims);
    H5::DataSpace space(static_cast<int>(d.size()), d.data());
    H5::DataSet ds = file.createDataSet(path, LittleEndian(NativeOf<T>::Type(), NativeOf<T>::bFloat), space);
    ds.write(data, NativeOf<T>::Type());
}

H5::StrType VariableString()
{
    H5::StrType st(H5::PredType::C_S1, H5T_VARIABLE);
    st.setCset(H5T_CSET_ASCII);
    st.setStrpad(H5T_STR_NULLTERM);
    return st;
}

H5::CompType ComplexType(bool bDouble, const char* re, const char* im)
{
    const std::size_t half = bDouble ? sizeof(double) : sizeof(float);
    const H5::PredType& member = bDouble ? H5::PredType::NATIVE_DOUBLE : H5::PredType::NATIVE_FLOAT;
    H5::CompType ct(2 * half);
    ct.insertMember(re, 0, member);
    ct.insertMember(im, half, member);
    return ct;
}

void WriteComplex(H5::H5File& file, const std::string& path, std::initializer_list<hsize_t> dims,
                  const H5::CompType& type, const void* data)
{
    const std::vector<hsize_t> d(dims);
    H5::DataSpace space(static_cast<int>(d.size()), d.data());
    H5::DataSet ds = file.createDataSet(path, type, space);
    ds.write(data, type);
}

template <typename T> void WriteScalarAttribute(H5::Group* group, const std::string& name, T value)
{
    H5::DataSpace space(H5S_SCALAR);
    H5::Attribute attr = group->createAttribute(name, NativeOf<T>::Type(), space);
    attr.write(NativeOf<T>::Type(), &value);
}

template <>
void WriteScalarAttribute<unsigned short>(H5::Group* group, const std::string& name, unsigned short value)
{
    H5::DataSpace space(H5S_SCALAR);
    H5::Attribute attr = group->createAttribute(name, H5::PredType::NATIVE_USHORT, space);
    attr.write(H5::PredType::NATIVE_USHORT, &value);
}

hsize_t Dim(Eigen::Index n)
{
    return static_cast<hsize_t>(n);
}

} // namespace

// --- Single numbers ---

void WriteEntry(H5::H5File& file, std::string path, double value)
{
    WriteNumeric(file, path, {1}, &value);
}

void WriteEntry(H5::H5File& file, std::string path, int value)
{
    WriteNumeric(file, path, {1}, &value);
}

void WriteEntry(H5::H5File& file, std::string path, long value)
{
    WriteNumeric(file, path, {1}, &value);
}

// --- Text ---

void WriteEntry(H5::H5File& file, std::string path, const std::string& text)
{
    if (text.empty())
    {
        LogWarningFmt("Empty string provided to WriteEntry for {}", path);
        return;
    }
    const H5::StrType st = VariableString();
    const hsize_t dims[1] = {1};
    H5::DataSpace space(1, dims);
    H5::DataSet ds = file.createDataSet(path, st, space);
    const char* p = text.c_str();
    ds.write(&p, st);
}

// --- Vectors ---

void WriteEntry(H5::H5File& file, std::string path, const std::vector<float>& values)
{
    if (values.empty())
    {
        LogWarningFmt("Empty vector provided to WriteEntry for {}", path);
        return;
    }
    WriteNumeric(file, path, {values.size()}, values.data());
}

void WriteEntry(H5::H5File& file, std::string path, const std::vector<double>& values)
{
    if (values.empty())
    {
        LogWarningFmt("Empty vector provided to WriteEntry for {}", path);
        return;
    }
    WriteNumeric(file, path, {values.size()}, values.data());
}

void WriteEntry(H5::H5File& file, std::string path, const std::vector<std::int64_t>& values)
{
    if (values.empty())
    {
        LogWarningFmt("Empty vector provided to WriteEntry for {}", path);
        return;
    }
    WriteNumeric(file, path, {values.size()}, values.data());
}

void WriteEntry(H5::H5File& file, std::string path, const std::vector<std::complex<double>>& values)
{
    if (values.empty())
    {
        LogWarningFmt("Empty VectorXd provided to WriteEntry for {}", path);
        return;
    }
    WriteComplex(file, path, {values.size()}, ComplexType(true, "re", "im"), values.data());
}

void WriteEntry(H5::H5File& file, std::string path, const Eigen::VectorXf& values)
{
    if (values.size() == 0)
    {
        LogWarningFmt("Empty VectorXf provided to WriteEntry for {}", path);
        return;
    }
    WriteNumeric(file, path, {Dim(values.size())}, values.data());
}

void WriteEntry(H5::H5File& file, std::string path, const Eigen::VectorXd& values)
{
    if (values.size() == 0)
    {
        LogWarningFmt("Empty VectorXd provided to WriteEntry for {}", path);
        return;
    }
    WriteNumeric(file, path, {Dim(values.size())}, values.data());
}

// --- Matrices ---

void WriteEntry(H5::H5File& file, std::string path, const Eigen::MatrixXf& m)
{
    if (m.size() == 0)
    {
        LogWarningFmt("Empty MatrixXf provided to WriteEntry for {}", path);
        return;
    }
    WriteNumeric(file, path, {Dim(m.cols()), Dim(m.rows())}, m.data());
}

void WriteEntry(H5::H5File& file, std::string path, const Eigen::MatrixXd& m)
{
    if (m.size() == 0)
    {
        LogWarningFmt("Empty MatrixXd provided to WriteEntry for {}", path);
        return;
    }
    WriteNumeric(file, path, {Dim(m.cols()), Dim(m.rows())}, m.data());
}

void WriteEntry(H5::H5File& file, std::string path, const Eigen::MatrixXcd& m)
{
    if (m.size() == 0)
    {
        LogWarningFmt("Empty MatrixXcd provided to WriteEntry for {}", path);
        return;
    }
    WriteComplex(file, path, {Dim(m.cols()), Dim(m.rows())}, ComplexType(true, "re", "im"), m.data());
}

void WriteEntry(H5::H5File& file, std::string path, const Eigen::MatrixXcf& m, bool bShortNames)
{
    if (m.size() == 0)
    {
        LogWarningFmt("Empty MatrixXcf provided to WriteEntry for {}", path);
        return;
    }
    const H5::CompType type =
        bShortNames ? ComplexType(false, "re", "im") : ComplexType(false, "real", "imaginary");
    WriteComplex(file, path, {Dim(m.cols()), Dim(m.rows())}, type, m.data());
}

// --- One-row tables ---

void WriteEntryRow(H5::H5File& file, std::string path, const std::vector<float>& values)
{
    if (values.empty())
    {
        LogWarningFmt("Empty vector provided to WriteEntryRow for {}", path);
        return;
    }
    WriteNumeric(file, path, {1, values.size()}, values.data());
}

void WriteEntryRow(H5::H5File& file, std::string path, const std::vector<double>& values)
{
    if (values.empty())
    {
        LogWarningFmt("Empty vector provided to WriteEntryRow for {}", path);
        return;
    }
    WriteNumeric(file, path, {1, values.size()}, values.data());
}

void WriteEntryRow(H5::H5File& file, std::string path, const std::vector<std::uint32_t>& values)
{
    if (values.empty())
    {
        LogWarningFmt("Empty vector provided to WriteEntryRow for {}", path);
        return;
    }
    static_assert(sizeof(unsigned int) == sizeof(std::uint32_t));
    WriteNumeric(file, path, {1, values.size()}, reinterpret_cast<const unsigned int*>(values.data()));
}

// --- Group attributes ---

void WriteGroupAttribute(H5::Group* group, const std::string& name, const std::string& text)
{
    if (text.empty())
    {
        LogWarningFmt("Empty string provided to WriteGroupAttribute for {}", name);
        return;
    }
    const H5::StrType st = VariableString();
    const hsize_t dims[1] = {1};
    H5::DataSpace space(1, dims);
    H5::Attribute attr = group->createAttribute(name, st, space);
    const char* p = text.c_str();
    attr.write(st, &p);
}

void WriteGroupAttribute(H5::Group* group, const std::string& name, unsigned short value)
{
    WriteScalarAttribute(group, name, value);
}

void WriteGroupAttribute(H5::Group* group, const std::string& name, unsigned int value)
{
    WriteScalarAttribute(group, name, value);
}

void WriteGroupAttribute(H5::Group* group, const std::string& name, float value)
{
    WriteScalarAttribute(group, name, value);
}

void WriteGroupAttribute(H5::Group* group, const std::string& name, double value)
{
    WriteScalarAttribute(group, name, value);
}

void WriteGroupAttribute(H5::Group* group, const std::string& name, const Eigen::MatrixXf& m)
{
    if (m.size() == 0)
    {
        LogWarningFmt("Empty MatrixXf provided to WriteGroupAttribute for {}", name);
        return;
    }
    const hsize_t dims[2] = {Dim(m.cols()), Dim(m.rows())};
    H5::DataSpace space(2, dims);
    H5::Attribute attr = group->createAttribute(name, LittleEndian(H5::PredType::NATIVE_FLOAT, true), space);
    attr.write(H5::PredType::NATIVE_FLOAT, m.data());
}

H5::Group CreateGroup(H5::H5File& file, const std::string& path)
{
    try
    {
        return file.openGroup(path);
    }
    catch (const H5::Exception&)
    {
        return file.createGroup(path, 0);
    }
}

// --- Reading ---

namespace
{
// Chunked data may be compressed: it is allowed to expand this many times over its stored size.
constexpr std::uint64_t kMaxExpansion = 1024;
// Smallest stored size of one variable-length string: a 4-byte length and a global-heap reference
// of at least 8 bytes.
constexpr std::uint64_t kMinVariableStringBytes = 12;
// Limits of a string dataset read whole (a configuration text).
constexpr std::uint64_t kMaxStringElements = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxStringBytes = std::uint64_t{64} << 20;

// Memory the library may take for variable-length strings read from a file.
struct SStringBudget
{
    std::uint64_t left;
    bool bExceeded = false;
};

void* BudgetAlloc(std::size_t size, void* info)
{
    auto* budget = static_cast<SStringBudget*>(info);
    if (size > budget->left)
    {
        budget->bExceeded = true;
        return nullptr;
    }
    budget->left -= size;
    return std::malloc(size);
}

void BudgetFree(void* p, void* /*info*/)
{
    std::free(p);
}

bool CheckedProduct(std::uint64_t a, std::uint64_t b, std::uint64_t& product)
{
    return !__builtin_mul_overflow(a, b, &product);
}

std::uint64_t LittleEndianValue(const unsigned char* p, std::size_t bytes)
{
    std::uint64_t v = 0;
    for (std::size_t k = std::min<std::size_t>(bytes, 8); k-- > 0;)
        v = v << 8 | p[k];
    return v;
}

// Whether the global heap collection at addr holds the object of that index with exactly length
// bytes. The collection is read as the file format lays it out ("GCOL", version 1, three reserved
// bytes, its size; then objects of a 2-byte index, 2-byte reference count, 4 reserved bytes, a size
// and the data padded to 8 bytes; index 0 starts the free space). A damaged collection can keep the
// library busy for minutes, so it is checked here, within the bounds of the file, first.
bool HeapObjectFits(std::ifstream& in, std::uint64_t userBlock, std::uint64_t addr, std::uint64_t index,
                    std::uint64_t length, std::size_t sizeSize)
{
    in.clear();
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<std::uint64_t>(in.tellg());
    const std::uint64_t headerSize = 8 + sizeSize;
    if (sizeSize == 0 || sizeSize > 8 || addr > fileSize || userBlock > fileSize - addr ||
        headerSize > fileSize - addr - userBlock)
        return false;
    std::vector<unsigned char> header(headerSize);
    in.seekg(static_cast<std::streamoff>(userBlock + addr));
    if (!in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(headerSize)) ||
        std::string_view(reinterpret_cast<const char*>(header.data()), 4) != "GCOL" || header[4] != 1)
        return false;
    const std::uint64_t size = LittleEndianValue(header.data() + 8, sizeSize);
    if (size < headerSize || size > fileSize - addr - userBlock)
        return false;
    std::vector<unsigned char> heap(size);
    in.seekg(static_cast<std::streamoff>(userBlock + addr));
    if (!in.read(reinterpret_cast<char*>(heap.data()), static_cast<std::streamsize>(size)))
        return false;
    // The whole collection is walked as the library walks it: a step that does not move on (free
    // space of size 0) would never end there.
    const std::uint64_t objectHeader = 8 + sizeSize;
    bool bFound = false;
    for (std::uint64_t pos = headerSize; pos + objectHeader <= size;)
    {
        const std::uint64_t id = LittleEndianValue(heap.data() + pos, 2);
        const std::uint64_t objectSize = LittleEndianValue(heap.data() + pos + 8, sizeSize);
        if (objectSize > size)
            return false;
        const std::uint64_t step = id == 0 ? objectSize : objectHeader + (objectSize + 7) / 8 * 8;
        if (step == 0)
            return false;
        if (id == index)
        {
            if (bFound || objectSize != length || objectSize > size - pos - objectHeader)
                return false;
            bFound = true;
        }
        pos += step;
    }
    return bFound;
}

// The library takes the length of each variable-length string from the dataset's raw data and
// allocates a buffer of that length before it looks at the string itself, so a damaged length asks
// for up to 4 GiB. The raw data is therefore read first, straight from the file, and the lengths
// summed: each element is a 4-byte little-endian length followed by a global-heap reference
// (an address and a 4-byte index). Only contiguous storage can be read this way; other layouts of
// variable-length strings are refused.
bool VariableLengthsFit(const H5::DataSet& ds, std::uint64_t n, std::uint64_t maxBytes, std::string& problem)
{
    const H5::DSetCreatPropList plist = ds.getCreatePlist();
    const haddr_t offset = H5Dget_offset(ds.getId());
    if (H5Pget_layout(plist.getId()) != H5D_CONTIGUOUS || offset == HADDR_UNDEF)
    {
        problem = "variable-length strings that are not stored contiguously";
        return false;
    }
    const hid_t fileId = H5Iget_file_id(ds.getId());
    if (fileId < 0)
    {
        problem = "no file";
        return false;
    }
    std::size_t addrSize = 0;
    std::size_t sizeSize = 0;
    hsize_t userBlock = 0;
    unsigned intent = 0;
    std::string name;
    // A file open for writing in this process may hold the strings in the library's cache only.
    if (H5Fget_intent(fileId, &intent) >= 0 && (intent & H5F_ACC_RDWR) != 0)
        H5Fflush(fileId, H5F_SCOPE_LOCAL);
    const hid_t fcpl = H5Fget_create_plist(fileId);
    const bool bSizes =
        fcpl >= 0 && H5Pget_sizes(fcpl, &addrSize, &sizeSize) >= 0 && H5Pget_userblock(fcpl, &userBlock) >= 0;
    if (fcpl >= 0)
        H5Pclose(fcpl);
    if (const ssize_t len = H5Fget_name(fileId, nullptr, 0); len > 0)
    {
        name.resize(static_cast<std::size_t>(len) + 1);
        H5Fget_name(fileId, name.data(), name.size());
        name.resize(static_cast<std::size_t>(len));
    }
    H5Fclose(fileId);
    const std::uint64_t elementSize = 4 + addrSize + 4;
    std::uint64_t bytes = 0;
    if (!bSizes || addrSize == 0 || addrSize > 16 || !CheckedProduct(n, elementSize, bytes))
    {
        problem = "unreadable variable-length strings";
        return false;
    }
    std::ifstream in(std::filesystem::path(name), std::ios::binary);
    std::vector<unsigned char> raw(static_cast<std::size_t>(bytes));
    in.seekg(static_cast<std::streamoff>(userBlock + offset));
    if (!in || !in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(bytes)))
    {
        problem = "variable-length strings beyond the end of the file";
        return false;
    }
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < n; ++i)
    {
        const unsigned char* p = raw.data() + i * elementSize;
        const std::uint64_t length = LittleEndianValue(p, 4);
        total += length;
        if (total > maxBytes)
        {
            problem = fmt::format("{} bytes of text, more than the {} read", total, maxBytes);
            return false;
        }
        if (length > 0 && !HeapObjectFits(in, userBlock, LittleEndianValue(p + 4, addrSize),
                                          LittleEndianValue(p + 4 + addrSize, 4), length, sizeSize))
        {
            problem = "a damaged variable-length string";
            return false;
        }
    }
    return true;
}
} // namespace

bool DatasetCanHold(const H5::DataSet& ds, std::uint64_t bytes)
{
    if (bytes == 0)
        return true;
    const H5::DSetCreatPropList plist = ds.getCreatePlist();
    const hid_t dcpl = plist.getId();
    // Data kept in other files (external or virtual storage) is never followed.
    if (H5Pget_external_count(dcpl) != 0)
        return false;
    const H5D_layout_t layout = H5Pget_layout(dcpl);
    if (layout != H5D_COMPACT && layout != H5D_CONTIGUOUS && layout != H5D_CHUNKED)
        return false;
    const hid_t fileId = H5Iget_file_id(ds.getId());
    if (fileId < 0)
        return false;
    hsize_t fileSize = 0;
    const herr_t status = H5Fget_filesize(fileId, &fileSize);
    H5Fclose(fileId);
    if (status < 0)
        return false;
    const std::uint64_t stored = std::min<std::uint64_t>(ds.getStorageSize(), fileSize);
    if (layout == H5D_CHUNKED)
        return (bytes - 1) / kMaxExpansion < stored;
    return bytes <= stored;
}

bool ReadStringDataset(const H5::DataSet& ds, std::uint64_t maxElements, std::uint64_t maxBytes,
                       std::string& text, std::string& problem)
{
    if (ds.getTypeClass() != H5T_STRING)
    {
        problem = "not a string";
        return false;
    }
    const H5::StrType st = ds.getStrType();
    const H5::DataSpace space = ds.getSpace();
    const hssize_t npoints = space.getSimpleExtentNpoints();
    if (npoints < 0 || static_cast<std::uint64_t>(npoints) > maxElements)
    {
        problem = fmt::format("{} strings where at most {} are read", npoints, maxElements);
        return false;
    }
    const auto n = static_cast<std::uint64_t>(npoints);
    std::string out;
    if (n == 0)
    {
        text.clear();
        return true;
    }
    if (st.isVariableStr())
    {
        std::uint64_t stored = 0;
        if (!CheckedProduct(n, kMinVariableStringBytes, stored) || !DatasetCanHold(ds, stored))
        {
            problem = fmt::format("{} strings declared, more than the file holds", n);
            return false;
        }
        if (!VariableLengthsFit(ds, n, maxBytes, problem))
            return false;
        // The library allocates each string at the length the file gives; the allocator it is
        // handed refuses to go beyond the budget, which fails the read instead.
        SStringBudget budget{maxBytes + n};
        H5::DSetMemXferPropList xfer;
        H5Pset_vlen_mem_manager(xfer.getId(), BudgetAlloc, &budget, BudgetFree, nullptr);
        // One pointer per element, sized from the dataspace; a string never written reads as null.
        std::vector<char*> ptrs(static_cast<std::size_t>(n), nullptr);
        try
        {
            ds.read(ptrs.data(), st, space, space, xfer);
        }
        catch (const H5::Exception&)
        {
            H5::DataSet::vlenReclaim(ptrs.data(), st, space, xfer);
            if (budget.bExceeded)
            {
                problem = fmt::format("more than {} bytes of text", maxBytes);
                return false;
            }
            throw;
        }
        for (char* p : ptrs)
        {
            if (p)
                out += p;
        }
        H5::DataSet::vlenReclaim(ptrs.data(), st, space, xfer);
    }
    else
    {
        const std::uint64_t size = st.getSize();
        std::uint64_t total = 0;
        if (!CheckedProduct(n, size, total) || total > maxBytes)
        {
            problem = fmt::format("{} strings of {} bytes, more than the {} bytes read", n, size, maxBytes);
            return false;
        }
        if (!DatasetCanHold(ds, total))
        {
            problem = fmt::format("{} strings of {} bytes declared, more than the file holds", n, size);
            return false;
        }
        std::vector<char> buf(static_cast<std::size_t>(total), '\0');
        ds.read(buf.data(), st, space, space);
        for (std::uint64_t i = 0; i < n; ++i)
        {
            const char* el = buf.data() + i * size;
            std::size_t len = 0;
            while (len < size && el[len] != '\0')
                ++len;
            out.append(el, len);
        }
    }
    text = std::move(out);
    return true;
}

template <>
std::string ReadEntryHdf5<std::string>(H5::H5File& file, const std::string& name, bool bThrow, bool bLog)
{
    std::string problem;
    try
    {
        H5::DataSet ds = file.openDataSet(name);
        if (ds.getTypeClass() != H5T_STRING)
        {
            LogErrorFmt("{} entry in {} is the wrong type", name, file.getFileName());
            if (bThrow)
                throw std::runtime_error(name + " entry in " + file.getFileName() + " is the wrong type");
            return "";
        }
        std::string text;
        if (ReadStringDataset(ds, kMaxStringElements, kMaxStringBytes, text, problem))
            return text;
    }
    catch (const H5::Exception& e)
    {
        problem = e.getDetailMsg();
    }
    if (bLog)
        LogErrorFmt("Reading {} from {} failed with: {}", name, file.getFileName(), problem);
    if (bThrow)
        throw std::runtime_error("Reading " + name + " from " + file.getFileName() +
                                 " failed with: " + problem);
    return "";
}

} // namespace talv
