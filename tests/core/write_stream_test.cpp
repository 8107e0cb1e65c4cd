// A file stream that keeps the system's reason for a write it refused: the file-size limit and a full
// device each give their own error number, wherever in the stream's life the write fails.

#include "core/Files.h"
#include "core/WriteStream.h"

#include "support/FileSizeLimit.h"
#include "support/MachineSkip.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using talv::WriteStream;
using talv::test::TempFolder;

namespace
{

// A text longer than every limit below.
const std::string kLong(20000, 'x');

} // namespace

TEST(WriteStream, AWriteThatSucceedsHasNoError)
{
    TempFolder tmp;
    WriteStream out(tmp.path() / "fine.txt", std::ios::binary);
    ASSERT_TRUE(out.is_open());
    out << kLong;
    out.close();
    EXPECT_FALSE(out.fail());
    EXPECT_EQ(out.Error(), 0);
    EXPECT_EQ(fs::file_size(tmp.path() / "fine.txt"), kLong.size());
}

// The limit is met where the stream writes its buffer (a long write, a flush, the close): each keeps the
// system's number, and the file holds what the limit let through.
TEST(WriteStream, TheFileSizeLimitIsKeptAsTheReason)
{
    struct SCase
    {
        const char* m_Where;
        void (*m_Write)(WriteStream&);
    };
    const SCase cases[] = {
        {"a write longer than the buffer", [](WriteStream& out) { out.write(kLong.data(), 20000); }},
        {"a flush",
         [](WriteStream& out) { out << "0123456789" << std::flush << kLong.substr(0, 5000) << std::flush; }},
        {"the close", [](WriteStream& out) { out << kLong.substr(0, 5000); }},
        {"characters one at a time",
         [](WriteStream& out)
         {
             for (char c : kLong)
                 out.put(c);
         }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Where);
        TempFolder tmp;
        const fs::path name = tmp.path() / "limited.txt";
        {
            const talv::test::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.IsSet());
            WriteStream out(name, std::ios::binary);
            ASSERT_TRUE(out.is_open());
            c.m_Write(out);
            out.close();
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.Error(), EFBIG);
        }
        EXPECT_EQ(fs::file_size(name), 4096u);
    }
}

TEST(WriteStream, AFullDeviceIsKeptAsTheReasonAndAnOpenStartsAfresh)
{
    if (!fs::exists("/dev/full"))
        TALV_SKIP_FOR_THIS_MACHINE() << "no /dev/full on this system";
    WriteStream out("/dev/full", std::ios::binary);
    ASSERT_TRUE(out.is_open());
    out << "a line\n" << std::flush;
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(out.Error(), ENOSPC);
    // Opened again on a file that takes the data: no failure of the earlier file remains.
    TempFolder tmp;
    out.open(tmp.path() / "fine.txt", std::ios::binary);
    ASSERT_TRUE(out.is_open());
    EXPECT_TRUE(out.good());
    EXPECT_EQ(out.Error(), 0);
    out << "a line\n";
    out.close();
    EXPECT_FALSE(out.fail());
    EXPECT_EQ(out.Error(), 0);
}

// A file that cannot be opened leaves the stream failed with the open's own reason, for its writer to say
// without opening the file again; the next open that succeeds starts without it.
TEST(WriteStream, AnOpenThatFailsKeepsItsReason)
{
    TempFolder tmp;
    const std::string plain = tmp.Write("plain", "a file, not a folder");
    WriteStream out(fs::path(plain) / "x.txt", std::ios::binary);
    EXPECT_FALSE(out.is_open());
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(out.Error(), ENOTDIR);
    out.open(tmp.path() / "y.txt", std::ios::binary);
    EXPECT_TRUE(out.is_open());
    EXPECT_EQ(out.Error(), 0);
}
