/*
 * Checks how mask entries are turned into file masks and how collectFiles walks the ticked source
 * folders with them. The fixture writes six small files and presets three masks; its tests set the
 * folder lists, run the collection and compare the paths found. collectFiles also changes the
 * settings it is given, adding a separator to the folder entries it uses, so several tests look at
 * the settings after the call.
 */
#include "run/file_collection.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fs/collation.h"
#include "support/temp_dir.h"

namespace halvaro::run {
namespace {

using settings::EntryList;
using test::TempDir;

TEST(MaskOf, TakesTheTextBeforeTheFirstBlank) {
    EXPECT_EQ(maskOf("*.doc* (Word)"), "*.doc*");
    EXPECT_EQ(maskOf("*.pdf"), "*.pdf");
    // Control characters around the mask go once a blank has ended it: here the tab in front and
    // the \x01 before the blank are dropped.
    EXPECT_EQ(maskOf("\t*.rtf\x01 (Rich-Text)"), "*.rtf");
    EXPECT_EQ(maskOf(" *.doc"), "");
    EXPECT_EQ(maskOf("*.txt\t"), "*.txt\t");  // no blank: the whole text
}

class FileCollectionTest : public ::testing::Test {
protected:
    std::unique_ptr<fs::FileSystem> m_fileSystem = fs::makePlatformFileSystem();
    std::unique_ptr<fs::Collator> m_collator = fs::makePlatformCollator();
    TempDir m_dir;
    settings::TBackupSettings m_settings;
    // The source folders whose walk began, in order.
    std::vector<std::string> m_walks;

    FileCollectionTest() {
        for (const char* name : {"Daten/brief.doc", "Daten/brief.docx", "Daten/notiz.txt",
                                 "Daten/tabelle.xls", "Daten/Unter/tief.doc", "Andere/x.txt"}) {
            m_dir.writeFile(name, "x");
        }
        // Of these masks only *.doc* and *.txt take effect, which is why Daten/tabelle.xls is
        // missing from the results.
        m_settings.CheckListBox_FileExt = {
            {"*.doc* (Word)", true}, {"*.xls* (Excel)", false}, {"*.txt (Text)", true}};
    }

    // The found paths below the temporary folder, relative, in list order.
    std::vector<std::string> collect() {
        fs::FileList list(*m_collator);
        CollectionObserver observer;
        // m_walks is added to and not emptied here, so a test that collects twice has to clear it
        // in between.
        observer.folderBegins = [this](const std::string& folder) { m_walks.push_back(folder); };
        collectFiles(*m_fileSystem, m_settings, 0, list, observer);
        std::vector<std::string> result;
        for (const std::string& path : list.toVector()) {
            // The extra 1 skips the separator between the temporary folder and the relative part.
            result.push_back(path.substr(m_dir.path().size() + 1));
        }
        return result;
    }
};

TEST_F(FileCollectionTest, TickedMasksInTickedFoldersOfBothLists) {
    m_settings.CheckListBox_SourceDirs_Single = {{m_dir / "Daten/", true},
                                                 {m_dir / "Andere/", false}};
    // Daten stands in both lists and is walked twice, yet each of its matching files is in the
    // result once.
    m_settings.CheckListBox_SourceDirs_Multi = {{m_dir / "Daten/", true}};
    EXPECT_EQ(collect(), (std::vector<std::string>{"Daten/brief.doc", "Daten/brief.docx",
                                                   "Daten/notiz.txt", "Daten/Unter/tief.doc"}));
    // Once per folder walk, whatever the number of masks.
    EXPECT_EQ(m_walks, (std::vector<std::string>{m_dir / "Daten/", m_dir / "Daten/"}));
}

TEST_F(FileCollectionTest, UsedFolderEntriesGainASeparatorOthersStayAsTheyAre) {
    // Three outcomes in one list: the ticked existing folder is rewritten, the unticked and the
    // missing one keep their text.
    m_settings.CheckListBox_SourceDirs_Single = {
        {m_dir / "Daten", true}, {m_dir / "Andere", false}, {m_dir / "Fehlt", true}};
    EXPECT_EQ(collect().front(), "Daten/brief.doc");
    EXPECT_EQ(
        m_settings.CheckListBox_SourceDirs_Single,
        (EntryList{{m_dir / "Daten/", true}, {m_dir / "Andere", false}, {m_dir / "Fehlt", true}}));
}

TEST_F(FileCollectionTest, WithoutUsableMaskNothingIsFound) {
    m_settings.CheckListBox_SourceDirs_Multi = {{m_dir / "Daten", true}};
    // A mask text beginning with a blank gives the empty mask: the folder is
    // used (and gains its separator) but nothing matches.
    m_settings.CheckListBox_FileExt = {{" *.doc", true}, {"*.txt", false}};
    EXPECT_TRUE(collect().empty());
    EXPECT_EQ(m_settings.CheckListBox_SourceDirs_Multi[0].Text, m_dir / "Daten/");

    // No ticked mask: no folder is even looked at.
    m_settings.CheckListBox_SourceDirs_Multi = {{m_dir / "Daten", true}};
    m_settings.CheckListBox_FileExt = {{"*.doc", false}};
    // The first collect() has already recorded its walk of Daten.
    m_walks.clear();
    EXPECT_TRUE(collect().empty());
    EXPECT_EQ(m_settings.CheckListBox_SourceDirs_Multi[0].Text, m_dir / "Daten");
    EXPECT_TRUE(m_walks.empty());
}

TEST_F(FileCollectionTest, RelativeFolderGivesAbsolutePaths) {
    const std::string before = m_fileSystem->currentDirectory();
    ASSERT_TRUE(m_fileSystem->setCurrentDirectory(m_dir.path()).ok());
    m_settings.CheckListBox_SourceDirs_Single = {{"Andere", true}};
    fs::FileList list(*m_collator);
    collectFiles(*m_fileSystem, m_settings, 0, list);
    // Put back before the checks, since the current directory belongs to the whole process and
    // later tests would inherit it.
    m_fileSystem->setCurrentDirectory(before);
    EXPECT_EQ(list.toVector(), std::vector<std::string>{m_dir / "Andere/x.txt"});
    EXPECT_EQ(m_settings.CheckListBox_SourceDirs_Single[0].Text, "Andere/");
}

}  // namespace
}  // namespace halvaro::run
