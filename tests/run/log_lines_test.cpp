#include "run/log_lines.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "run/status_log.h"

namespace halvaro::run {
namespace {

// Lines added at both ends keep their texts and formats in order, also past
// the end of a block, in packed blocks, and for a line longer than a block.
TEST(LogLinesTest, KeepsEveryLineAndItsFormatInOrder) {
    LogLines lines;
    lines.push_back("zweite");
    const std::string longLine(3 << 20, 'x');
    for (int i = 0; i < 200'000; ++i) lines.push_back("Zeile " + std::to_string(i));
    lines.push_back(longLine, LineFormat{Rgb{255, 0, 0}, kBold});
    lines.push_front("erste", LineFormat{std::nullopt, kItalic | kStrikeOut});
    lines.push_back("");

    ASSERT_EQ(lines.size(), 200'004U);
    EXPECT_EQ(lines.front(), "erste");
    EXPECT_EQ(lines[1], "zweite");
    EXPECT_EQ(lines.length(1), 6U);
    EXPECT_EQ(lines[2], "Zeile 0");
    EXPECT_EQ(lines[100'002], "Zeile 100000") << "from the middle, after the end";
    EXPECT_EQ(lines[200'001], "Zeile 199999");
    EXPECT_EQ(lines[200'002], longLine);
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(lines.format(0), (LineFormat{std::nullopt, kItalic | kStrikeOut}));
    EXPECT_EQ(lines.format(200'002), (LineFormat{Rgb{255, 0, 0}, kBold}));
    EXPECT_EQ(lines.format(2), LineFormat{});
    lines.setFormat(2, LineFormat{Rgb{0, 128, 128}, kUnderline});
    EXPECT_EQ(lines.format(2), (LineFormat{Rgb{0, 128, 128}, kUnderline}));

    const LogLines copy = lines;
    EXPECT_EQ(copy, lines);
    LogLines other = copy;
    other.setFormat(5, LineFormat{Rgb{1, 2, 3}, kRegular});
    EXPECT_NE(other, lines) << "formats count";
    other = copy;
    other.pop_back();
    EXPECT_NE(other, lines);
    EXPECT_EQ(std::vector<std::string>(copy.begin(), copy.begin() + 3),
              (std::vector<std::string>{"erste", "zweite", "Zeile 0"}));
}

// A store moved from is empty, and filled anew reads its own lines, also
// from a packed block in the middle.
TEST(LogLinesTest, AStoreMovedFromStartsAfresh) {
    const auto fill = [](LogLines& lines, const std::string& word) {
        for (int i = 0; i < 400'000; ++i) lines.push_back(word + std::to_string(i));
    };
    LogLines lines;
    fill(lines, "Zeile ");
    EXPECT_EQ(lines[200'000], "Zeile 200000");
    const LogLines taken = std::move(lines);
    EXPECT_TRUE(lines.empty());  // NOLINT(bugprone-use-after-move): that is the point
    fill(lines, "Linie ");
    EXPECT_EQ(lines[200'000], "Linie 200000");
    EXPECT_EQ(taken[200'000], "Zeile 200000");
    EXPECT_EQ(lines[0], "Linie 0");
}

// The report of a run is the run log's own store, coloured, with the duration
// added: no line is copied.
TEST(LogLinesTest, TheReportKeepsTheRunLogsStore) {
    RunLog log{"", "[14:03:12(345)]Kopiert [/a]"};
    const char* const copied = log[1].data();
    const StatusLog report = statusLogFromRun(std::move(log), true, {}, {});
    EXPECT_EQ(report.lines[1].data(), copied);
    EXPECT_EQ(report.line(1).color, (Rgb{0, 128, 0}));
    EXPECT_EQ(report.lines.size(), 4U);
}

}  // namespace
}  // namespace halvaro::run
