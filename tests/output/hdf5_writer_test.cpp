// HDF5 entry writers: datatypes, byte order, dimension order and complex member names.

#include "output/Hdf5Writer.h"
#include "support/Descriptors.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <H5Cpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

using talv::test::LogCapture;
using talv::test::TempFolder;

namespace
{

// Returns the current extent of a dataset, slowest-varying dimension first. The vector is sized
// from the rank beforehand because getSimpleExtentDims writes through a bare pointer. A scalar
// dataspace has rank 0 and would give an empty vector, so a comparison with {1} also proves that a
// single value was stored with one dimension of length one.
std::vector<hsize_t> Dims(const H5::DataSet& ds)
{
    const H5::DataSpace space = ds.getSpace();
    std::vector<hsize_t> dims(static_cast<std::size_t>(space.getSimpleExtentNdims()));
    space.getSimpleExtentDims(dims.data());
    return dims;
}

// The properties of a stored dataset that the numeric table compares. The class separates integers
// from floats, the size separates float from double, and the dimensions show whether a matrix was
// stored transposed.
struct Layout
{
    H5T_class_t typeClass;
    std::size_t size;
    H5T_order_t order;
    std::vector<hsize_t> dims;
};

Layout LayoutOf(H5::H5File& file, const std::string& path)
{
    const H5::DataSet ds = file.openDataSet(path);
    const H5::DataType t = ds.getDataType();
    // The byte order starts as H5T_ORDER_NONE and is replaced for integers and floats, so a
    // dataset of another class would fail a comparison with H5T_ORDER_LE.
    Layout l{t.getClass(), t.getSize(), H5T_ORDER_NONE, Dims(ds)};
    if (l.typeClass == H5T_INTEGER || l.typeClass == H5T_FLOAT)
        l.order = ds.getIntType().getOrder(); // byte order query works for any atomic type
    return l;
}

// Gives a test its own temporary folder with a freshly created HDF5 file in it, so paths such as
// "/x" cannot clash between tests.
class Hdf5WriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Several tests provoke HDF5 errors on purpose. This stops the library from printing its
        // error stack; the C++ exceptions are still thrown and can be checked.
        H5::Exception::dontPrint();
        m_File = std::make_unique<H5::H5File>(m_Tmp / "entries.h5", H5F_ACC_TRUNC);
    }
    H5::H5File& File() { return *m_File; }

    // Declared before m_File because members are destroyed in reverse order: the HDF5 file is
    // closed before the folder object that holds it goes away.
    TempFolder m_Tmp;
    std::unique_ptr<H5::H5File> m_File;
};

} // namespace

// Writes one entry for many of the supported argument types first, then reopens them by path and
// compares them with a table. A new numeric type needs a write here and a row in the table.
TEST_F(Hdf5WriterTest, NumericLayouts)
{
    // The matrix is not square and its values spell out their indices, so swapped dimensions and
    // swapped elements both show up.
    Eigen::MatrixXd md(5, 3);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            md(r, c) = 10 * r + c;
    talv::WriteEntry(File(), "/d", 2.5);
    talv::WriteEntry(File(), "/i", -1);
    talv::WriteEntry(File(), "/l", -1L);
    talv::WriteEntry(File(), "/vf", std::vector<float>{1, 2, 3});
    talv::WriteEntry(File(), "/vd", std::vector<double>{1, 2});
    talv::WriteEntry(File(), "/vl", std::vector<std::int64_t>{1, 2, 3, 4});
    // Ones() returns an Eigen expression, not a matrix. eval() turns it into a plain VectorXf, so
    // the call is made with the concrete type under test.
    talv::WriteEntry(File(), "/ef", Eigen::VectorXf::Ones(6).eval());
    talv::WriteEntry(File(), "/ed", Eigen::VectorXd::Ones(7).eval());
    talv::WriteEntry(File(), "/mf", Eigen::MatrixXf::Ones(2, 4).eval());
    talv::WriteEntry(File(), "/md", md);
    talv::WriteEntry(File(), "/m11", Eigen::MatrixXd::Ones(1, 1).eval());
    // The row variant stores the same kind of vector with two dimensions: four values give {1, 4},
    // where WriteEntry would give {4}.
    talv::WriteEntryRow(File(), "/rf", std::vector<float>{1, 2, 3, 4});
    talv::WriteEntryRow(File(), "/rd", std::vector<double>{1, 2});
    talv::WriteEntryRow(File(), "/ru", std::vector<std::uint32_t>{7, 8, 9});

    struct Case
    {
        const char* path;
        H5T_class_t typeClass;
        std::size_t size;
        std::vector<hsize_t> dims;
    };
    // Matrix dimensions appear reversed: the 2 x 4 matrix "/mf" is expected as {4, 2}. Eigen keeps
    // columns contiguous while HDF5 varies the last dimension fastest, so column-major memory
    // corresponds to a dataset indexed [column][row]. Single values are expected as {1}, and a 1 x
    // 1 matrix keeps both of its dimensions.
    const Case cases[] = {
        {"/d", H5T_FLOAT, 8, {1}},     {"/i", H5T_INTEGER, 4, {1}},     {"/l", H5T_INTEGER, 8, {1}},
        {"/vf", H5T_FLOAT, 4, {3}},    {"/vd", H5T_FLOAT, 8, {2}},      {"/vl", H5T_INTEGER, 8, {4}},
        {"/ef", H5T_FLOAT, 4, {6}},    {"/ed", H5T_FLOAT, 8, {7}},      {"/mf", H5T_FLOAT, 4, {4, 2}},
        {"/md", H5T_FLOAT, 8, {3, 5}}, {"/m11", H5T_FLOAT, 8, {1, 1}},  {"/rf", H5T_FLOAT, 4, {1, 4}},
        {"/rd", H5T_FLOAT, 8, {1, 2}}, {"/ru", H5T_INTEGER, 4, {1, 3}},
    };
    for (const Case& tc : cases)
    {
        const Layout l = LayoutOf(File(), tc.path);
        EXPECT_EQ(l.typeClass, tc.typeClass) << tc.path;
        EXPECT_EQ(l.size, tc.size) << tc.path;
        EXPECT_EQ(l.order, H5T_ORDER_LE) << tc.path;
        EXPECT_EQ(l.dims, tc.dims) << tc.path;
    }
    // Class and size cannot tell signed from unsigned: "/i" and "/ru" are both 4-byte integers, so
    // the sign scheme is checked separately.
    EXPECT_EQ(File().openDataSet("/i").getIntType().getSign(), H5T_SGN_2);
    EXPECT_EQ(File().openDataSet("/ru").getIntType().getSign(), H5T_SGN_NONE);

    // Element [c][r] of the dataset is M(r, c): M(4, 2) = 42 sits at [2][4].
    double back[3][5];
    // The buffer has the shape of the dataset, 3 x 5. Slot [0][1] must be M(1, 0) = 10; had the
    // values been written row by row, the second stored number would be M(0, 1) = 1.
    File().openDataSet("/md").read(back, H5::PredType::NATIVE_DOUBLE);
    EXPECT_EQ(back[2][4], 42.0);
    EXPECT_EQ(back[0][1], 10.0);

    int i = 0;
    File().openDataSet("/i").read(&i, H5::PredType::NATIVE_INT);
    EXPECT_EQ(i, -1);
    long l = 0;
    File().openDataSet("/l").read(&l, H5::PredType::NATIVE_LONG);
    EXPECT_EQ(l, -1L);
}

// Checks the member names of the compound type that holds complex numbers. The optional last
// argument chooses between them for a MatrixXcf: true gives "re" and "im", false gives "real" and
// "imaginary".
TEST_F(Hdf5WriterTest, ComplexMemberNames)
{
    Eigen::MatrixXcd mcd(2, 3);
    mcd.setConstant({1.5, -2});
    Eigen::MatrixXcf mcf(1, 2);
    mcf.setConstant({0.5f, 4.f});
    talv::WriteEntry(File(), "/vcd", std::vector<std::complex<double>>{{1, 2}, {3, 4}});
    talv::WriteEntry(File(), "/mcd", mcd);
    talv::WriteEntry(File(), "/short", mcf, true);
    talv::WriteEntry(File(), "/long", mcf, false);

    struct Case
    {
        const char* path;
        const char* re;
        const char* im;
        std::size_t size;
        std::vector<hsize_t> dims;
    };
    // The sizes are those of two packed parts: 16 bytes for two doubles, 8 for two floats. The
    // second member must therefore start at half the size, at 8 or 4, with no padding between.
    const Case cases[] = {{"/vcd", "re", "im", 16, {2}},
                          {"/mcd", "re", "im", 16, {3, 2}},
                          {"/short", "re", "im", 8, {2, 1}},
                          {"/long", "real", "imaginary", 8, {2, 1}}};
    for (const Case& tc : cases)
    {
        const H5::DataSet ds = File().openDataSet(tc.path);
        const H5::CompType ct = ds.getCompType();
        // Fatal, unlike the checks after it, because asking for the name of a member that does not
        // exist would raise an exception instead of a readable failure.
        ASSERT_EQ(ct.getNmembers(), 2) << tc.path;
        EXPECT_EQ(ct.getMemberName(0), tc.re) << tc.path;
        EXPECT_EQ(ct.getMemberName(1), tc.im) << tc.path;
        EXPECT_EQ(ct.getMemberOffset(0), 0u);
        EXPECT_EQ(ct.getMemberOffset(1), tc.size / 2) << tc.path;
        EXPECT_EQ(ct.getSize(), tc.size) << tc.path;
        EXPECT_EQ(Dims(ds), tc.dims) << tc.path;
    }
    std::complex<double> back[2];
    // The dataset's own type also serves as the memory type, so nothing is converted. That works
    // because std::complex<double> is laid out as two consecutive doubles, real part first, which
    // matches the member offsets 0 and 8.
    File().openDataSet("/vcd").read(back, File().openDataSet("/vcd").getCompType());
    EXPECT_EQ(back[1], std::complex<double>(3, 4));
}

TEST_F(Hdf5WriterTest, TextIsOneVariableLengthString)
{
    talv::WriteEntry(File(), "/one", std::string("x"));
    // The explicit length of 5 is needed: without it the string constructor would stop at the
    // embedded NUL and the test would hold just "ab" from the start.
    talv::WriteEntry(File(), "/nul", std::string("ab\0cd", 5));
    for (const char* path : {"/one", "/nul"})
    {
        const H5::DataSet ds = File().openDataSet(path);
        const H5::StrType st = ds.getStrType();
        EXPECT_TRUE(st.isVariableStr());
        EXPECT_EQ(st.getCset(), H5T_CSET_ASCII);
        EXPECT_EQ(st.getStrpad(), H5T_STR_NULLTERM);
        EXPECT_EQ(Dims(ds), std::vector<hsize_t>{1});
    }
    EXPECT_EQ(talv::ReadEntryHdf5<std::string>(File(), "/one", false, false), "x");
    EXPECT_EQ(talv::ReadEntryHdf5<std::string>(File(), "/nul", false, false), "ab") << "stored up to the NUL";
}

TEST_F(Hdf5WriterTest, EmptyInputsWriteNothingAndWarn)
{
    // Has to exist before the writes, since the warnings are looked up in it afterwards.
    LogCapture log;
    talv::WriteEntry(File(), "/s", std::string());
    talv::WriteEntry(File(), "/v", std::vector<double>());
    talv::WriteEntry(File(), "/vc", std::vector<std::complex<double>>());
    // A matrix counts as empty when either dimension is zero: this one has no rows, the next one
    // has no columns.
    talv::WriteEntry(File(), "/m", Eigen::MatrixXd(0, 4));
    talv::WriteEntry(File(), "/mf", Eigen::MatrixXf(3, 0));
    talv::WriteEntry(File(), "/ef", Eigen::VectorXf());
    talv::WriteEntry(File(), "/mcf", Eigen::MatrixXcf(), true);
    talv::WriteEntryRow(File(), "/r", std::vector<std::uint32_t>());
    H5::Group root = File().openGroup("/");
    talv::WriteGroupAttribute(&root, "a", std::string());
    talv::WriteGroupAttribute(&root, "am", Eigen::MatrixXf());
    for (const char* text :
         {"Empty string provided to WriteEntry for /s", "Empty vector provided to WriteEntry for /v",
          "Empty VectorXd provided to WriteEntry for /vc", "Empty MatrixXd provided to WriteEntry for /m",
          "Empty MatrixXf provided to WriteEntry for /mf", "Empty VectorXf provided to WriteEntry for /ef",
          "Empty MatrixXcf provided to WriteEntry for /mcf", "Empty vector provided to WriteEntryRow for /r",
          "Empty string provided to WriteGroupAttribute for a",
          "Empty MatrixXf provided to WriteGroupAttribute for am"})
        EXPECT_TRUE(log.HasWarning(text)) << text;
    // The warnings alone would not rule out a dataset of zero length, so the root group is also
    // checked to have gained neither objects nor attributes.
    EXPECT_EQ(File().getNumObjs(), 0u);
    EXPECT_EQ(root.getNumAttrs(), 0);
}

TEST_F(Hdf5WriterTest, ExistingPathRaisesAndKeepsTheFirstDataset)
{
    talv::WriteEntry(File(), "/x", 1.0);
    // Writing to a name already taken raises an HDF5 exception instead of overwriting, so callers
    // that want to replace a value cannot simply write it again. The read at the end confirms that
    // 1.0 survived the failed call.
    EXPECT_THROW(talv::WriteEntry(File(), "/x", 2.0), H5::Exception);
    EXPECT_THROW(talv::WriteEntry(File(), "/missing/x", 2.0), H5::Exception) << "parents are not made";
    double back = 0;
    File().openDataSet("/x").read(&back, H5::PredType::NATIVE_DOUBLE);
    EXPECT_EQ(back, 1.0);
}

TEST_F(Hdf5WriterTest, GroupsAndAttributes)
{
    H5::Group g = talv::CreateGroup(File(), "/signal");
    talv::WriteEntry(File(), "/signal/fs", 48000.0);
    // The dataset "fs" was written between the two calls, so a count of 1 proves that the second
    // call neither emptied nor replaced the group.
    H5::Group again = talv::CreateGroup(File(), "/signal");
    EXPECT_EQ(again.getNumObjs(), 1u) << "an existing group is opened with its contents";

    talv::WriteGroupAttribute(&g, "name", std::string("sonar"));
    // The cast selects a 2-byte attribute; a plain 7 would be an int. The size check further down
    // depends on it.
    talv::WriteGroupAttribute(&g, "us", static_cast<unsigned short>(7));
    talv::WriteGroupAttribute(&g, "ui", 8u);
    talv::WriteGroupAttribute(&g, "f", 0.5f);
    talv::WriteGroupAttribute(&g, "d", 0.25);
    Eigen::MatrixXf m(2, 3);
    // The comma initialiser fills row by row: the first row is 1, 2, 3 and the second 4, 5, 6.
    // M(1, 2) is thus 6 and is expected at [2][1] of the 3 x 2 attribute.
    m << 1, 2, 3, 4, 5, 6;
    talv::WriteGroupAttribute(&g, "m", m);

    // Single numbers differ between the two writers: as attributes they have a scalar dataspace,
    // while WriteEntry stores them as datasets with dimensions {1}.
    for (const char* name : {"us", "ui", "f", "d"})
        EXPECT_EQ(g.openAttribute(name).getSpace().getSimpleExtentType(), H5S_SCALAR) << name;
    EXPECT_EQ(g.openAttribute("us").getDataType().getSize(), 2u);
    double d = 0;
    g.openAttribute("d").read(H5::PredType::NATIVE_DOUBLE, &d);
    EXPECT_EQ(d, 0.25);

    const H5::Attribute am = g.openAttribute("m");
    std::vector<hsize_t> dims(2);
    am.getSpace().getSimpleExtentDims(dims.data());
    EXPECT_EQ(dims, (std::vector<hsize_t>{3, 2}));
    EXPECT_EQ(am.getFloatType().getOrder(), H5T_ORDER_LE);
    float back[3][2];
    am.read(H5::PredType::NATIVE_FLOAT, back);
    EXPECT_EQ(back[2][1], 6.f); // M(1, 2)

    const H5::Attribute as = g.openAttribute("name");
    EXPECT_TRUE(as.getStrType().isVariableStr());
    EXPECT_EQ(as.getSpace().getSimpleExtentNpoints(), 1);
}

// The two flags of ReadEntryHdf5 decide how a failure is reported. With false, true an error is
// logged and an empty string returned; with true, false an exception is thrown. Both ways are
// tried on a dataset of the wrong type and on a path that does not exist.
TEST_F(Hdf5WriterTest, ReadingStringsReportsFailures)
{
    talv::WriteEntry(File(), "/num", 3);
    LogCapture log;
    EXPECT_EQ(talv::ReadEntryHdf5<std::string>(File(), "/num", false, true), "");
    EXPECT_TRUE(log.HasError("/num entry in " + File().getFileName() + " is the wrong type"));
    EXPECT_THROW(talv::ReadEntryHdf5<std::string>(File(), "/num", true, false), std::exception);
    EXPECT_EQ(talv::ReadEntryHdf5<std::string>(File(), "/none", false, true), "");
    // rfind with start position 0 returns 0 just when the text begins with the prefix. The rest of
    // the message comes from the failure itself and is not compared.
    EXPECT_EQ(
        log.Entries().back().second.rfind("Reading /none from " + File().getFileName() + " failed with: ", 0),
        0u);
    EXPECT_THROW(talv::ReadEntryHdf5<std::string>(File(), "/none", true, false), std::exception);
}

TEST_F(Hdf5WriterTest, ReadingSeveralVariableLengthStringsJoinsThem)
{
    const H5::StrType st(H5::PredType::C_S1, H5T_VARIABLE);
    const hsize_t dims[1] = {3};
    H5::DataSpace space(1, dims);
    const char* parts[3] = {"a = 1;", "\n", "b = 2;"};
    // In memory, a variable-length string element is a char pointer, so an array of three pointers
    // supplies the three elements. They are joined in element order with nothing added: the line
    // break in the result is the middle element.
    File().createDataSet("/multi", st, space).write(parts, st);
    EXPECT_EQ(talv::ReadEntryHdf5<std::string>(File(), "/multi", false, true), "a = 1;\nb = 2;");
}

// The library opens its files without close-on-exec: a file the run makes and one it reads are given it
// at once, so that no program started meanwhile inherits them.
TEST(Hdf5Files, AFileMadeOrReadIsClosedOnExec)
{
    TempFolder tmp;
    const std::string made = (tmp.path() / "made.h5").string();
    const std::string read = (tmp.path() / "read.h5").string();
    // Creates a valid, empty file and closes it at once, so that the open handle examined below is
    // the one from OpenedHdf5File.
    H5::H5File(read, H5F_ACC_TRUNC).close();
    talv::WrittenHdf5File written(made, "made.h5");
    const H5::H5File opened = talv::OpenedHdf5File(read);
    // The list is taken while both files are still open; a closed file has no descriptor left to
    // inherit and would pass without proving anything.
    const std::vector<std::string> inheritable = talv::test::InheritableFiles();
    for (const std::string& name : {made, read})
    {
        SCOPED_TRACE(name);
        // Paths are compared as text, so symbolic links in the temporary folder's path are
        // resolved first. canonical() throws if the file does not exist.
        EXPECT_EQ(
            std::count(inheritable.begin(), inheritable.end(), std::filesystem::canonical(name).string()), 0);
    }
    EXPECT_TRUE(written.Close());
}
