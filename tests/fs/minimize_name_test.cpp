#include "fs/minimize_name.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace halvaro::fs {
namespace {

int characters(std::string_view text) { return static_cast<int>(text.size()); }

// The path and each shortened form MinimizeName passes through on the way to
// a width of 0: every text it measures, then its result, which it does not
// measure once nothing is left to cut.
std::vector<std::string> shorteningSteps(std::string_view path, PathStyle style) {
    std::vector<std::string> steps;
    const auto record = [&](std::string_view text) {
        steps.emplace_back(text);
        return characters(text);
    };
    steps.push_back(MinimizeName(path, record, 0, style));
    return steps;
}

struct StepCase {
    const char* name;
    PathStyle style;
    std::string path;
    std::vector<std::string> steps;  // after the path itself
};

TEST(MinimizeName, ShortensOneFolderAtATime) {
    const StepCase cases[] = {
        {"drive path",
         PathStyle::Windows,
         R"(C:\Daten\Projekte\A\brief.doc)",
         {R"(C:\...\Projekte\A\brief.doc)", R"(C:\...\A\brief.doc)", R"(C:\...\brief.doc)",
          R"(...\brief.doc)", "brief.doc"}},
        {"network path",
         PathStyle::Windows,
         R"(\\server\share\dir\f.txt)",
         {R"(\...\server\share\dir\f.txt)", R"(\...\share\dir\f.txt)", R"(\...\dir\f.txt)",
          R"(\...\f.txt)", R"(...\f.txt)", "f.txt"}},
        {"relative Windows path",
         PathStyle::Windows,
         R"(Daten\A\f.txt)",
         {R"(...\A\f.txt)", R"(...\f.txt)", "f.txt"}},
        {"drive without folder", PathStyle::Windows, "C:brief.doc", {"brief.doc"}},
        {"absolute Linux path",
         PathStyle::Posix,
         "/Daten/Projekte/A/brief.doc",
         {"/.../Projekte/A/brief.doc", "/.../A/brief.doc", "/.../brief.doc", ".../brief.doc",
          "brief.doc"}},
        {"Linux network path",
         PathStyle::Posix,
         "//server/share/dir/f.txt",
         {"/.../server/share/dir/f.txt", "/.../share/dir/f.txt", "/.../dir/f.txt", "/.../f.txt",
          ".../f.txt", "f.txt"}},
        {"relative Linux path",
         PathStyle::Posix,
         "Daten/A/f.txt",
         {".../A/f.txt", ".../f.txt", "f.txt"}},
        {"Linux colon is no drive", PathStyle::Posix, "C:/x/f", {".../x/f", ".../f", "f"}},
        {"Linux root folder", PathStyle::Posix, "/f.txt", {"f.txt"}},
        // A folder whose name begins with a full stop is an ordinary folder:
        // each step still takes away exactly one.
        {"hidden Linux folders",
         PathStyle::Posix,
         "/.a/.b/c/f",
         {"/.../.b/c/f", "/.../c/f", "/.../f", ".../f", "f"}},
        {"relative hidden folder", PathStyle::Posix, ".ab/x/f", {".../x/f", ".../f", "f"}},
        {"Windows parent folder", PathStyle::Windows, R"(..\x\f)", {R"(...\x\f)", R"(...\f)", "f"}},
        // A folder path ends in its separator: nothing is left at the end.
        {"target folder", PathStyle::Posix, "/srv/Backup/", {"/.../Backup/", "/.../", ".../", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected{c.path};
        expected.insert(expected.end(), c.steps.begin(), c.steps.end());
        EXPECT_EQ(shorteningSteps(c.path, c.style), expected);
    }
}

TEST(MinimizeName, StopsAtTheFirstFormThatFits) {
    const std::string path = R"(C:\Daten\Projekte\A\brief.doc)";
    struct Fit {
        int maxLen;
        std::string expected;
    } fits[] = {
        {1000, path},
        {29, path},
        {28, R"(C:\...\Projekte\A\brief.doc)"},
        {17, R"(C:\...\brief.doc)"},
        {16, R"(C:\...\brief.doc)"},
        {15, R"(...\brief.doc)"},
        {9, "brief.doc"},
        {3, "brief.doc"},  // the name itself is never shortened
        {-5, "brief.doc"},
    };
    for (const auto& fit : fits) {
        SCOPED_TRACE(fit.maxLen);
        EXPECT_EQ(MinimizeName(path, characters, fit.maxLen, PathStyle::Windows), fit.expected);
    }
    EXPECT_EQ(MinimizeName("/home/anna/f.txt", characters, 12, PathStyle::Posix), "/.../f.txt");
}

TEST(MinimizeName, BareNameComesBackUnchanged) {
    for (const auto style : {PathStyle::Windows, PathStyle::Posix}) {
        EXPECT_EQ(MinimizeName("a-rather-long-file-name.txt", characters, 1, style),
                  "a-rather-long-file-name.txt");
        EXPECT_EQ(MinimizeName("", characters, 0, style), "");
    }
}

TEST(MinimizeName, MeasuresWithTheGivenWidth) {
    // Ten pixels a character: "C:\...\A\f" (10 characters) is the first form within 100.
    const auto wide = [](std::string_view text) { return static_cast<int>(text.size()) * 10; };
    EXPECT_EQ(MinimizeName(R"(C:\Daten\Projekte\A\f)", wide, 100, PathStyle::Windows),
              R"(C:\...\A\f)");
}

}  // namespace
}  // namespace halvaro::fs
