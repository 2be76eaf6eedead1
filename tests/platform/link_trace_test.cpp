// The link trace's line format and its shortening of long writes.
#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>
#include <vector>

#include "platform/files.h"
#include "platform/link_trace.h"
#include "support/temp_folder.h"

namespace halvoran {
namespace {

TEST(LinkTraceTest, WritesTimedLinesOnlyWhileStarted) {
    test::TempFolder folder;
    const std::string file = folder.Path() + "/trace";
    // This line is written before Start and must not reach the file, like the line after Stop.
    trace::Line("before");
    std::string problem;
    ASSERT_TRUE(trace::Start(file, problem)) << problem;
    const uint8_t frame[] = {0x1b, 0x00, 0xff};
    trace::Bytes("write", "/dev/ttyS0", frame, sizeof frame);
    trace::Failure("open", "/dev/ttyUSB0", EACCES);
    trace::Stop();
    trace::Line("after");

    const std::string lines = folder.Read("trace");
    EXPECT_EQ(lines.find("before"), std::string::npos);
    EXPECT_EQ(lines.find("after"), std::string::npos);
    EXPECT_NE(lines.find(" write /dev/ttyS0 3 bytes: 1b 00 ff\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find(" open /dev/ttyUSB0 failed: Permission denied (errno 13)\n"), std::string::npos) << lines;
    // The first character that is not a blank is a digit, so the trace opens with its time.
    EXPECT_EQ(lines.find_first_not_of(' '), lines.find_first_of("0123456789"));
}

TEST(LinkTraceTest, LongWritesShowOnlyTheirEdges) {
    std::vector<uint8_t> chunk(trace::kWholeWriteLimit + 1);
    // The bytes count up from 00 and wrap after ff, so the last byte of the chunk is 00.
    std::iota(chunk.begin(), chunk.end(), 0);
    const std::string shortened = trace::Hex(chunk.data(), chunk.size(), trace::kWholeWriteLimit);
    EXPECT_EQ(shortened.substr(0, 12), "00 01 02 03 ");
    // The first 64 bytes end at 3f and the last 64 begin at c1, with the size minus 128 bytes left
    // out between them.
    EXPECT_NE(shortened.find("3f ... (" + std::to_string(chunk.size() - 128) + " bytes) ... c1"), std::string::npos)
        << shortened.substr(180, 60);
    EXPECT_EQ(shortened.substr(shortened.size() - 5), "ff 00");

    const std::string whole = trace::Hex(chunk.data(), trace::kWholeWriteLimit, trace::kWholeWriteLimit);
    // At exactly the limit every byte is shown, as two hex digits plus a blank, with no blank
    // after the last.
    EXPECT_EQ(whole.size(), trace::kWholeWriteLimit * 3 - 1);
    // No bytes give an empty string, here with the default limit.
    EXPECT_EQ(trace::Hex(chunk.data(), 0), "");
}

}  // namespace
}  // namespace halvoran
