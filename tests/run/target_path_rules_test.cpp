/*
 * Checks the text rules that turn a source file's path into its folder below the target. No file
 * system is touched and the path style is a parameter, so the Windows and the POSIX rules are
 * tested on either system. Both tables go through expectMappings, which compares the result and
 * also requires it to begin with the chosen folder. The last test looks at two steps by
 * themselves: the text taken from the root setting, and the collapsing of doubled separators.
 */
#include "run/target_path_rules.h"

#include <gtest/gtest.h>
#include <string>

namespace halvaro::run {
namespace {

using fs::PathStyle;

// One row of a table. savePath ends with a separator, as the result is expected to begin with it
// unchanged. An empty root cuts nothing.
struct MappingCase {
    const char* label;
    const char* savePath;
    const char* sourceFile;
    const char* root;
    const char* expected;
};

void expectMappings(const std::vector<MappingCase>& cases, PathStyle style) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string target = targetDirectoryFor(c.savePath, c.sourceFile, c.root, style);
        EXPECT_EQ(target, c.expected);
        // Whatever the source, the target stays below the chosen folder.
        EXPECT_EQ(target.rfind(c.savePath, 0), 0u);
    }
}

TEST(TargetPathRules, WindowsStyle) {
    expectMappings(
        {
            {"date folder and root", "E:\\Sicherung\\2017_07_20\\",
             "C:\\Daten\\Projekte\\A\\brief.doc", "C:\\Daten",
             "E:\\Sicherung\\2017_07_20\\Projekte\\A\\"},
            {"file in the root of a drive", "E:\\Sicherung\\", "C:\\x.doc", "", "E:\\Sicherung\\"},
            {"network source", "E:\\Sicherung\\", "\\\\server\\share\\dir\\f.txt", "",
             "E:\\Sicherung\\server\\share\\dir\\"},
            {"root with trailing backslash", "E:\\Sicherung\\", "C:\\Daten\\Projekte\\A\\brief.doc",
             "C:\\Daten\\", "E:\\Sicherung\\Projekte\\A\\"},
            {"bare drive root cuts nothing", "E:\\Sicherung\\", "C:\\Daten\\Projekte\\x.doc",
             "C:\\", "E:\\Sicherung\\Daten\\Projekte\\"},
            {"drive letter of the root does not matter", "E:\\Sicherung\\",
             "C:\\Daten\\Projekte\\x.doc", "D:\\Daten\\", "E:\\Sicherung\\Projekte\\"},
            {"root in other letter case cuts nothing", "E:\\Sicherung\\",
             "C:\\Daten\\Projekte\\x.doc", "c:\\daten", "E:\\Sicherung\\Daten\\Projekte\\"},
            {"plain text cut outside the root folder", "E:\\Sicherung\\", "C:\\Datenbank\\y.txt",
             "C:\\Daten", "E:\\Sicherung\\bank\\"},
            {"root text inside the target is left alone", "E:\\Daten\\Sicherung\\",
             "C:\\Daten\\Projekte\\x.doc", "C:\\Daten", "E:\\Daten\\Sicherung\\Projekte\\"},
            {"network target keeps its two backslashes", "\\\\nas\\sicherung\\",
             "C:\\Daten\\Projekte\\x.doc", "C:\\Daten", "\\\\nas\\sicherung\\Projekte\\"},
            {"network target without root", "\\\\nas\\sicherung\\", "C:\\Daten\\x.doc", "",
             "\\\\nas\\sicherung\\Daten\\"},
            {"relative target", "Backup\\", "C:\\Daten\\x.doc", "", "Backup\\Daten\\"},
            {"root with blanks around it", "E:\\S\\", "C:\\Daten\\A\\x.doc", " \t C:\\Daten  ",
             "E:\\S\\A\\"},
            {"source without drive still goes below the target", "E:\\S\\", "Daten\\x.doc", "",
             "E:\\S\\Daten\\"},
            {"parent folder components cannot climb out", "E:\\S\\",
             "C:\\Daten\\..\\..\\..\\Windows\\x.dll", "", "E:\\S\\Windows\\"},
        },
        PathStyle::Windows);
}

// There is no drive part here, so "C:" stays as a folder name. A single ".." takes back one
// folder: /home/u/../v/./ becomes /home/v/. In the last row, cutting /home/u leaves only
// "/../../etc/", with no folder before the dots to take back, and the result must still lie below
// the target.
TEST(TargetPathRules, PosixStyle) {
    expectMappings(
        {
            {"date folder and root", "/sicherung/2017_07_20/", "/home/u/Daten/Projekte/A/brief.doc",
             "/home/u/Daten", "/sicherung/2017_07_20/Projekte/A/"},
            {"file in the file system root", "/sicherung/", "/x.doc", "", "/sicherung/"},
            {"root / cuts nothing", "/sicherung/", "/home/u/x.doc", "/", "/sicherung/home/u/"},
            {"root with trailing separator", "/sicherung/", "/home/u/Daten/A/x.doc",
             "/home/u/Daten/", "/sicherung/A/"},
            {"root in other letter case cuts nothing", "/sicherung/", "/home/u/Daten/x.doc",
             "/home/u/daten", "/sicherung/home/u/Daten/"},
            {"colon is an ordinary character", "/sicherung/", "/mnt/C:/Daten/x.doc", "",
             "/sicherung/mnt/C:/Daten/"},
            {"plain text cut outside the root folder", "/sicherung/", "/home/u/Datenbank/y.txt",
             "/home/u/Daten", "/sicherung/bank/"},
            {"root text inside the target is left alone", "/home/u/Daten/Sicherung/",
             "/home/u/Daten/Projekte/x.doc", "/home/u/Daten", "/home/u/Daten/Sicherung/Projekte/"},
            {"doubled separators collapse", "/sicherung/", "/home//u///x.doc", "",
             "/sicherung/home/u/"},
            {"relative target", "Backup/", "/home/u/x.doc", "", "Backup/home/u/"},
            {"parent components resolve inside", "/sicherung/", "/home/u/../v/./x.doc", "",
             "/sicherung/home/v/"},
            {"relative source still goes below the target", "/sicherung/", "Daten/x.doc", "",
             "/sicherung/Daten/"},
            {"parent components cannot climb out", "/sicherung/", "/../../etc/passwd", "",
             "/sicherung/etc/"},
            {"a cut cannot make them climb out", "/sicherung/", "/home/u/../../etc/x", "/home/u",
             "/sicherung/etc/"},
        },
        PathStyle::Posix);
}

// The text to cut loses surrounding blanks, a drive and leading separators, but keeps a separator
// at its end: " /home/u/ " gives "home/u/". A bare "C:\" or "/" leaves an empty text, which is why
// such a root cuts nothing in the tables above.
TEST(TargetPathRules, PrefixAndRootTexts) {
    struct Case {
        const char* text;
        PathStyle style;
        const char* rootCut;
    };
    for (const Case c :
         {Case{"C:\\Daten", PathStyle::Windows, "Daten"}, Case{"C:\\", PathStyle::Windows, ""},
          Case{"\\\\nas\\daten\\", PathStyle::Windows, "nas\\daten\\"},
          Case{"Daten", PathStyle::Windows, "Daten"},
          Case{" /home/u/ ", PathStyle::Posix, "home/u/"}, Case{"/", PathStyle::Posix, ""},
          Case{"home", PathStyle::Posix, "home"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rootCutText(c.text, c.style), c.rootCut);
    }
    // One pass from the left: a tripled backslash keeps one doubled.
    EXPECT_EQ(collapseDoubledSeparators("E:\\a\\\\\\b\\", PathStyle::Windows), "E:\\a\\\\b\\");
    // The pair at the very start marks a network path and has to stay; only the later pair shrinks
    // to one.
    EXPECT_EQ(collapseDoubledSeparators("\\\\nas\\\\a\\", PathStyle::Windows), "\\\\nas\\a\\");
}

}  // namespace
}  // namespace halvaro::run
