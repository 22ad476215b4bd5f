/*
 * Checks which paths applyExclusionFilter takes out of a file list for a given set of exclusion
 * entries. The fixture makes folders but no files, fills a list with fixed paths, runs the filter
 * and keeps the removed and the remaining paths apart. A table of cases then compares both halves
 * with expected paths ordered by the same collator.
 */
#include "run/exclusion_filter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace halvaro::run {
namespace {

using test::TempDir;

class ExclusionFilterTest : public ::testing::Test {
protected:
    std::unique_ptr<fs::FileSystem> m_fileSystem = fs::makePlatformFileSystem();
    std::unique_ptr<fs::Collator> m_collator = fs::makePlatformCollator();
    TempDir m_dir;
    const std::vector<std::string> m_files = {
        "Daten/Temp/a.doc",     "Daten/Temporär/b.doc", "Daten/Tempo.doc", "Daten/Alt/c.doc",
        "Daten/Alt/Tief/d.doc", "Daten/e.doc",          "Anderes/f.doc"};

    ExclusionFilterTest() {
        // daten/alt and Leer are there so that an entry can name an existing folder that holds
        // none of the listed paths.
        for (const char* dir :
             {"Daten/Temp", "Daten/Temporär", "Daten/Alt/Tief", "daten/alt", "Anderes", "Leer"}) {
            m_dir.makeDir(dir);
        }
    }

    struct Outcome {
        std::vector<std::string> removed;
        std::vector<std::string> remaining;
    };

    Outcome filter(const settings::EntryList& excluded) {
        settings::TBackupSettings settings;
        settings.CheckListBox_SourceDirs_Exclude = excluded;
        fs::FileList list(*m_collator);
        for (const auto& file : m_files) list.add(m_dir / file);
        // The call returns the removed paths and takes them out of list in place, so remaining can
        // be filled only afterwards.
        Outcome outcome{applyExclusionFilter(*m_fileSystem, *m_collator, settings, list), {}};
        for (const std::string& path : list.toVector()) outcome.remaining.push_back(path);
        return outcome;
    }

    // The paths of `relative` in list order.
    std::vector<std::string> sorted(const std::vector<std::string>& relative) const {
        // Expected paths take their order from a FileList too, so the cases need not know how the
        // platform sorts umlauts and letter case.
        fs::FileList list(*m_collator);
        for (const auto& path : relative) list.add(m_dir / path);
        return list.toVector();
    }
};

TEST_F(ExclusionFilterTest, RemovesFilesWhosePathContainsATickedExistingFolder) {
    struct Case {
        const char* label;
        settings::EntryList excluded;
        std::vector<std::string> removed;
    };
    // Entries match as text: Daten/Temp without a separator also begins Daten/Temporär/b.doc and
    // Daten/Tempo.doc, so all three go. Daten/e.doc equals a listed path yet removes nothing,
    // because no such folder exists.
    const std::vector<Case> cases = {
        {"with trailing separator", {{m_dir / "Daten/Temp/", true}}, {"Daten/Temp/a.doc"}},
        {"without trailing separator",
         {{m_dir / "Daten/Temp", true}},
         {"Daten/Temp/a.doc", "Daten/Temporär/b.doc", "Daten/Tempo.doc"}},
        {"nested folders, each file once",
         {{m_dir / "Daten/Alt/", true},
          {m_dir / "Daten/", true},
          {m_dir / "Daten/Alt/Tief/", true}},
         {"Daten/Temp/a.doc", "Daten/Temporär/b.doc", "Daten/Tempo.doc", "Daten/Alt/c.doc",
          "Daten/Alt/Tief/d.doc", "Daten/e.doc"}},
        {"other letter case", {{m_dir / "daten/alt/", true}}, {}},
        {"unticked", {{m_dir / "Daten/Alt/", false}}, {}},
        {"missing folder", {{m_dir / "Daten/Fehlt/", true}, {m_dir / "Daten/e.doc", true}}, {}},
        {"outside every source folder", {{m_dir / "Leer/", true}}, {}},
        {"every file", {{m_dir.path() + "/", true}}, {m_files.begin(), m_files.end()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto outcome = filter(c.excluded);
        EXPECT_EQ(outcome.removed, sorted(c.removed));
        std::vector<std::string> kept;
        // What a case does not name as removed must still be there, so a filter that drops too
        // much fails as well.
        for (const auto& file : m_files) {
            if (std::find(c.removed.begin(), c.removed.end(), file) == c.removed.end()) {
                kept.push_back(file);
            }
        }
        EXPECT_EQ(outcome.remaining, sorted(kept));
    }
}

}  // namespace
}  // namespace halvaro::run
