/*
 * Checks which names a mask matches and which files a search through folders collects. The search
 * tests build a small tree in a temporary folder, run the search into a FileList and compare the
 * paths relative to that folder. A SearchScope steers a walk: it records the folders entered,
 * holds those to leave out, and carries callbacks for entries reached, folders that cannot be read
 * and excluded folders met. Handing one scope to several searches carries this state on, so a
 * later search skips what an earlier one entered; a fresh scope starts anew.
 */
#include "fs/file_search.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fs/collation.h"
#include "fs/file_list.h"
#include "fs/mask_match.h"
#include "support/forwarding_file_system.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"

namespace halvaro::fs {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;

TEST(MaskMatch, MatchesLikeTheWindowsFolderSearch) {
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    };
    // A mask has to cover the whole name: "brief.doc" does not match "brief.doc.bak", and "a*b*c"
    // fails on "abcb" because a b is left after the c. An ending ".*" also accepts a name with no
    // extension, so "brief.*" takes "brief" but not "briefe".
    const Case cases[] = {
        {"*.doc*", "brief.doc", true},
        {"*.doc*", "brief.docx", true},
        {"*.doc*", "brief.dot", false},
        {"*.doc*", "BRIEF.DOC", true},
        {"*.TXT", "notiz.txt", true},
        {"ÄRGER.*", "ärger.doc", true},
        {"*ß*", "STRASSE.txt", false},  // characters fold one by one, ß is not "ss"
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"brief.*", "brief", true},
        {"brief.*", "brief.txt", true},
        {"brief.*", "briefe", false},
        {".*", ".git", true},
        {".*", "git", false},
        {"*", "anything", true},
        {"?.txt", "a.txt", true},
        {"?.txt", "ä.txt", true},  // one character, two bytes
        {"?.txt", "ab.txt", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "abcb", false},
        {"*.doc", "\xff\xfe.doc", true},  // not UTF-8: bytes still match
        {"?.doc", "\xff.doc", true},
        {"\xff*", "\xfe.doc", false},
        {"", "brief.doc", false},
        {"brief.doc", "brief.doc.bak", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " ~ " + c.name);
        EXPECT_EQ(matchesMask(c.name, c.mask), c.matches);
    }
}

// Each test gets its own empty folder, while the collator decides the order inside the lists.
class FileSearchTest : public ::testing::Test {
protected:
    std::unique_ptr<FileSystem> m_fileSystem = makePlatformFileSystem();
    std::unique_ptr<Collator> m_collator = makePlatformCollator();
    TempDir m_dir;

    // The closing slash lets a mask be appended directly, and its length is counted in when
    // relative() cuts the prefix off.
    std::string root() const { return m_dir.path() + "/"; }

    // The found paths below the temporary folder, relative and sorted bytewise.
    std::vector<std::string> relative(const FileList& list) const {
        std::vector<std::string> result;
        // The prefix is cut by length and not compared, so this suits only lists whose paths all
        // lie below root().
        for (const std::string& path : list.toVector())
            result.push_back(path.substr(root().size()));
        // Sorting here makes the expected lists independent of the order the collator gives the
        // FileList.
        std::sort(result.begin(), result.end());
        return result;
    }

    // Uses a new scope for each call, so folders entered by one search do not hide files from the
    // next.
    std::vector<std::string> search(const std::string& mask, bool subDir, int attributes) {
        SearchScope scope;
        return search(mask, subDir, attributes, scope);
    }
    // The caller keeps the scope and can look at it afterwards. A second call with the same scope
    // finds its starting folder entered already, unless the caller clears that record.
    std::vector<std::string> search(const std::string& mask, bool subDir, int attributes,
                                    SearchScope& scope) {
        FileList list(*m_collator);
        suchen(*m_fileSystem, root() + mask, list, subDir, attributes, scope);
        return relative(list);
    }
};

TEST_F(FileSearchTest, FindsByMaskAndAttributesAndNeverEntersDotFolders) {
    // brief.doc and BRIEF.DOC are meant to be two files, so the temporary folder has to lie on a
    // file system that tells upper and lower case apart.
    for (const char* name : {"brief.doc", "brief.docx", "brief.dot", "BRIEF.DOC", "README",
                             ".versteckt.doc", "sub/a.doc", "sub/tief/b.DOC", "sub/c.txt",
                             "old.doc/innen.doc", ".git/g.doc", ".cache/h.doc"}) {
        m_dir.writeFile(name, "x");
    }
    // Read-only and hidden bits of the word change nothing for plain files.
    ::chmod((root() + "brief.doc").c_str(), 0444);

    struct Case {
        const char* label;
        const char* mask;
        bool subDir;
        int attributes;
        std::vector<std::string> expected;
    };
    // The hidden bit adds the file .versteckt.doc, yet no row expects g.doc or h.doc: it does not
    // open .git or .cache. The folder old.doc fits the mask itself but does not appear, only the
    // file inside it does.
    const std::vector<Case> cases = {
        {"top level, hidden bit",
         "*.doc*",
         false,
         kAttrHidden,
         {".versteckt.doc", "BRIEF.DOC", "brief.doc", "brief.docx"}},
        {"top level, word 0", "*.doc*", false, 0, {"BRIEF.DOC", "brief.doc", "brief.docx"}},
        {"read-only and archive bits",
         "*.doc*",
         false,
         kAttrReadOnly | kAttrArchive,
         {"BRIEF.DOC", "brief.doc", "brief.docx"}},
        {"subfolders, hidden bit",
         "*.doc*",
         true,
         kAttrHidden | kAttrSystem,
         {".versteckt.doc", "BRIEF.DOC", "brief.doc", "brief.docx", "old.doc/innen.doc",
          "sub/a.doc", "sub/tief/b.DOC"}},
        {"subfolders, word 0",
         "*.doc*",
         true,
         0,
         {"BRIEF.DOC", "brief.doc", "brief.docx", "old.doc/innen.doc", "sub/a.doc",
          "sub/tief/b.DOC"}},
        {"star dot star finds names without a dot",
         "*.*",
         false,
         0,
         {"BRIEF.DOC", "README", "brief.doc", "brief.docx", "brief.dot"}},
        {"no match", "*.pdf", true, kAttrHidden, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(search(c.mask, c.subDir, c.attributes), c.expected);
    }
}

// Each folder is searched once, under its real path where it has one; links
// back up the tree and between folders end; a link out of the tree is followed.
TEST_F(FileSearchTest, EachFolderOnceUnderItsFirstPath) {
    m_dir.writeFile("a/x.doc", "x");
    m_dir.writeFile("b/y.doc", "y");
    m_dir.writeFile("aussen/z.doc", "z");
    stdfs::create_directory_symlink(m_dir.path(), root() + "a/zurueck");
    stdfs::create_directory_symlink(root() + "a", root() + "b/nach-a");
    stdfs::create_directory_symlink(root() + "b", root() + "a/nach-b");
    // This link gives aussen a second way in, a/nach-b/0-nach-aussen besides a/zurueck/aussen. The
    // list below expects the latter, so a link must not be followed at the moment it is met; the
    // folders already waiting come first.
    stdfs::create_directory_symlink(root() + "aussen", root() + "b/0-nach-aussen");
    // Both searches share this scope. With one scope each, the search from b would enter b again
    // and list y.doc a second time.
    SearchScope scope;
    FileList list(*m_collator);
    suchen(*m_fileSystem, root() + "a/*.doc", list, true, 0, scope);
    suchen(*m_fileSystem, root() + "b/*.doc", list, true, 0, scope);
    // From a: b through a/nach-b, then above a through a/zurueck; b's own search
    // finds b entered already.
    EXPECT_EQ(relative(list),
              (std::vector<std::string>{"a/nach-b/y.doc", "a/x.doc", "a/zurueck/aussen/z.doc"}));
    // From the common parent, every folder comes under its real path.
    EXPECT_EQ(search("*.doc", true, 0),
              (std::vector<std::string>{"a/x.doc", "aussen/z.doc", "b/y.doc"}));

    // A web of links like /sys ends: every folder links to every other.
    for (int i = 0; i < 6; ++i) m_dir.writeFile("netz/" + std::to_string(i) + "/f.doc", "f");
    // Makes 36 links, since each of the six folders also gets one to itself. Without the record of
    // entered folders, the paths through them would have no end.
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 6; ++k) {
            stdfs::create_directory_symlink(
                root() + "netz/" + std::to_string(k),
                root() + "netz/" + std::to_string(i) + "/zu-" + std::to_string(k));
        }
    }
    SearchScope web;
    EXPECT_EQ(search("netz/*.doc", true, 0, web).size(), 6u);
    // Seven folders are netz itself and the six below it; none of the links adds an entry.
    EXPECT_EQ(web.entered.size(), 7u);
}

// The search below a source folder does not go into proc, sysfs and the
// like; it does when it starts on one.
TEST_F(FileSearchTest, PseudoFileSystemsAreEnteredOnlyWhenTheSearchStartsOnOne) {
    m_dir.writeFile("a.doc", "x");
    // /proc/self leads into proc from an ordinary folder, so the walk meets the pseudo file system
    // on its way and not at its start.
    stdfs::create_directory_symlink("/proc/self", root() + "prozess");
    SearchScope scope;
    EXPECT_EQ(search("*", true, 0, scope), (std::vector<std::string>{"a.doc"}));
    // The one folder entered is the temporary folder itself. This tells a link that was not
    // followed from one that was followed and gave no files.
    EXPECT_EQ(scope.entered.size(), 1u);
    FileList list(*m_collator);
    suchen(*m_fileSystem, "/proc/sys/fs/*", list, true, 0);
    // Which files exist there depends on the kernel, so the test asks for a lower bound and no
    // exact list.
    EXPECT_GT(list.size(), 10u);
}

TEST_F(FileSearchTest, TheProgramsOwnTemporariesAreNeverFound) {
    // Only the first name has the complete form, with numbers in both places and .tmp at the end.
    // The others each miss it in one point and must be found: an added extension, a letter in
    // place of the first number, a missing prefix.
    for (const char* name :
         {".halvaro-123-4.tmp", ".halvaro-123-4.tmp.doc", ".halvaro-x-4.tmp", "echt.tmp"}) {
        m_dir.writeFile(name, "x");
    }
    // The hidden bit is needed here. Without it, names with a leading full stop would be left out
    // anyway and the test would show nothing about temporaries.
    EXPECT_EQ(search("*", false, kAttrHidden),
              (std::vector<std::string>{".halvaro-123-4.tmp.doc", ".halvaro-x-4.tmp", "echt.tmp"}));
}

// The target folder inside a source folder is never searched, and the way is
// told once; the walk goes on around it.
TEST_F(FileSearchTest, AnExcludedFolderIsNeverEntered) {
    m_dir.writeFile("quelle.doc", "x");
    m_dir.writeFile("Sicherung/kopie.doc", "x");
    m_dir.writeFile("unter/mehr.doc", "x");
    SearchScope scope;
    // emplace_back puts an empty id into the scope and folderId fills it in place. The test stops
    // if that fails, because the id left in the list would not stand for Sicherung.
    ASSERT_TRUE(m_fileSystem->folderId(root() + "Sicherung", scope.excluded.emplace_back()));
    std::vector<std::string> met;
    scope.excludedMet = [&](const std::string& folder) { met.push_back(folder); };
    EXPECT_EQ(search("*.doc", true, 0, scope),
              (std::vector<std::string>{"quelle.doc", "unter/mehr.doc"}));
    // Exactly one report is expected, and its path ends in a slash like the other folder paths the
    // search hands out.
    EXPECT_EQ(met, std::vector<std::string>{root() + "Sicherung/"});
    // Searched directly, the excluded folder adds nothing either.
    FileList list(*m_collator);
    suchen(*m_fileSystem, root() + "Sicherung/*.doc", list, false, 0, scope);
    EXPECT_TRUE(list.empty());
}

// The caller's visitor may end the search at any entry: the walks stop there.
TEST_F(FileSearchTest, TheVisitorEndsTheSearch) {
    for (int i = 0; i < 20; ++i) m_dir.writeFile("d" + std::to_string(i) + "/f.doc", "x");
    SearchScope scope;
    int seen = 0;
    // Answers true for entries 1 to 4 and false for the fifth. The count staying at 5 then shows
    // that the visitor is not asked again after its refusal.
    scope.entryReached = [&](const std::string&) { return ++seen < 5; };
    // At most four entries were let through before the stop, so fewer than five files can have
    // been found.
    EXPECT_LT(search("*.doc", true, 0, scope).size(), 5u);
    EXPECT_EQ(seen, 5);
    EXPECT_TRUE(scope.ended);
    FileList list(*m_collator);
    suchen(*m_fileSystem, root() + "d3/*.doc", list, true, 0, scope);
    EXPECT_TRUE(list.empty()) << "an ended scope searches no more";
}

TEST_F(FileSearchTest, UnreadableOrMissingFolderAddsNothingAndIsTold) {
    m_dir.writeFile("ok.doc", "x");
    m_dir.writeFile("gesperrt/geheim.doc", "x");
    m_dir.writeFile("gesperrt/tiefer/mehr.doc", "x");
    ::chmod((root() + "gesperrt").c_str(), 0);
    // Runs without root's override because mode 0 would not keep root out of the folder. The
    // reports and the list are folded into one number: the count of files found, or -1 if the
    // reports differ from those expected.
    const int found = test::runWithoutAccessOverride([&] {
        FileList list(*m_collator);
        std::vector<std::string> told;
        SearchScope scope;
        scope.unreadable = [&](const std::string& folder, const Error& error) {
            told.push_back(folder + " " + std::to_string(static_cast<int>(error.kind())));
        };
        suchen(*m_fileSystem, root() + "*.doc", list, true, 0, scope);
        suchen(*m_fileSystem, root() + "fehlt/*.doc", list, true, 0, scope);
        // The folder tiefer has no report of its own: it lies below the locked folder, whose
        // content the walk cannot see. The order is that of the two searches.
        const std::vector<std::string> expected = {
            root() + "gesperrt/ " + std::to_string(static_cast<int>(ErrorKind::AccessDenied)),
            root() + "fehlt/ " + std::to_string(static_cast<int>(ErrorKind::NotFound))};
        return told == expected ? static_cast<int>(list.size()) : -1;
    });
    // ok.doc is the one file that can be reached; neither failure stops the search from returning
    // it.
    EXPECT_EQ(found, 1);
}

// Forwards to the real file system and counts the listings per folder.
class CountingFileSystem final : public test::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    // Keyed by the path exactly as it was asked for, so one folder listed under two spellings
    // would show up as two entries.
    std::map<std::string, int> listings;

    Error listDirectory(const std::string& dir, std::vector<DirEntry>& out) override {
        // Counted before the call is passed on, so a listing that fails counts too.
        ++listings[dir];
        return m_inner.listDirectory(dir, out);
    }
};

TEST_F(FileSearchTest, OneWalkForAllMasksListsEachFolderOnceAndFindsWhatSeparateWalksFind) {
    for (const char* name :
         {"brief.doc", "Brief.DOCX", "notiz.txt", "tabelle.xls", "bild.jpg", "brief", "x/brief.txt",
          "x/y/tabelle.XLSX", "x/y/z/liesmich", "x/y/z/alt.doc", "w/leer.pdf", ".ver/brief.doc"}) {
        m_dir.writeFile(name, "x");
    }
    const std::vector<std::string> masks = {"*.doc*", "*.txt", "*.XLS*", "brief.*"};

    FileList separate(*m_collator);
    // No scope is handed over, so folders listed for one mask are searched again for the next.
    for (const auto& mask : masks) suchen(*m_fileSystem, root() + mask, separate, true, 0);

    CountingFileSystem counting(*m_fileSystem);
    FileList together(*m_collator);
    SearchScope scope;
    searchFolder(counting, root(), masks, together, true, 0, scope);

    // Compares the lists in their own order and not sorted, so one walk must also give the same
    // sequence as four.
    EXPECT_EQ(together.toVector(), separate.toVector());
    // Files that fit two masks count once: brief.doc fits "*.doc*" and "brief.*", x/brief.txt fits
    // "*.txt" and "brief.*". What stays out is bild.jpg, liesmich, leer.pdf and the file below
    // .ver.
    EXPECT_EQ(relative(together).size(), 8u);
    const std::set<std::string> folders = {root(), root() + "x/", root() + "x/y/",
                                           root() + "x/y/z/", root() + "w/"};
    // The loop proves that each folder listed was expected and was listed once; the equal sizes
    // after it prove that none of the expected ones is missing.
    for (const auto& [folder, count] : counting.listings) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(folders.count(folder), 1u);
        EXPECT_EQ(count, 1);
    }
    EXPECT_EQ(counting.listings.size(), folders.size());
}

TEST_F(FileSearchTest, TheVisitorSeesEveryEntryOfTheSubfolderWalk) {
    m_dir.writeFile("a.doc", "x");
    m_dir.writeFile("sub/b.doc", "x");
    m_dir.writeFile(".versteckt/c.doc", "x");
    std::vector<std::string> seen;
    SearchScope visit;
    visit.entryReached = [&](const std::string& place) {
        seen.push_back(place);
        return true;
    };
    search("*.doc", true, 0, visit);
    std::sort(seen.begin(), seen.end());
    // Places end in a slash even when the entry is a file, as in "a.doc/". The folder .versteckt
    // is not told, since the walk does not go into it.
    EXPECT_EQ(seen, (std::vector<std::string>{root() + "a.doc/", root() + "sub/",
                                              root() + "sub/b.doc/"}));

    // Without subfolders the walk has nothing to tell.
    seen.clear();
    // The first search left the starting folder in the record. If it stayed there, the second
    // search would be silent for that reason and the check would prove nothing.
    visit.entered.clear();
    search("*.doc", false, 0, visit);
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace halvaro::fs
