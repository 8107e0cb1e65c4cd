// Diagnostic dumps: the text of every DebugToFile form, failures to open or to write, the image
// stub and the row flip.

#include "viewer/DebugDump.h"

#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

using talv::DebugToFile;
using talv::test::LogCapture;
using talv::test::TempFolder;

namespace
{
// Binary mode keeps the bytes as they are on disc, so line ends compare exactly. A file that
// cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

// Every case writes to the same path through a closure that captures the matrices and the path by
// reference, so those locals must outlive the table. Real vectors and all matrices leave a space
// after each element, even the last of a row; complex vectors, numbers, text and bytes do not.
TEST(DebugToFile, TextOfEachForm)
{
    TempFolder tmp;
    const std::string f = tmp / "dump.txt";
    Eigen::MatrixXd md(2, 2);
    md << 1, 2, 3, 4;
    Eigen::MatrixXf mf(1, 2);
    mf << 1.0f / 3.0f, 2.5f;
    Eigen::VectorXcd vc(3);
    // The last element has a negative zero as imaginary part. It must print as 0.25+0i, where
    // plain stream output would give -0.
    vc << std::complex<double>(1.5, -2), std::complex<double>(0.25, 0), std::complex<double>(0.25, -0.0);
    Eigen::MatrixXcd mc(1, 2);
    mc << std::complex<double>(1, 1e-7), std::complex<double>(-2, -0.5);

    struct SCase
    {
        const char* m_What;
        std::function<bool()> m_Write;
        const char* m_Text;
    };
    const SCase cases[] = {
        {"vector",
         [&] {
             return DebugToFile(f, std::vector<double>{1, 0.5}, false);
         },
         "1 \n0.5 \n"},
        // Precision 12: 0.1 stays short, 1/3 gets twelve digits, large values switch to exponent form.
        {"precision",
         [&] {
             return DebugToFile(f, std::vector<double>{0.1, 1.0 / 3.0, 1e12, 1e-5}, false);
         },
         "0.1 \n0.333333333333 \n1e+12 \n1e-05 \n"},
        {"eigen vector", [&] { return DebugToFile(f, Eigen::VectorXd(Eigen::Vector2d(2, -3)), false); },
         "2 \n-3 \n"},
        {"complex vector", [&] { return DebugToFile(f, vc, false); }, "1.5-2i\n0.25+0i\n0.25+0i\n"},
        {"double matrix", [&] { return DebugToFile(f, md, false); }, "1 2 \n3 4 \n"},
        // Float elements are widened to double and written with seven digits.
        {"float matrix", [&] { return DebugToFile(f, mf, false); }, "0.3333333 2.5 \n"},
        {"complex matrix", [&] { return DebugToFile(f, mc, false); }, "1+1e-07i -2-0.5i \n"},
        {"int", [&] { return DebugToFile(f, -42, false); }, "-42\n"},
        {"text", [&] { return DebugToFile(f, std::string("hello"), false); }, "hello\n"},
        {"bytes, count 2",
         [&] {
             // For bytes the third argument is a count of elements, not the append flag: 2 writes
             // the first two of three.
             return DebugToFile(f, std::vector<std::uint8_t>{0, 255, 7}, 2);
         },
         "0\n255\n"},
        {"bytes, count 0",
         [&] {
             // A count of 0 means the whole vector, not nothing. A count past the end, as in the
             // next case, stops at the last element.
             return DebugToFile(f, std::vector<std::uint8_t>{0, 255, 7}, 0);
         },
         "0\n255\n7\n"},
        {"bytes, count beyond", [&] { return DebugToFile(f, std::vector<std::uint8_t>{9}, 5); }, "9\n"},
        {"empty vector empties the file", [&] { return DebugToFile(f, std::vector<double>{}, false); }, ""},
    };
    for (const SCase& c : cases)
    {
        // Old text is put back before every case, so a dump that failed to replace the file would
        // show up as leftover contents. The empty vector case depends on it: its empty result
        // proves the file was truncated.
        tmp.Write("dump.txt", "old contents\n");
        EXPECT_TRUE(c.m_Write()) << c.m_What;
        EXPECT_EQ(ReadAll(f), c.m_Text) << c.m_What;
    }
}

TEST(DebugToFile, AppendAddsToTheEnd)
{
    TempFolder tmp;
    const std::string f = tmp / "dump.txt";
    ASSERT_TRUE(DebugToFile(f, 1, false));
    ASSERT_TRUE(DebugToFile(f, std::string("two"), true));
    ASSERT_TRUE(DebugToFile(f, std::vector<double>{3}, true));
    // Each form ends its own line, so appended dumps of different types start on a fresh line
    // without a separator.
    EXPECT_EQ(ReadAll(f), "1\ntwo\n3 \n");
}

TEST(DebugToFile, UnopenableAndUnwritableFilesAreFailures)
{
    TempFolder tmp;
    const std::string missing = tmp / "no-such-folder/dump.txt";
    {
        LogCapture log;
        EXPECT_FALSE(DebugToFile(missing, std::vector<double>{1, 2}, false));
        EXPECT_TRUE(
            log.HasError("Could not open output debug file " + missing + ": no such file or directory"));
        // A failed open must leave nothing behind, neither the file nor its parent folder.
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
    // A full disc refuses the data: the earlier dump stays, also for an append.
    const std::string earlier = tmp.Write("dump.txt", "earlier dump\n");
    // Append mode is tried as well, because it must keep the earlier text whole and not leave it
    // with part of the new dump at its end.
    for (const bool append : {false, true})
    {
        LogCapture log;
        {
            // The limit lives only in this inner block, so it is gone before the log and the file
            // are examined. The matrix gives 200 rows of 401 bytes, 80200 in all, none of which
            // fits under a limit of 0.
            talv::test::FileSizeLimit full(0);
            ASSERT_TRUE(full.IsSet());
            EXPECT_FALSE(DebugToFile(earlier, Eigen::MatrixXd(Eigen::MatrixXd::Ones(200, 200)), append));
        }
        // One failed dump gives one error, however many elements were still to be written.
        EXPECT_EQ(log.Count(talv::eLogType::Error), 1) << append;
        EXPECT_EQ(ReadAll(earlier), "earlier dump\n") << append;
    }
    // A device is never written over.
    if (std::filesystem::exists("/dev/full"))
    {
        LogCapture log;
        // The refusal rests on the kind of file, so the message names that and not a failed write.
        EXPECT_FALSE(DebugToFile("/dev/full", 1, false));
        EXPECT_TRUE(log.HasError("Output files - /dev/full is not a regular file and is not replaced"));
    }
}

TEST(DebugToImage, WarnsAndWritesNothing)
{
    TempFolder tmp;
    const std::vector<std::uint8_t> pixels(16, 200);
    {
        LogCapture log;
        // The sixteen bytes are 2 x 2 pixels of four channels. Both warnings are expected in this
        // order: the extension is looked at before the stub gives up.
        EXPECT_FALSE(talv::DebugToImage(tmp / "map.bmp", pixels, 2, 2, false));
        EXPECT_EQ(log.Texts(talv::eLogType::Warning),
                  (std::vector<std::string>{"Writing png data to file with non-png extension (" +
                                                (tmp / "map.bmp") + ")",
                                            "Debug to image file - STB library not enabled"}));
    }
    LogCapture log;
    // With the last argument true, an upper-case .JPG name draws no extension warning, which
    // leaves only the one about the library.
    EXPECT_FALSE(talv::DebugToImage(tmp / "map.JPG", pixels, 2, 2, true));
    EXPECT_EQ(log.Texts(talv::eLogType::Warning),
              (std::vector<std::string>{"Debug to image file - STB library not enabled"}));
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// The result has the length of the input and starts as zeros; row r goes to row height - 1 - r.
// With height 3 and two rows held, row 0 would go to row 2, which does not exist, and row 1 stays
// at row 1, so the first four bytes remain zero.
TEST(FlipImage, ReversesRowsAndClampsShortBuffers)
{
    // Two rows of four bytes (one pixel of four channels each).
    const std::vector<std::uint8_t> twoRows{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(talv::FlipImage(twoRows, 1, 2), (std::vector<std::uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
    // A height of 0 copies no row, yet the result still has eight bytes.
    EXPECT_EQ(talv::FlipImage(twoRows, 1, 0), std::vector<std::uint8_t>(8, 0));
    // Three rows asked of a two-row buffer: only rows both buffers hold are copied (row 1 stays).
    EXPECT_EQ(talv::FlipImage(twoRows, 1, 3), (std::vector<std::uint8_t>{0, 0, 0, 0, 5, 6, 7, 8}));
}
