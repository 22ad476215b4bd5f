/*
 * Runs SettingsFile::DoSetup on files in a temporary folder and checks what ends up in the
 * settings record, the window position and the file itself. A typical test puts a settings file in
 * place, calls read or write, which are the same DoSetup with its first argument false or true,
 * and compares the result with a record built from the defaults. The fixture's SettingsFile works
 * with the fixture's collator, so a hook set on that collator runs inside a DoSetup in progress. A
 * successful DoSetup leaves the process in the program's folder, which is why the fixture goes
 * back to the starting folder at the end. The window rule, keepOnWorkArea, is also checked
 * directly with a table of positions.
 */
#include "settings/settings_file.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

#include "fs/collation.h"
#include "fs/file_system.h"
#include "settings/settings_table.h"
#include "settings/text_encoding.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"

namespace halvaro::settings {
namespace {

using namespace std::string_literals;
namespace stdfs = std::filesystem;

// Left, top, width and height. On this area a stored Left up to 1895 and a stored Top up to 1055
// count as visible, 25 pixels short of the far edges.
constexpr WorkArea kScreen{0, 0, 1920, 1080};

// The platform collator, with a hook that runs on every comparison.
class HookedCollator : public fs::Collator {
public:
    explicit HookedCollator(std::unique_ptr<fs::Collator> inner) : m_inner(std::move(inner)) {}
    // May be empty: compare tests it first, so an unset hook costs nothing and assigning nullptr
    // switches it off again.
    std::function<void()> onCompare;

    int compare(std::string_view a, std::string_view b) const override {
        // The hook runs before the real comparison, so an exception thrown by it leaves through
        // whatever sort is calling.
        if (onCompare) onCompare();
        return m_inner->compare(a, b);
    }
    // Passed on without the hook, so onCompare sees only the calls to compare.
    int compareIgnoringCase(std::string_view a, std::string_view b) const override {
        return m_inner->compareIgnoringCase(a, b);
    }

private:
    std::unique_ptr<fs::Collator> m_inner;
};

class SettingsFileTest : public ::testing::Test {
protected:
    // This body runs before the members are destroyed, so the process has already left the
    // temporary folder when m_dir goes away.
    ~SettingsFileTest() override { stdfs::current_path(m_startFolder); }

    std::string settingsPath() const { return m_dir / kSettingsFileName; }
    // copy_file throws when the target exists, so a test that installs a second fixture has to
    // remove the first one beforehand.
    void install(const std::string& fixture) {
        stdfs::copy_file(std::string(HALVARO_TEST_DATA_DIR) + "/" + fixture, settingsPath());
    }
    void writeSettings(const std::string& content) { m_dir.writeFile(kSettingsFileName, content); }
    std::string fileContent() const { return test::readFile(settingsPath()); }

    // Both arguments are filled in place. The position is also input: it is what remains when the
    // file has no usable Left or Top.
    bool read(TBackupSettings& settings, WindowPosition& position) {
        return m_file.DoSetup(false, settings, position, kScreen);
    }
    // Takes copies, so a temporary can be passed and nothing DoSetup does to the record or the
    // position reaches the caller.
    bool write(TBackupSettings settings, WindowPosition position = {100, 100}) {
        return m_file.DoSetup(true, settings, position, kScreen);
    }
    // What reading the present file gives a freshly started window.
    TBackupSettings readFresh() {
        TBackupSettings settings;
        WindowPosition position{100, 100};
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(read(settings, position));
        return settings;
    }
    // Puts a list in the order that reading gives it, so that a written record can be compared
    // with the one read back. Entries that compare equal keep their relative order.
    void sortLikeTheWindow(EntryList& list) const {
        std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
            return m_collator.compare(a.Text, b.Text) < 0;
        });
    }

    // Taken when the fixture is built, before a DoSetup can change the current folder.
    const stdfs::path m_startFolder = stdfs::current_path();
    test::TempDir m_dir;
    std::unique_ptr<fs::FileSystem> m_fileSystem = fs::makePlatformFileSystem();
    // Has to be declared before m_file, which gets it by reference: HookedCollator cannot be
    // copied, and a hook set later still takes effect in m_file's sorting.
    HookedCollator m_collator{fs::makePlatformCollator()};
    SettingsFile m_file{*m_fileSystem, m_collator, {m_dir / "setup.qvs", m_dir.path() + "/"}};
};

TEST_F(SettingsFileTest, FirstStartWithoutFileKeepsDefaultsAndBuiltInMasks) {
    TBackupSettings settings;
    WindowPosition position{200, 150};
    ASSERT_TRUE(read(settings, position));
    EXPECT_EQ(settings, TBackupSettings{});
    EXPECT_EQ(settings.CheckListBox_FileExt.size(), 4u);
    EXPECT_EQ(settings.Panel_Path, "Backup/");
    EXPECT_EQ(position, (WindowPosition{200, 150}));
    // Relative paths among the settings mean folders inside the program's folder.
    EXPECT_EQ(stdfs::current_path(), stdfs::path(m_dir.path()));
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(stdfs::exists(settingsPath()));

    // The position is checked against the work area even when there is no file to read it from:
    // -40 lies left of the area and 1070 is beyond 1055, so each becomes 0 + 10.
    WindowPosition offScreen{-40, 1070};
    ASSERT_TRUE(read(settings, offScreen));
    EXPECT_EQ(offScreen, (WindowPosition{10, 10}));
}

TEST_F(SettingsFileTest, ReadsAHandEditedFile) {
    install("hand_edited.qvs");
    TBackupSettings settings;
    WindowPosition position{100, 100};
    ASSERT_TRUE(read(settings, position));

    // 5000 is greater than 1895, so Left becomes 10, while 32 lies inside the area and stands.
    EXPECT_EQ(position, (WindowPosition{10, 32}));  // Left=5000 brought back, Top=0x20
    // Starts from the defaults and changes only what the fixture sets, so the closing comparison
    // also catches a field that reading altered without cause.
    TBackupSettings expected;
    expected.Panel_Path = "";  // present but empty: not the default
    // Switches are read as whole numbers, decimal or with 0x: zero is off and other numbers,
    // negative ones too, are on. Text that is no number gives that switch's default, which may be
    // on or off.
    expected.CheckBox_TimeFolder = false;
    expected.CheckBox_File_Archiv = true;     // "junk": default
    expected.CheckBox_File_ReadOnly = false;  // 0x0
    expected.CheckBox_File_System = true;     // empty: default
    expected.CheckBox_File_Hidden = true;     // 2
    expected.CheckBox_FileIsInUse = true;     // -1
    expected.CheckBox_ShowProgress = false;
    expected.CheckBox_ShowProgress_Live = true;  // "1"
    expected.CheckBox_Log_Errors = true;         // "0 ": no number, default
    expected.CheckBox_Log_FileNames = true;
    expected.CheckBox_Log_Hints = true;           // 0x10
    expected.CheckBox_CheckFileTimeDate = false;  // "yes": default
    expected.CheckBox_StatusColored = false;
    expected.CheckBox_VerifyCopies = false;  // a file older than the key: off
    expected.Edit_SetRoot = "/home/anna/";
    expected.RadioGroup_FileHandling = 2;  // 7
    // A section without keys leaves the built-in masks; keys 0..3 of a
    // section of three keys are read, so key 7 is not.
    expected.CheckListBox_SourceDirs_Multi = {{"  /srv/Leerzeichen vorn/", true}};
    // Sorted; each tick stays with its own entry; a missing tick is ticked.
    expected.CheckListBox_SourceDirs_Single = {
        {"/home/anna/Ärger/", true}, {"/home/anna/Bilder/", true}, {"/home/anna/Zeta/", false}};
    // The expected order puts Ärger before Bilder. Sorting by bytes would put it after Zeta, since
    // the UTF-8 form of Ä starts above every ASCII letter, so this also shows that the collator is
    // used.
    EXPECT_EQ(settings, expected);
}

// The choice runs from -1 to 2. A number outside is moved to the nearer end, so 7 gives 2 and -5
// gives -1, whereas text that is no number gives the default 0.
TEST_F(SettingsFileTest, ChoiceOfFileHandlingIsKeptInRange) {
    const struct {
        const char* value;
        int expected;
    } cases[] = {{"7", 2},   {"-5", -1},          {"-1", -1},        {"2", 2},
                 {"0x1", 1}, {"-2147483648", -1}, {"2147483647", 2}, {"eins", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        writeSettings("[Halvaro]\nRadioGroup_FileHandling="s + c.value + "\n");
        EXPECT_EQ(readFresh().RadioGroup_FileHandling, c.expected);
    }
}

// Each axis is judged alone. A coordinate before the area's start, or beyond the start-independent
// limit of size minus 25, becomes start plus 10: 1900 > 1920 - 25 gives 10, but 1895 stays. In the
// shifted area 1000 > 1000 - 25 gives 100 + 10 = 110, although the right edge is at 1100. The
// extreme integers must come out the same way, so the arithmetic must not overflow.
TEST(KeepOnWorkArea, MovesAWindowThatLeavesTheWorkArea) {
    const struct {
        const char* name;
        WorkArea area;
        // With a window size as third and fourth value, the window is also pulled back from the
        // far edges: 1920 - 481 = 1439 and 1080 - 537 = 543. If it is larger than the area, the
        // near edge wins: 480 - 537 would be -57, so Top becomes 0. Cases with two numbers give no
        // size, and there 1895 stays.
        WindowPosition stored;
        WindowPosition expected;
    } cases[] = {
        {"far right", kScreen, {5000, 500}, {10, 500}},
        {"25 pixels over the width", kScreen, {1900, 500}, {10, 500}},
        {"just inside", kScreen, {1895, 1055}, {1895, 1055}},
        {"below", kScreen, {300, 1056}, {300, 10}},
        {"left and above", kScreen, {-1, -1}, {10, 10}},
        {"origin", kScreen, {0, 0}, {0, 0}},
        {"largest numbers", kScreen, {INT_MAX, INT_MAX}, {10, 10}},
        {"smallest numbers", kScreen, {INT_MIN, INT_MIN}, {10, 10}},
        // The far tests use the width and height, not the right and bottom edges.
        {"shifted work area", {100, 50, 1000, 700}, {1000, 600}, {110, 600}},
        {"left of shifted area", {100, 50, 1000, 700}, {99, 49}, {110, 60}},
        // The whole window comes onto the work area, its top edge first.
        {"window past the right edge", kScreen, {1895, 100, 481, 537}, {1439, 100, 481, 537}},
        {"window past the bottom edge", kScreen, {100, 1000, 481, 537}, {100, 543, 481, 537}},
        {"window fits", kScreen, {1439, 543, 481, 537}, {1439, 543, 481, 537}},
        {"taller than the work area", {0, 0, 910, 480}, {5, 200, 481, 537}, {5, 0, 481, 537}},
        {"wider than a shifted area",
         {100, 50, 400, 700},
         {150, 60, 481, 537},
         {100, 60, 481, 537}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keepOnWorkArea(c.stored, c.area), c.expected);
    }
}

TEST_F(SettingsFileTest, ReadsWindows1252AndUtf16Files) {
    install("windows1252.qvs");
    const TBackupSettings legacy = readFresh();
    EXPECT_EQ(legacy.Panel_Path, R"(D:\Sicherung\Bücher\)");
    EXPECT_EQ(legacy.Edit_SetRoot, R"(C:\Daten\Größe\)");
    // The euro sign tells Windows-1252 from Latin-1, which has no such character.
    EXPECT_EQ(legacy.CheckListBox_FileExt, (EntryList{{"*.txt (Text für Briefe €)", true}}));

    for (const char* fixture : {"utf16le.qvs", "utf16be.qvs"}) {
        SCOPED_TRACE(fixture);
        // Clears the file of the previous round, or the Windows-1252 one in the first round, since
        // install does not overwrite.
        stdfs::remove(settingsPath());
        install(fixture);
        TBackupSettings settings;
        WindowPosition position{100, 100};
        ASSERT_TRUE(read(settings, position));
        EXPECT_EQ(position.Left, 300);
        EXPECT_EQ(settings.Panel_Path, "/srv/Sicherung/Bücher/");
        EXPECT_EQ(settings.Edit_SetRoot, "/home/jürgen/");
        EXPECT_EQ(settings.RadioGroup_FileHandling, 1);
        // The emoji lies outside the basic plane and takes a surrogate pair in UTF-16, so the two
        // halves must be joined into one character in either byte order.
        EXPECT_EQ(settings.CheckListBox_SourceDirs_Exclude,
                  (EntryList{{"/home/jürgen/Größe 😀/", false}}));

        // Written back as UTF-8 with the file's line breaks, every character stays.
        ASSERT_TRUE(write(settings, position));
        EXPECT_TRUE(fileContent().starts_with(std::string(kUtf8Bom) + "[Halvaro]\r\nLeft=300\r\n"));
        EXPECT_EQ(readFresh(), settings);
    }
}

TEST_F(SettingsFileTest, NewFileHoldsTheKeysInTheirOrder) {
    TBackupSettings settings;
    settings.Panel_Path = "/srv/Sicherung/";
    settings.RadioGroup_FileHandling = 1;
    settings.CheckListBox_FileExt = {{"*.pdf Dokumente", true}};
    settings.CheckListBox_SourceDirs_Multi = {{"/home/anna/", false}, {"/home/bernd/", true}};
    ASSERT_TRUE(write(settings, {120, 80}));
    // Compared as a whole, so a changed order, an extra key or another blank line fails. List
    // texts are in quotes while these plain values are not, each entry is followed by its own
    // tick, and the two lists left untouched get no section.
    EXPECT_EQ(fileContent(), std::string(kUtf8Bom) +
                                 "[Halvaro]\n"
                                 "Left=120\n"
                                 "Top=80\n"
                                 "Panel_Path=/srv/Sicherung/\n"
                                 "CheckBox_TimeFolder=1\n"
                                 "CheckBox_File_Archiv=1\n"
                                 "CheckBox_File_ReadOnly=1\n"
                                 "CheckBox_File_System=1\n"
                                 "CheckBox_File_Hidden=1\n"
                                 "CheckBox_FileIsInUse=0\n"
                                 "CheckBox_ShowProgress=1\n"
                                 "CheckBox_ShowProgress_Live=0\n"
                                 "CheckBox_Log_Errors=1\n"
                                 "CheckBox_Log_FileNames=0\n"
                                 "CheckBox_Log_Hints=0\n"
                                 "CheckBox_CheckFileTimeDate=0\n"
                                 "CheckBox_StatusColored=1\n"
                                 "CheckBox_VerifyCopies=0\n"
                                 "Edit_SetRoot=\n"
                                 "RadioGroup_FileHandling=1\n"
                                 "SpinEdit_WarnDays=7\n"
                                 "CheckBox_NotifySuccess=0\n"
                                 "\n"
                                 "[CheckListBox_FileExt]\n"
                                 "0=\"*.pdf Dokumente\"\n"
                                 "Checked_0=1\n"
                                 "\n"
                                 "[CheckListBox_SourceDirs_Multi]\n"
                                 "0=\"/home/anna/\"\n"
                                 "Checked_0=0\n"
                                 "1=\"/home/bernd/\"\n"
                                 "Checked_1=1\n");
    // The same settings saved again give the same file.
    const std::string first = fileContent();
    ASSERT_TRUE(write(settings, {120, 80}));
    EXPECT_EQ(fileContent(), first);
}

TEST_F(SettingsFileTest, WriteThenReadKeepsEveryValueAndUnknownLines) {
    // Holds three things to watch: lines the program does not know, a Left that must be replaced
    // where it stands, and an old exclude list that an empty list has to remove.
    writeSettings(
        "; Kommentar bleibt\n"
        "[Halvaro]\n"
        "Unbekannt=bleibt\n"
        "Left=1\n"
        "\n"
        "[Fremd]\n"
        "Schlüssel=Wert mit ä\n"
        "\n"
        "[CheckListBox_SourceDirs_Exclude]\n"
        "0=\"/alt/\"\n"
        "Checked_0=1\n");

    TBackupSettings settings;
    settings.Panel_Path = "/mnt/Sicherung Größe/M\xFCller/"s;  // not UTF-8: a Linux name
    settings.Edit_SetRoot = "/home/jürgen/";
    settings.RadioGroup_FileHandling = 2;
    // Every switch from here to CheckBox_VerifyCopies is set against its default, so one that is
    // not written or not read shows up as a difference.
    settings.CheckBox_TimeFolder = false;
    settings.CheckBox_File_Archiv = false;
    settings.CheckBox_File_ReadOnly = false;
    settings.CheckBox_File_System = false;
    settings.CheckBox_File_Hidden = false;
    settings.CheckBox_FileIsInUse = true;
    settings.CheckBox_ShowProgress = false;
    settings.CheckBox_ShowProgress_Live = true;
    settings.CheckBox_Log_Errors = false;
    settings.CheckBox_Log_FileNames = true;
    settings.CheckBox_Log_Hints = true;
    settings.CheckBox_CheckFileTimeDate = true;
    settings.CheckBox_StatusColored = false;
    settings.CheckBox_VerifyCopies = true;
    // The masks cover what quoting has to preserve: a leading blank, a trailing blank, quotes
    // inside the text, and a text that is itself wholly in quotes.
    settings.CheckListBox_FileExt = {{"*.doc* (Word)", true},
                                     {" *.führend", false},
                                     {"*.txt \"zitiert\" ", true},
                                     {"\"ganz zitiert\"", false}};
    settings.CheckListBox_SourceDirs_Single = {{"/srv/M\xFCller/"s, true}, {"/srv/Ärger/", false}};
    settings.CheckListBox_SourceDirs_Multi = {{"/home/anna/", true}};
    settings.CheckListBox_SourceDirs_Exclude = {};
    // Reading returns lists sorted, so these two are sorted before they are compared. The other
    // two hold at most one entry and need no sorting.
    for (auto* list : {&settings.CheckListBox_FileExt, &settings.CheckListBox_SourceDirs_Single}) {
        sortLikeTheWindow(*list);
    }
    ASSERT_TRUE(write(settings, {640, 480}));

    TBackupSettings back;
    // Differs from the written position, so 640 and 480 can only have come from the file.
    WindowPosition position{0, 0};
    ASSERT_TRUE(read(back, position));
    // An empty list leaves no section, so the record's list stays as it was.
    EXPECT_EQ(back.CheckListBox_SourceDirs_Exclude, EntryList{});
    EXPECT_EQ(back, settings);
    EXPECT_EQ(position, (WindowPosition{640, 480}));

    const std::string text = fileContent();
    EXPECT_TRUE(text.starts_with(std::string(kUtf8Bom) +
                                 "; Kommentar bleibt\n[Halvaro]\nUnbekannt=bleibt\nLeft=640\n"));
    // Keys added to [Halvaro] go before the blank line that separates it from the next section, so
    // the gap is still there.
    EXPECT_NE(text.find("\n\n[Fremd]\nSchlüssel=Wert mit ä\n\n"), std::string::npos);
    // The section was in the old file, so this shows that writing an empty list takes an existing
    // section out.
    EXPECT_EQ(text.find("[CheckListBox_SourceDirs_Exclude]"), std::string::npos);
}

// An empty list is written as no section, and a missing section reads as the built-in masks. An
// emptied mask list therefore does not last beyond the next read.
TEST_F(SettingsFileTest, EmptyMaskListComesBackAsTheBuiltInMasks) {
    TBackupSettings settings;
    settings.CheckListBox_FileExt.clear();
    ASSERT_TRUE(write(settings));
    EXPECT_EQ(fileContent().find("CheckListBox_FileExt"), std::string::npos);
    EXPECT_EQ(readFresh().CheckListBox_FileExt, builtInMasks());
}

TEST_F(SettingsFileTest, WritingOverAHandEditedFileRewritesTheListsOnly) {
    install("hand_edited.qvs");
    TBackupSettings settings;
    WindowPosition position{100, 100};
    ASSERT_TRUE(read(settings, position));
    // Writes the corrected values: reading turned Left=5000 into 10, and 0x20 comes back in
    // decimal as 32. The section and key are found whatever their case.
    ASSERT_TRUE(write(settings, position));
    const std::string text = fileContent();
    // Known keys keep their lines and spelling, unknown ones stay.
    EXPECT_NE(text.find("[halvaro]\nLeft=10\nTOP=32\nPanel_Path=\n"), std::string::npos);
    // A key the file was written without comes after its section's last line.
    EXPECT_NE(text.find("RadioGroup_FileHandling=2\nUnbekannt=bleibt\nCheckBox_VerifyCopies=0\n"
                        "SpinEdit_WarnDays=7\nCheckBox_NotifySuccess=0\n\n[Fremd]\n"),
              std::string::npos);
    // The lists are written anew from the record, so text in them that reading passed over is gone
    // afterwards.
    EXPECT_EQ(text.find("nicht gelesen"), std::string::npos);
    EXPECT_EQ(readFresh(), settings);
}

// Whether the folder or the file forbids it, the write has to report failure and leave both the
// content and the folder listing unchanged.
TEST_F(SettingsFileTest, RefusedWriteLeavesTheOldFileAsItWas) {
    const std::string old = "[Halvaro]\nLeft=1\nUnbekannt=bleibt\n";
    const struct {
        const char* name;
        stdfs::perms folder;
        stdfs::perms file;
    } cases[] = {
        {"folder not writable", stdfs::perms::owner_read | stdfs::perms::owner_exec,
         stdfs::perms::owner_read | stdfs::perms::owner_write},
        {"file write-protected", stdfs::perms::owner_all, stdfs::perms::owner_read},
        {"file unreadable", stdfs::perms::owner_all, stdfs::perms::owner_write},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens the folder again first, since the file cannot be created in a folder without write
        // permission.
        stdfs::permissions(m_dir.path(), stdfs::perms::owner_all);
        writeSettings(old);
        stdfs::permissions(settingsPath(), c.file);
        stdfs::permissions(m_dir.path(), c.folder);
        TBackupSettings settings;
        // Different from the old file, so a write that went through would be noticed.
        settings.Panel_Path = "/neu/";
        // Root is not bound by permission bits, so the write has to run without that privilege for
        // the refusal to appear.
        const int result = test::runWithoutAccessOverride([&] { return write(settings) ? 1 : 0; });
        // Not an ASSERT: leaving the test here would skip the next two lines, which restore the
        // permissions.
        EXPECT_EQ(result, 0);
        stdfs::permissions(m_dir.path(), stdfs::perms::owner_all);
        // The write-only case needs read permission back before the content can be compared.
        stdfs::permissions(settingsPath(), stdfs::perms::owner_read | stdfs::perms::owner_write);
        EXPECT_EQ(fileContent(), old);
        // Nothing half-written left beside it.
        EXPECT_EQ(std::distance(stdfs::directory_iterator(m_dir.path()), {}), 1);
    }
}

// The file format has one value per line, so a line break inside a value would turn its remainder
// into a separate line. Both \n and a lone \r are refused, in a list entry as in a plain value,
// and then the whole save is dropped: even Left keeps its old 1.
TEST_F(SettingsFileTest, TextWithALineBreakIsNotWritten) {
    writeSettings("[Halvaro]\nLeft=1\n");
    TBackupSettings settings;
    settings.CheckListBox_SourceDirs_Multi = {{"/srv/neue\nZeile/", true}};
    EXPECT_FALSE(write(settings));
    EXPECT_EQ(fileContent(), "[Halvaro]\nLeft=1\n");
    settings.CheckListBox_SourceDirs_Multi.clear();
    settings.Panel_Path = "/srv/a\rb/";
    EXPECT_FALSE(write(settings));
    EXPECT_EQ(fileContent(), "[Halvaro]\nLeft=1\n");
    EXPECT_TRUE(write(TBackupSettings{}));  // the busy flag was cleared
}

TEST_F(SettingsFileTest, FifoUnderTheNameIsNeverOpened) {
    // Opening it would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo(settingsPath().c_str(), 0600), 0);
    // Reading treats the FIFO like a missing file and succeeds with the defaults; only writing
    // reports failure.
    EXPECT_EQ(readFresh(), TBackupSettings{});
    EXPECT_FALSE(write(TBackupSettings{}));
    EXPECT_TRUE(stdfs::is_fifo(settingsPath()));
}

TEST_F(SettingsFileTest, ProgramFolderThatCannotBeEnteredFails) {
    // Neither the program file nor its folder exists, so DoSetup cannot enter the folder.
    SettingsFile elsewhere(*m_fileSystem, m_collator,
                           {m_dir / "fehlt/setup.qvs", m_dir / "fehlt/"});
    TBackupSettings settings;
    // A value that is not the default, so a reset to defaults would be noticed as well as a read.
    settings.Panel_Path = "unverändert";
    WindowPosition position{1, 2};
    EXPECT_FALSE(elsewhere.DoSetup(false, settings, position, kScreen));
    EXPECT_FALSE(elsewhere.DoSetup(true, settings, position, kScreen));
    EXPECT_EQ(settings.Panel_Path, "unverändert");
    EXPECT_EQ(position, (WindowPosition{1, 2}));
    // A failed call must not create the folder either.
    EXPECT_FALSE(stdfs::exists(m_dir / "fehlt"));
}

TEST_F(SettingsFileTest, SecondCallWhileOneRunsIsTurnedAway) {
    // Two entries in the wrong order: the read has to sort them, and that sort calls compare,
    // which is where the hook gets in.
    writeSettings("[CheckListBox_SourceDirs_Multi]\n0=\"/b/\"\n1=\"/a/\"\n");
    int nested = 0;
    int nestedResults = 0;
    // Runs while the outer read is still in progress, so both nested calls, one read and one
    // write, must return false. Each success would add 1 to nestedResults.
    m_collator.onCompare = [&] {
        TBackupSettings other;
        WindowPosition position;
        ++nested;
        nestedResults += m_file.DoSetup(false, other, position, kScreen) ? 1 : 0;
        nestedResults += m_file.DoSetup(true, other, position, kScreen) ? 1 : 0;
    };
    TBackupSettings settings;
    EXPECT_EQ(readFresh().CheckListBox_SourceDirs_Multi, (EntryList{{"/a/", true}, {"/b/", true}}));
    // Without this check the next one would also pass if the hook had never run.
    EXPECT_GT(nested, 0);
    EXPECT_EQ(nestedResults, 0);

    // An error that escapes a call clears the flag as well.
    m_collator.onCompare = [] { throw std::runtime_error("Abbruch"); };
    WindowPosition position;
    EXPECT_THROW(read(settings, position), std::runtime_error);
    // Removes the throwing hook, so the next read can only fail if the flag is still set.
    m_collator.onCompare = nullptr;
    EXPECT_TRUE(read(settings, position));
}

TEST_F(SettingsFileTest, HostileFileGivesDefaultsWhereItMust) {
    std::string hostile;
    // 7919 is odd, so every run of 256 bytes holds each byte value exactly once, including NUL, CR
    // and LF. The sequence starts 13, 252. The product stays below 1.6 billion and fits in an int.
    for (int i = 0; i < 200000; ++i) hostile += static_cast<char>((i * 7919 + 13) % 256);
    hostile += "\n[Halvaro]\n";
    // The s suffix keeps the NUL and what follows; as a plain C string the line would end there.
    hostile += "Left=12\0\n"s;                                   // NUL: no number
    hostile += "Top=2147483647\n";                               // must not overflow
    hostile += "Panel_Path=" + std::string(100000, 'x') + "\n";  // cut to 2047
    hostile += "Edit_SetRoot=" + std::string(std::size_t{10} << 20, '\x01') + "\n";
    hostile += "RadioGroup_FileHandling=\xFF\xFE\n";
    // The same list section comes 3000 times with other sections between. Only the first one
    // counts, hence the single entry /x0/ below.
    for (int i = 0; i < 3000; ++i) {
        hostile += "[CheckListBox_SourceDirs_Multi]\n0=\"/x" + std::to_string(i) + "/\"\n";
        hostile += "[S" + std::to_string(i) + "]\nk=v\n";
    }
    writeSettings(hostile);

    TBackupSettings settings;
    WindowPosition position{300, 400};
    ASSERT_TRUE(read(settings, position));
    // Left is no number and keeps the 300 passed in. Top is read as 2147483647, lies beyond 1055
    // and becomes 10.
    EXPECT_EQ(position, (WindowPosition{300, 10}));
    EXPECT_EQ(settings.Panel_Path, std::string(2047, 'x'));
    EXPECT_EQ(settings.Edit_SetRoot, std::string(2047, '\x01'));
    EXPECT_EQ(settings.RadioGroup_FileHandling, 0);
    EXPECT_EQ(settings.CheckListBox_SourceDirs_Multi, (EntryList{{"/x0/", true}}));
    EXPECT_EQ(settings.CheckListBox_FileExt, builtInMasks());

    // A list section of many keys is read whole.
    std::string big = "[CheckListBox_SourceDirs_Single]\n";
    // Keys run downwards, so the result depends on sorting. Adding 100000 gives every name six
    // digits, so text order is number order: key 0 gives /d100000/ unticked and key 49999 gives
    // /d149999/ ticked.
    for (int i = 49999; i >= 0; --i) {
        big += std::to_string(i) + "=\"/d" + std::to_string(100000 + i) + "/\"\nChecked_" +
               std::to_string(i) + "=" + std::to_string(i % 2) + "\n";
    }
    writeSettings(big);
    const EntryList list = readFresh().CheckListBox_SourceDirs_Single;
    // Fatal on purpose: front and back on an empty list are undefined.
    ASSERT_EQ(list.size(), 50000u);
    EXPECT_EQ(list.front(), (TListEntry{"/d100000/", false}));
    EXPECT_EQ(list.back(), (TListEntry{"/d149999/", true}));
}

// The table is the one list of settings: every setting it names as stored
// survives a write and a read with a value other than its default, and the
// others are never written.
TEST_F(SettingsFileTest, EverySettingOfTheTableIsWrittenAndReadBack) {
    TBackupSettings changed;
    for (const Setting& setting : settingsTable()) {
        // Each kind of setting has its own handler here, so a new kind in the table needs one too
        // before this compiles.
        std::visit(Overloaded{
                       [&](const TextSetting& text) {
                           // The key is part of the value, so two settings swapped on the way
                           // would be noticed.
                           changed.*text.field = "/anders/" + setting.key + "/";
                       },
                       [&](const FlagSetting& flag) { changed.*flag.field = !flag.fallback; },
                       [&](const ChoiceSetting& choice) {
                           // Takes the highest value, or the lowest if the default is already the
                           // highest; the result differs from the default as long as the range has
                           // more than one value.
                           changed.*choice.field =
                               choice.fallback == choice.highest ? choice.lowest : choice.highest;
                       },
                       [&](const ListSetting& list) {
                           changed.*list.field = {{"/eintrag/" + setting.key + "/", true}};
                       },
                   },
                   setting.value);
    }
    ASSERT_NE(changed, TBackupSettings{});
    ASSERT_TRUE(write(changed));

    const TBackupSettings back = readFresh();
    const std::string text = fileContent();
    for (const Setting& setting : settingsTable()) {
        SCOPED_TRACE(setting.key);
        // Looks for the key anywhere in the file. A setting that is not stored must therefore not
        // have a key that is part of a stored key's name.
        EXPECT_EQ(text.find(setting.key) != std::string::npos, setting.stored);
        TBackupSettings expected;
        std::visit(
            [&](const auto& kind) {
                // Works for every kind because each has a field and a fallback. A setting that is
                // not stored has to come back as its fallback, although the written record held
                // another value.
                expected.*kind.field = setting.stored ? changed.*kind.field : kind.fallback;
                EXPECT_EQ(back.*kind.field, expected.*kind.field);
            },
            setting.value);
    }
}

}  // namespace
}  // namespace halvaro::settings
