#include "output/Hdf5Writer.h"

#include "core/Logger.h"

#include <H5Cpp.h>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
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

// A global heap collection, read whole from the file within its bounds ("GCOL", version 1, three
// reserved bytes and the collection's size, which covers the header); empty when it is not one.
std::optional<std::vector<unsigned char>> ReadHeapCollection(std::ifstream& in, std::uint64_t fileSize,
                                                             std::uint64_t start, std::size_t sizeSize)
{
    const std::uint64_t headerSize = 8 + sizeSize;
    if (start > fileSize || headerSize > fileSize - start)
        return std::nullopt;
    std::vector<unsigned char> header(headerSize);
    in.clear();
    in.seekg(static_cast<std::streamoff>(start));
    if (!in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(headerSize)) ||
        std::string_view(reinterpret_cast<const char*>(header.data()), 4) != "GCOL" || header[4] != 1)
        return std::nullopt;
    const std::uint64_t size = LittleEndianValue(header.data() + 8, sizeSize);
    if (size < headerSize || size > fileSize - start)
        return std::nullopt;
    std::vector<unsigned char> heap(size);
    in.seekg(static_cast<std::streamoff>(start));
    if (!in.read(reinterpret_cast<char*>(heap.data()), static_cast<std::streamsize>(size)))
        return std::nullopt;
    return heap;
}

// The data of the object of that index in a collection. Objects are a 2-byte index, a 2-byte
// reference count, 4 reserved bytes, a size and the data padded to 8 bytes; index 0 is free space
// whose size covers its header. The whole collection is walked, as the library walks it, so that a
// step that would not move on (free space of size 0 keeps the library busy for ever) refuses it.
std::optional<std::string_view> HeapObject(const std::vector<unsigned char>& heap, std::uint64_t index,
                                           std::size_t sizeSize)
{
    const std::uint64_t size = heap.size();
    const std::uint64_t objectHeader = 8 + sizeSize;
    std::optional<std::string_view> found;
    for (std::uint64_t pos = 8 + sizeSize; pos + objectHeader <= size;)
    {
        const std::uint64_t id = LittleEndianValue(heap.data() + pos, 2);
        const std::uint64_t objectSize = LittleEndianValue(heap.data() + pos + 8, sizeSize);
        if (objectSize > size)
            return std::nullopt;
        const std::uint64_t step = id == 0 ? objectSize : objectHeader + (objectSize + 7) / 8 * 8;
        if (step == 0)
            return std::nullopt;
        if (id == index && id != 0)
        {
            if (found || objectSize > size - pos - objectHeader)
                return std::nullopt;
            found = std::string_view(reinterpret_cast<const char*>(heap.data() + pos + objectHeader),
                                     static_cast<std::size_t>(objectSize));
        }
        pos += step;
    }
    return found;
}

// Variable-length strings are read here from the file itself, not through the library: for each
// the library takes a length from the dataset and allocates and converts at that length (and a
// size of the damaged type) before it looks at the string, which a damaged file turns into
// allocations of many GiB or walks that never end. Each stored element is a 4-byte little-endian
// length and a global-heap reference (an address and a 4-byte index); the string is that heap
// object, which must have exactly that length. Only contiguous storage is read; strings are taken
// up to their first NUL, as the library hands them out.
bool ReadVariableStrings(const H5::DataSet& ds, std::uint64_t n, std::uint64_t maxBytes, std::string& text,
                         std::string& problem)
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
    if (!bSizes || addrSize == 0 || addrSize > 8 || sizeSize == 0 || sizeSize > 8 ||
        !CheckedProduct(n, elementSize, bytes))
    {
        problem = "unreadable variable-length strings";
        return false;
    }
    std::ifstream in(std::filesystem::path(name), std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
    std::vector<unsigned char> raw(static_cast<std::size_t>(bytes));
    in.seekg(static_cast<std::streamoff>(userBlock + offset));
    if (!in || !in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(bytes)))
    {
        problem = "variable-length strings beyond the end of the file";
        return false;
    }
    std::uint64_t total = 0;
    std::map<std::uint64_t, std::vector<unsigned char>> heaps;
    std::uint64_t heapBytes = 0;
    std::string out;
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
        if (length == 0)
            continue;
        const std::uint64_t addr = LittleEndianValue(p + 4, addrSize);
        auto heap = heaps.find(addr);
        if (heap == heaps.end() && addr <= fileSize && userBlock <= fileSize - addr)
        {
            std::optional<std::vector<unsigned char>> read =
                ReadHeapCollection(in, fileSize, userBlock + addr, sizeSize);
            heapBytes += read ? read->size() : 0;
            if (read && heapBytes <= maxBytes + fileSize)
                heap = heaps.emplace(addr, std::move(*read)).first;
        }
        const std::optional<std::string_view> object =
            heap == heaps.end() ? std::nullopt
                                : HeapObject(heap->second, LittleEndianValue(p + 4 + addrSize, 4), sizeSize);
        if (!object || object->size() != length)
        {
            problem = "a damaged variable-length string";
            return false;
        }
        out.append(object->substr(0, object->find('\0')));
    }
    text = std::move(out);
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
        if (!ReadVariableStrings(ds, n, maxBytes, out, problem))
            return false;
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

bool CheckHdf5RootGroup(const std::string& fileName, std::string& problem)
{
    std::ifstream in(std::filesystem::path(fileName), std::ios::binary);
    if (!in)
    {
        problem = "cannot be opened";
        return false;
    }
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
    auto read = [&](std::uint64_t at, std::size_t count, unsigned char* out)
    {
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        return at <= fileSize && count <= fileSize - at && in.read(reinterpret_cast<char*>(out), count);
    };
    // The superblock starts at 0, 512, 1024, 2048 ... (after a user block of that size).
    static constexpr unsigned char kSignature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    unsigned char sb[128] = {};
    std::uint64_t at = 0;
    for (; at < fileSize; at = at == 0 ? 512 : at * 2)
    {
        if (read(at, 9, sb) && std::equal(kSignature, kSignature + 8, sb))
            break;
    }
    if (at >= fileSize)
        return true; // not HDF5 at all: the library says so itself
    // Versions 0 and 1 keep the root group as a symbol table with a local heap of names.
    if (!read(at, std::min<std::uint64_t>(sizeof(sb), fileSize - at), sb) || sb[8] > 1)
        return true;
    const std::size_t addrSize = sb[13];
    const std::size_t sizeSize = sb[14];
    if ((addrSize != 2 && addrSize != 4 && addrSize != 8) ||
        (sizeSize != 2 && sizeSize != 4 && sizeSize != 8))
    {
        problem = "a damaged superblock";
        return false;
    }
    const std::size_t fields = 24 + (sb[8] == 1 ? 4 : 0); // base address onwards
    const std::size_t entry = fields + 4 * addrSize;      // root group symbol table entry
    if (entry + 2 * addrSize + 8 + 2 * addrSize > sizeof(sb))
        return true;
    const std::uint64_t base = LittleEndianValue(sb + fields, addrSize);
    const std::uint64_t cacheType = LittleEndianValue(sb + entry + 2 * addrSize, 4);
    if (cacheType != 1)
        return true;
    const std::uint64_t heapAddr = LittleEndianValue(sb + entry + 2 * addrSize + 8 + addrSize, addrSize);
    unsigned char heap[8 + 3 * 8] = {};
    const std::size_t heapHeader = 8 + 2 * sizeSize + addrSize;
    if (base > fileSize || heapAddr > fileSize - base || !read(base + heapAddr, heapHeader, heap) ||
        std::string_view(reinterpret_cast<const char*>(heap), 4) != "HEAP" || heap[4] != 0)
    {
        problem = "a damaged root group";
        return false;
    }
    // The library allocates the data segment at the size given before reading it.
    const std::uint64_t dataSize = LittleEndianValue(heap + 8, sizeSize);
    const std::uint64_t dataAddr = LittleEndianValue(heap + 8 + 2 * sizeSize, addrSize);
    if (dataSize > fileSize || dataAddr > fileSize - base || dataSize > fileSize - base - dataAddr)
    {
        problem = "a damaged root group";
        return false;
    }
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
