#include "output/Hdf5Writer.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/SystemReason.h"
#include "core/os/AddressReserve.h"

#include <H5Cpp.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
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
    WriteDataset(file, path, LittleEndian(NativeOf<T>::Type(), NativeOf<T>::bFloat), space, data,
                 NativeOf<T>::Type());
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
    WriteDataset(file, path, type, space, data, type);
}

template <typename T> void WriteScalarAttribute(H5::Group* group, const std::string& name, T value)
{
    const os::AddressRoom room;
    H5::DataSpace space(H5S_SCALAR);
    H5::Attribute attr = group->createAttribute(name, NativeOf<T>::Type(), space);
    attr.write(NativeOf<T>::Type(), &value);
}

template <>
void WriteScalarAttribute<unsigned short>(H5::Group* group, const std::string& name, unsigned short value)
{
    const os::AddressRoom room;
    H5::DataSpace space(H5S_SCALAR);
    H5::Attribute attr = group->createAttribute(name, H5::PredType::NATIVE_USHORT, space);
    attr.write(H5::PredType::NATIVE_USHORT, &value);
}

hsize_t Dim(Eigen::Index n)
{
    return static_cast<hsize_t>(n);
}

} // namespace

void WriteDataset(H5::H5File& file, const std::string& path, const H5::DataType& fileType,
                  const H5::DataSpace& space, const void* data, const H5::DataType& memType)
{
    const os::AddressRoom room;
    H5::DataSet ds = file.createDataSet(path, fileType, space);
    if (data != nullptr)
        ds.write(data, memType);
    ds.close();
}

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
    const char* p = text.c_str();
    WriteDataset(file, path, st, space, &p, st);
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
    const os::AddressRoom room;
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
    const os::AddressRoom room;
    const hsize_t dims[2] = {Dim(m.cols()), Dim(m.rows())};
    H5::DataSpace space(2, dims);
    H5::Attribute attr = group->createAttribute(name, LittleEndian(H5::PredType::NATIVE_FLOAT, true), space);
    attr.write(H5::PredType::NATIVE_FLOAT, m.data());
}

H5::Group CreateGroup(H5::H5File& file, const std::string& path)
{
    const os::AddressRoom room;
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
std::optional<std::vector<unsigned char>> ReadHeapCollection(ReadStream& in, std::uint64_t fileSize,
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
    ReadStream in(std::filesystem::path(name), std::ios::binary);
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

namespace
{
// Nesting of datatypes (compound members, array and variable-length bases) that is followed.
constexpr int kMaxTypeDepth = 16;

// Whether the datatype encoded at p (avail bytes of its message) is well formed, with every
// nested size and member count inside the message; used receives its encoded length. The library
// copies nested types from what these counts and sizes say without checking them against the
// message, so a damaged datatype makes it read past its buffer.
bool CheckDatatype(const unsigned char* p, std::uint64_t avail, std::uint64_t& used, int depth)
{
    if (depth > kMaxTypeDepth || avail < 8)
        return false;
    const unsigned typeClass = p[0] & 0x0f;
    const unsigned version = p[0] >> 4;
    const std::uint64_t bits = LittleEndianValue(p + 1, 3);
    const std::uint64_t size = LittleEndianValue(p + 4, 4);
    if (version < 1 || version > 3 || size == 0)
        return false;
    std::uint64_t pos = 8;
    auto need = [&](std::uint64_t n) { return n <= avail - pos; };
    // A NUL-terminated member name, padded to 8 bytes before version 3.
    auto skipName = [&](bool bMayBeEmpty)
    {
        const auto* name = p + pos;
        const auto* end = static_cast<const unsigned char*>(std::memchr(name, 0, avail - pos));
        if (end == nullptr || (end == name && !bMayBeEmpty))
            return false;
        std::uint64_t nameBytes = static_cast<std::uint64_t>(end - name) + 1;
        if (version < 3)
            nameBytes = (nameBytes + 7) / 8 * 8;
        if (!need(nameBytes))
            return false;
        pos += nameBytes;
        return true;
    };
    switch (typeClass)
    {
    case 0: // fixed-point: bit offset and precision within the size
    case 4: // bit field
    {
        if (!need(4))
            return false;
        const std::uint64_t offset = LittleEndianValue(p + pos, 2);
        const std::uint64_t precision = LittleEndianValue(p + pos + 2, 2);
        if (size > 64 || precision == 0 || offset + precision > 8 * size)
            return false;
        pos += 4;
        break;
    }
    case 1: // floating point
    {
        if (!need(12))
            return false;
        const std::uint64_t offset = LittleEndianValue(p + pos, 2);
        const std::uint64_t precision = LittleEndianValue(p + pos + 2, 2);
        const std::uint64_t expPos = p[pos + 4];
        const std::uint64_t expSize = p[pos + 5];
        const std::uint64_t manPos = p[pos + 6];
        const std::uint64_t manSize = p[pos + 7];
        if (size > 64 || precision == 0 || offset + precision > 8 * size || expSize == 0 || manSize == 0 ||
            expPos + expSize > precision || manPos + manSize > precision)
            return false;
        pos += 12;
        break;
    }
    case 2: // time
        if (!need(2) || size > 64)
            return false;
        pos += 2;
        break;
    case 3: // string
        break;
    case 5: // opaque: a tag of a length given in the bit field
    {
        const std::uint64_t tag = bits & 0xff;
        if (!need(tag))
            return false;
        pos += tag;
        break;
    }
    case 6: // compound
    {
        const std::uint64_t members = bits & 0xffff;
        if (members == 0)
            return false;
        const std::uint64_t offsetBytes = version < 3         ? 4
                                          : size < (1u << 8)  ? 1
                                          : size < (1u << 16) ? 2
                                          : size < (1u << 24) ? 3
                                                              : 4;
        for (std::uint64_t m = 0; m < members; ++m)
        {
            if (!skipName(false) || !need(offsetBytes))
                return false;
            const std::uint64_t offset = LittleEndianValue(p + pos, offsetBytes);
            pos += offsetBytes;
            std::uint64_t count = 1;
            if (version == 1)
            {
                if (!need(28) || p[pos] > 4)
                    return false;
                for (unsigned d = 0; d < p[pos]; ++d)
                {
                    const std::uint64_t dim = LittleEndianValue(p + pos + 12 + 4 * d, 4);
                    if (dim == 0 || !CheckedProduct(count, dim, count))
                        return false;
                }
                pos += 28;
            }
            std::uint64_t memberUsed = 0;
            if (!CheckDatatype(p + pos, avail - pos, memberUsed, depth + 1))
                return false;
            const std::uint64_t memberSize = LittleEndianValue(p + pos + 4, 4);
            std::uint64_t memberBytes = 0;
            if (!CheckedProduct(memberSize, count, memberBytes) || offset > size ||
                memberBytes > size - offset)
                return false;
            pos += memberUsed;
        }
        break;
    }
    case 7: // reference
        break;
    case 8: // enumeration: a base type, the names, then one value of the base size for each
    {
        const std::uint64_t members = bits & 0xffff;
        std::uint64_t baseUsed = 0;
        if (members == 0 || !CheckDatatype(p + pos, avail - pos, baseUsed, depth + 1))
            return false;
        const std::uint64_t baseSize = LittleEndianValue(p + pos + 4, 4);
        if ((p[pos] & 0x0f) != 0 || baseSize != size)
            return false;
        pos += baseUsed;
        for (std::uint64_t m = 0; m < members; ++m)
        {
            if (!skipName(true))
                return false;
        }
        std::uint64_t values = 0;
        if (!CheckedProduct(members, baseSize, values) || !need(values))
            return false;
        pos += values;
        break;
    }
    case 9: // variable length: a base type
    {
        std::uint64_t baseUsed = 0;
        if ((bits & 0x0f) > 1 || !CheckDatatype(p + pos, avail - pos, baseUsed, depth + 1))
            return false;
        pos += baseUsed;
        break;
    }
    case 10: // array: dimensions, then the base type, whose size times their product is the size
    {
        if (version < 2 || !need(1))
            return false;
        const unsigned rank = p[pos];
        const std::uint64_t header = version == 2 ? 4 + 8 * std::uint64_t{rank} : 1 + 4 * std::uint64_t{rank};
        if (rank == 0 || rank > 32 || !need(header))
            return false;
        std::uint64_t count = 1;
        for (unsigned d = 0; d < rank; ++d)
        {
            const std::uint64_t dim = LittleEndianValue(p + pos + (version == 2 ? 4 : 1) + 4 * d, 4);
            if (dim == 0 || !CheckedProduct(count, dim, count))
                return false;
        }
        pos += header;
        std::uint64_t baseUsed = 0;
        if (!CheckDatatype(p + pos, avail - pos, baseUsed, depth + 1))
            return false;
        std::uint64_t bytes = 0;
        if (!CheckedProduct(count, LittleEndianValue(p + pos + 4, 4), bytes) || bytes != size)
            return false;
        pos += baseUsed;
        break;
    }
    default:
        return false;
    }
    used = pos;
    return true;
}

// Whether a data layout message (length bytes at p) of chunked storage has chunk dimensions that
// are all nonzero and inside the message: the library divides by them when it opens the dataset.
bool CheckLayout(const unsigned char* p, std::uint64_t length, std::size_t addrSize)
{
    if (length < 2)
        return false;
    const unsigned version = p[0];
    auto dimsNonzero = [&](std::uint64_t at, std::uint64_t count, std::uint64_t bytes)
    {
        if (count == 0 || bytes == 0 || bytes > 8 || at > length || count * bytes > length - at)
            return false;
        for (std::uint64_t d = 0; d < count; ++d)
        {
            if (LittleEndianValue(p + at + d * bytes, bytes) == 0)
                return false;
        }
        return true;
    };
    if (version == 1 || version == 2)
        return length < 3 || p[2] != 2 || dimsNonzero(8 + addrSize, p[1], 4);
    if (version == 3)
        return p[1] != 2 || (length >= 3 && dimsNonzero(3 + addrSize, p[2], 4));
    if (version == 4)
        return p[1] != 2 || (length >= 5 && dimsNonzero(5, p[3], p[4]));
    return false;
}

// Reads pieces of a file that may be damaged or hostile, each only when it lies inside the file.
class BoundedFile
{
public:
    explicit BoundedFile(const std::string& fileName)
        : m_in(OpenInputFile(fileName, std::ios::in | std::ios::binary))
    {
        m_in.seekg(0, std::ios::end);
        m_size = static_cast<std::uint64_t>(std::max<std::streamoff>(m_in.tellg(), 0));
    }
    bool IsOpen() const { return m_in.is_open(); }
    std::uint64_t Size() const { return m_size; }
    bool Read(std::uint64_t at, std::uint64_t count, unsigned char* out)
    {
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(at));
        return at <= m_size && count <= m_size - at &&
               m_in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
    }
    std::optional<std::vector<unsigned char>> Read(std::uint64_t at, std::uint64_t count)
    {
        if (at > m_size || count > m_size - at)
            return std::nullopt;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
        if (!Read(at, count, bytes.data()))
            return std::nullopt;
        return bytes;
    }

private:
    ReadStream m_in;
    std::uint64_t m_size = 0;
};

// The root group of a file with a version 0 or 1 superblock: its symbol table's B-tree and the
// data segment of its local heap of names, addresses relative to the base address.
struct SRootGroup
{
    std::size_t addrSize = 8;
    std::size_t sizeSize = 8;
    std::uint64_t base = 0;
    std::uint64_t btree = 0;
    std::uint64_t heapData = 0;
    std::uint64_t heapSize = 0;
};

// Objects of the root group by name, from the leaves of its B-tree (symbol table nodes); nodes
// that do not check out are skipped, so that a damaged table only hides names.
void CollectRootEntries(BoundedFile& f, const SRootGroup& g, std::map<std::string, std::uint64_t>& entries)
{
    const std::uint64_t addrUndef =
        g.addrSize == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * g.addrSize)) - 1;
    std::vector<std::pair<std::uint64_t, int>> todo{{g.btree, 0}};
    std::set<std::uint64_t> seen;
    const std::optional<std::vector<unsigned char>> names = f.Read(g.base + g.heapData, g.heapSize);
    while (!todo.empty() && seen.size() < 4096 && names)
    {
        const auto [addr, depth] = todo.back();
        todo.pop_back();
        if (addr == addrUndef || addr > f.Size() - std::min(f.Size(), g.base) || !seen.insert(addr).second ||
            depth > 32)
            continue;
        unsigned char head[8] = {};
        if (!f.Read(g.base + addr, 8, head))
            continue;
        const std::string_view sig(reinterpret_cast<const char*>(head), 4);
        if (sig == "TREE" && head[4] == 0)
        {
            const std::uint64_t used = LittleEndianValue(head + 6, 2);
            const std::uint64_t step = g.sizeSize + g.addrSize;
            const std::uint64_t start = 8 + 2 * g.addrSize;
            const auto node = f.Read(g.base + addr, start + used * step + g.sizeSize);
            if (!node)
                continue;
            for (std::uint64_t k = 0; k < used; ++k)
                todo.emplace_back(LittleEndianValue(node->data() + start + k * step + g.sizeSize, g.addrSize),
                                  depth + 1);
        }
        else if (sig == "SNOD" && head[4] == 1)
        {
            const std::uint64_t count = LittleEndianValue(head + 6, 2);
            const std::uint64_t entrySize = g.sizeSize + g.addrSize + 24;
            const auto node = f.Read(g.base + addr + 8, count * entrySize);
            if (!node)
                continue;
            for (std::uint64_t k = 0; k < count; ++k)
            {
                const unsigned char* e = node->data() + k * entrySize;
                const std::uint64_t nameAt = LittleEndianValue(e, g.sizeSize);
                if (nameAt >= names->size())
                    continue;
                const auto* start = reinterpret_cast<const char*>(names->data() + nameAt);
                const auto* end = static_cast<const char*>(std::memchr(start, 0, names->size() - nameAt));
                if (end != nullptr)
                    entries.emplace(std::string(start, end), LittleEndianValue(e + g.sizeSize, g.addrSize));
            }
        }
    }
}

// Checks a version 1 object header at addr: its blocks (the first and those named by continuation
// messages) lie in the file, each message lies in its block, every datatype message is well
// formed and chunks have no dimension of 0. Headers of version 2 are left to the library. If
// symbolTable is given, it receives the B-tree and local heap addresses of a symbol table message.
bool CheckObjectHeader(BoundedFile& f, const SRootGroup& g, std::uint64_t addr, std::string& problem,
                       std::optional<std::pair<std::uint64_t, std::uint64_t>>* symbolTable = nullptr)
{
    unsigned char prefix[16] = {};
    if (addr > f.Size() - std::min(f.Size(), g.base) || !f.Read(g.base + addr, 16, prefix))
    {
        problem = "an object header beyond the end of the file";
        return false;
    }
    if (std::string_view(reinterpret_cast<const char*>(prefix), 4) == "OHDR")
        return true;
    if (prefix[0] != 1)
    {
        problem = "a damaged object header";
        return false;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks{
        {addr + 16, LittleEndianValue(prefix + 8, 4)}};
    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
        const auto block = f.Read(g.base + blocks[b].first, blocks[b].second);
        if (!block || blocks.size() > 1024)
        {
            problem = "an object header beyond the end of the file";
            return false;
        }
        const std::uint64_t size = block->size();
        for (std::uint64_t pos = 0; pos + 8 <= size;)
        {
            const unsigned char* m = block->data() + pos;
            const std::uint64_t type = LittleEndianValue(m, 2);
            const std::uint64_t length = LittleEndianValue(m + 2, 2);
            const unsigned flags = m[4];
            if (length > size - pos - 8)
            {
                problem = "a damaged object header message";
                return false;
            }
            std::uint64_t used = 0;
            if (type == 3 && ((flags & 0x02) != 0 || !CheckDatatype(m + 8, length, used, 0)))
            {
                problem = "a damaged datatype";
                return false;
            }
            if (type == 8 && !CheckLayout(m + 8, length, g.addrSize))
            {
                problem = "a damaged data layout";
                return false;
            }
            if (type == 0x10)
            {
                if (length < g.addrSize + g.sizeSize)
                {
                    problem = "a damaged object header message";
                    return false;
                }
                blocks.emplace_back(LittleEndianValue(m + 8, g.addrSize),
                                    LittleEndianValue(m + 8 + g.addrSize, g.sizeSize));
            }
            if (type == 0x11 && symbolTable != nullptr)
            {
                if (length < 2 * g.addrSize)
                {
                    problem = "a damaged object header message";
                    return false;
                }
                *symbolTable = std::make_pair(LittleEndianValue(m + 8, g.addrSize),
                                              LittleEndianValue(m + 8 + g.addrSize, g.addrSize));
            }
            pos += 8 + length;
        }
    }
    return true;
}
} // namespace

SHdf5Extent Hdf5Extent(std::istream& in)
{
    SHdf5Extent extent;
    in.clear();
    in.seekg(0, std::ios::end);
    extent.m_Size = static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
    static constexpr std::array<unsigned char, 8> kSignature = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    std::array<unsigned char, 64> sb{};
    std::uint64_t at = 0;
    std::uint64_t held = 0;
    for (; at < extent.m_Size && extent.m_Size - at >= kSignature.size(); at = at == 0 ? 512 : at * 2)
    {
        held = std::min<std::uint64_t>(sb.size(), extent.m_Size - at);
        sb.fill(0);
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        if (in.read(reinterpret_cast<char*>(sb.data()), static_cast<std::streamsize>(held)) &&
            std::equal(kSignature.begin(), kSignature.end(), sb.begin()))
        {
            extent.m_bSignature = true;
            break;
        }
    }
    if (!extent.m_bSignature)
        return extent;
    // Versions 0 and 1 give the size of an address at byte 13 and the end of file as the third address
    // from byte 24 (28 in version 1); versions 2 and 3 at byte 9 and from byte 12.
    const unsigned version = sb[8];
    const std::size_t sizeAt = version <= 1 ? 13 : 9;
    if (held <= sizeAt)
        return extent; // cut within the superblock
    const std::size_t addrSize = sb[sizeAt];
    if (version > 3 || (addrSize != 2 && addrSize != 4 && addrSize != 8))
    {
        extent.m_bSuperblockWhole = true;
        return extent;
    }
    const std::size_t eofAt = (version == 0 ? 24 : version == 1 ? 28 : 12) + 2 * addrSize;
    if (held < eofAt + addrSize)
        return extent;
    extent.m_bSuperblockWhole = true;
    // The library compares this end with the size of the whole file, user block included.
    extent.m_Declared = LittleEndianValue(sb.data() + eofAt, addrSize);
    return extent;
}

bool CheckHdf5RootGroup(const std::string& fileName, std::string& problem,
                        const std::vector<std::string>& datasets)
{
    BoundedFile f(fileName);
    if (!f.IsOpen())
    {
        problem = RefusedOpenText("cannot be opened", fileName, false);
        return false;
    }
    const std::uint64_t fileSize = f.Size();
    // The superblock starts at 0, 512, 1024, 2048 ... (after a user block of that size).
    static constexpr unsigned char kSignature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    unsigned char sb[128] = {};
    std::uint64_t at = 0;
    for (; at < fileSize; at = at == 0 ? 512 : at * 2)
    {
        if (f.Read(at, 9, sb) && std::equal(kSignature, kSignature + 8, sb))
            break;
    }
    if (at >= fileSize)
        return true; // not HDF5 at all: the library says so itself
    // Versions 0 and 1 keep the root group as a symbol table with a local heap of names.
    if (!f.Read(at, std::min<std::uint64_t>(sizeof(sb), fileSize - at), sb) || sb[8] > 1)
        return true;
    SRootGroup g;
    g.addrSize = sb[13];
    g.sizeSize = sb[14];
    if ((g.addrSize != 2 && g.addrSize != 4 && g.addrSize != 8) ||
        (g.sizeSize != 2 && g.sizeSize != 4 && g.sizeSize != 8))
    {
        problem = "a damaged superblock";
        return false;
    }
    const std::size_t addrSize = g.addrSize;
    const std::size_t sizeSize = g.sizeSize;
    const std::size_t fields = 24 + (sb[8] == 1 ? 4 : 0); // base address onwards
    const std::size_t entry = fields + 4 * addrSize;      // root group symbol table entry
    if (entry + 2 * addrSize + 8 + 2 * addrSize > sizeof(sb))
        return true;
    g.base = LittleEndianValue(sb + fields, addrSize);
    // Names are looked up through the B-tree and local heap named in the root object header; the
    // superblock may keep a copy of both, which must then name the same ones.
    const std::uint64_t rootHeader = LittleEndianValue(sb + entry + addrSize, addrSize);
    std::optional<std::pair<std::uint64_t, std::uint64_t>> symbolTable;
    if (std::string why; !CheckObjectHeader(f, g, rootHeader, why, &symbolTable))
    {
        problem = "a damaged root group";
        return false;
    }
    if (LittleEndianValue(sb + entry + 2 * addrSize, 4) == 1)
    {
        const std::pair<std::uint64_t, std::uint64_t> cached{
            LittleEndianValue(sb + entry + 2 * addrSize + 8, addrSize),
            LittleEndianValue(sb + entry + 2 * addrSize + 8 + addrSize, addrSize)};
        if (symbolTable && *symbolTable != cached)
        {
            problem = "a damaged root group";
            return false;
        }
        symbolTable = cached;
    }
    if (!symbolTable)
        return true; // not a symbol table group: left to the library
    g.btree = symbolTable->first;
    const std::uint64_t heapAddr = symbolTable->second;
    unsigned char heap[8 + 3 * 8] = {};
    const std::size_t heapHeader = 8 + 2 * sizeSize + addrSize;
    if (g.base > fileSize || heapAddr > fileSize - g.base || !f.Read(g.base + heapAddr, heapHeader, heap) ||
        std::string_view(reinterpret_cast<const char*>(heap), 4) != "HEAP" || heap[4] != 0)
    {
        problem = "a damaged root group";
        return false;
    }
    // The library allocates the data segment at the size given before reading it.
    g.heapSize = LittleEndianValue(heap + 8, sizeSize);
    g.heapData = LittleEndianValue(heap + 8 + 2 * sizeSize, addrSize);
    if (g.heapSize > fileSize || g.heapData > fileSize - g.base ||
        g.heapSize > fileSize - g.base - g.heapData)
    {
        problem = "a damaged root group";
        return false;
    }
    if (datasets.empty())
        return true;
    // The datasets that will be opened are found through the root group's symbol table and their
    // object headers checked; a name not found is left to the library, which reports it missing.
    std::map<std::string, std::uint64_t> entries;
    CollectRootEntries(f, g, entries);
    for (const std::string& name : datasets)
    {
        const std::string key = name.starts_with('/') ? name.substr(1) : name;
        const auto found = entries.find(key);
        if (found == entries.end())
            continue;
        if (std::string why; !CheckObjectHeader(f, g, found->second, why))
        {
            problem = fmt::format("/{}: {}", key, why);
            return false;
        }
    }
    return true;
}

template <>
std::string ReadEntryHdf5<std::string>(H5::H5File& file, const std::string& name, bool bThrow, bool bLog)
{
    std::string problem;
    TakeHdf5Reason();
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
        // An allocation refused inside the library is the run's shortage, not a failed read.
        ThrowWhenHdf5Memory();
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
