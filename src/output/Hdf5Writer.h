#pragma once

// HDF5 entry writers: every HDF5 file of the system puts its datasets, groups and attributes
// through these, so that datatypes, byte order, dimension order and complex member names are
// fixed in one place. HDF5 failures propagate as H5::Exception; empty values are skipped with
// a warning. Callers include H5Cpp.h themselves.

#include <Eigen/Core>
#include <H5Ipublic.h>

#include <complex>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace H5
{
class H5File;
class Group;
class DataSet;
class DataSpace;
class DataType;
class Exception;
} // namespace H5

namespace talv
{

/// Creates the dataset at `path` of `fileType` over `space`, writes `data` (laid out as `memType`) into it
/// unless it is null, and closes it. The close is where the library writes what it kept back, so a full
/// disc may fail it: the failure is raised as H5::Exception here, where the dataset's destructor would
/// print it on standard error.
void WriteDataset(H5::H5File& file, const std::string& path, const H5::DataType& fileType,
                  const H5::DataSpace& space, const void* data, const H5::DataType& memType);

// Single numbers: rank-1 datasets of one element, little-endian.
void WriteEntry(H5::H5File& file, std::string path, double value);
void WriteEntry(H5::H5File& file, std::string path, int value);
void WriteEntry(H5::H5File& file, std::string path, long value);

// Text: one variable-length, null-terminated ASCII-tagged string (stored up to the first NUL).
void WriteEntry(H5::H5File& file, std::string path, const std::string& text);

// Vectors: rank 1, dimensions {n}.
void WriteEntry(H5::H5File& file, std::string path, const std::vector<float>& values);
void WriteEntry(H5::H5File& file, std::string path, const std::vector<double>& values);
void WriteEntry(H5::H5File& file, std::string path, const std::vector<std::int64_t>& values);
void WriteEntry(H5::H5File& file, std::string path, const std::vector<std::complex<double>>& values);
void WriteEntry(H5::H5File& file, std::string path, const Eigen::VectorXf& values);
void WriteEntry(H5::H5File& file, std::string path, const Eigen::VectorXd& values);

// Matrices: rank 2, dimensions {columns, rows}, written from the column-major storage, so
// dataset element [c][r] holds M(r, c).
void WriteEntry(H5::H5File& file, std::string path, const Eigen::MatrixXf& m);
void WriteEntry(H5::H5File& file, std::string path, const Eigen::MatrixXd& m);
void WriteEntry(H5::H5File& file, std::string path, const Eigen::MatrixXcd& m);
// Single-precision complex members are "re"/"im" when bShortNames is true, else "real"/"imaginary".
void WriteEntry(H5::H5File& file, std::string path, const Eigen::MatrixXcf& m, bool bShortNames);

// One-row tables: rank 2, dimensions {1, n}.
void WriteEntryRow(H5::H5File& file, std::string path, const std::vector<float>& values);
void WriteEntryRow(H5::H5File& file, std::string path, const std::vector<double>& values);
void WriteEntryRow(H5::H5File& file, std::string path, const std::vector<std::uint32_t>& values);

// Attributes on a group: numbers are HDF5 scalars of the native type.
void WriteGroupAttribute(H5::Group* group, const std::string& name, const std::string& text);
void WriteGroupAttribute(H5::Group* group, const std::string& name, unsigned short value);
void WriteGroupAttribute(H5::Group* group, const std::string& name, unsigned int value);
void WriteGroupAttribute(H5::Group* group, const std::string& name, float value);
void WriteGroupAttribute(H5::Group* group, const std::string& name, double value);
void WriteGroupAttribute(H5::Group* group, const std::string& name, const Eigen::MatrixXf& m);

/// Why a call of the HDF5 library failed, as its error stack says: the system's error number a file
/// driver put there ("..., errno = 27, error message = 'File too large', ..."), and whether an allocation
/// was refused inside the library (an entry of the minor class "no space available for allocation", or
/// "can't allocate space" under the major class "resource unavailable"; ENOMEM as the number).
struct SHdf5Reason
{
    int m_Error = 0;
    bool m_bMemory = false;
};

/// The reason an error stack holds (its id; H5E_DEFAULT for the calling thread's). The system's number
/// decides where there is one; a stack with neither gives {0, false}.
SHdf5Reason Hdf5StackReason(hid_t stack);

/// Turns the library's own printing of errors on standard error off for the calling thread (a
/// thread-safe library keeps the setting a thread's own; main calls it first, and so does every place
/// that uses the library). Each failure met from then on leaves its reason for TakeHdf5Reason instead.
void QuietHdf5Library();

/// The reason of the first failure of the library on this thread since the reason was last taken, or
/// since a file was made (WrittenHdf5File); taking it clears it.
SHdf5Reason TakeHdf5Reason();

/// Takes the reason (TakeHdf5Reason) and throws std::bad_alloc where it is a refused allocation: for a
/// handler of the library's failure, so that a refusal inside the library ends the run as out of memory
/// rather than as a file that could not be read or written.
void ThrowWhenHdf5Memory();

/// A file the run writes, made (truncated) at `path` and named `name` in messages. It is closed once, by
/// Close or, whichever way the writer leaves, by the destructor, silently: the failure that made the
/// writer leave is said by the writer (LogHdf5WriteError), once. Closing the file closes every object of
/// it still open, so that no object's destructor writes to it afterwards. A close that fails (a full
/// disc, the file-size limit) lets the file go without a second close: the library crashes when a file
/// whose close failed is closed again.
class WrittenHdf5File
{
public:
    /// Raises H5::Exception when the file cannot be made, after the error "HDF5 output - {name} could not
    /// be created: {the system's reason}" (the reason taken from the library's error stack, else from a
    /// direct open of the same name); LogHdf5WriteError then adds nothing.
    WrittenHdf5File(const std::string& path, const std::string& name);
    ~WrittenHdf5File();
    WrittenHdf5File(const WrittenHdf5File&) = delete;
    WrittenHdf5File& operator=(const WrittenHdf5File&) = delete;

    H5::H5File& File() { return *m_File; }
    /// Closes the file, which writes what the library kept back; true when that succeeded. A failure is
    /// logged, "HDF5 output - {name} could not be written to its end: H5File::close, H5Fclose failed: {the
    /// system's reason}" (the library's function and detail); one for want of memory is then raised as
    /// std::bad_alloc.
    bool Close();

private:
    /// Closes the file; when that fails, lets it go and puts the library's function and detail in `failed`
    /// (when given).
    bool CloseFile(std::string* failed);

    std::unique_ptr<H5::H5File> m_File;
    std::string m_Name;
};

/// A writer's HDF5 failure, logged once in the writer's words with the library's function and detail, the
/// file's name and the system's reason: "Writing HDF5 error: DataSet::write, H5Dwrite failed (writing
/// image.h5): file too large (the file-size limit is 1 MiB)". Nothing for a file that could not be made,
/// which WrittenHdf5File has said already. A failure for want of memory (ENOMEM, or an allocation refused
/// inside the library) is said the same way and then raised as std::bad_alloc: the run's shortage, not a
/// failed output.
void LogHdf5WriteError(const H5::Exception& e, const std::string& name,
                       const char* words = "Writing HDF5 error: {}, {}");

/// The file at `path` opened for reading (raises H5::Exception where it cannot be), with the room the
/// library's open needs given to it (os::AddressRoom): it does not check every allocation there.
H5::H5File OpenedHdf5File(const std::string& path);

/// True once a file was let go open after its close failed (WrittenHdf5File): the library's clean-up when the
/// process ends would close it and crash, so the process must end without it.
bool Hdf5FileAbandoned();

// The group at the path: opened when it exists, created otherwise.
H5::Group CreateGroup(H5::H5File& file, const std::string& path);

// Whether bytes of data can really be read from a dataset of a file that may be damaged or
// hostile: the data must lie in the file itself (no external or virtual storage), and bytes may not
// exceed the dataset's stored size (1024 times it for chunked, possibly compressed data), nor that
// of the whole file. Sizes a file declares are checked with this before anything is allocated.
bool DatasetCanHold(const H5::DataSet& ds, std::uint64_t bytes);

// Reads a string dataset (fixed or variable length) whole, its elements joined, when it holds at
// most maxElements strings of maxBytes in total; storage is sized from the dataspace and checked
// with DatasetCanHold. False, with the reason in problem, otherwise; HDF5 errors throw.
bool ReadStringDataset(const H5::DataSet& ds, std::uint64_t maxElements, std::uint64_t maxBytes,
                       std::string& text, std::string& problem);

// Checks the parts of a file that the HDF5 library trusts when it looks up a dataset at the root:
// with a superblock of version 0 or 1, the root group's heap of names must lie within the file
// (the library allocates its size before reading it and fails badly when that is impossible).
// Each named dataset of the root group that the table lists must have a well-formed object header
// (version 1: its blocks and messages within the file, its datatype's nested sizes and member
// counts within its message), since the library trusts these when it opens the dataset.
// True for any other file, which the library checks itself; false, with the reason, otherwise.
bool CheckHdf5RootGroup(const std::string& fileName, std::string& problem,
                        const std::vector<std::string>& datasets = {});

/// How much of an HDF5 file a stream holds, read from its first bytes before the library opens it (the
/// library says only that the file did not open).
struct SHdf5Extent
{
    bool m_bSignature = false;       ///< it holds the HDF5 signature at 0, 512, 1024, 2048 ...
    bool m_bSuperblockWhole = false; ///< it holds its superblock up to the end of file the superblock gives
    std::uint64_t m_Size = 0;        ///< bytes the stream holds
    std::uint64_t m_Declared = 0;    ///< the end of file its superblock gives (0 when not known)
    /// A superblock whose end of file the reader knows and which the stream does not reach: a cut file.
    bool Cut() const { return m_bSignature && (!m_bSuperblockWhole || m_Size < m_Declared); }
};
/// The extent of the HDF5 file the stream (opened binary) holds. A superblock of a version after 3, or
/// with an address size other than 2, 4 or 8, is counted whole with no end declared: the library says
/// what is wrong with it.
SHdf5Extent Hdf5Extent(std::istream& in);

// Reads one dataset of an open file. The string form accepts any HDF5 string type (fixed or
// variable length) and joins all elements of the dataset into one text of at most 64 MiB; the
// sizes the file declares are checked first (see ReadStringDataset). On failure it logs (when
// bLog) and throws std::runtime_error (when bThrow), else returns an empty text.
template <typename T> T ReadEntryHdf5(H5::H5File& file, const std::string& name, bool bThrow, bool bLog);
template <>
std::string ReadEntryHdf5<std::string>(H5::H5File& file, const std::string& name, bool bThrow, bool bLog);

} // namespace talv
