/*
 * Checks how a status log becomes RTF, from three sides. The fixture saves a small styled log to a
 * temporary folder under a fixed clock; its tests compare the file with the writer's output and
 * read it back through the external unrtf program, as text and as HTML. A separate test feeds the
 * writer characters that need escaping and looks for the exact control words. The last one builds
 * whole reports in the order log, summary, report, save time, RTF, and compares them with stored
 * files.
 */
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

#include "fs/file_system.h"
#include "run/rtf_writer.h"
#include "run/run_summary.h"
#include "run/save_status_log.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace halvaro::run {
namespace {

// Runs `command` and returns what it wrote to stdout.
std::string output(const std::string& command) {
    // If popen fails, the pointer is null: the loop does not start, pclose is not called and the
    // result is empty. The exit status is dropped, so a reader that cannot run shows up only as
    // text the checks fail to find.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out;
}

// Written unescaped, the first closing brace would end an RTF group and the rest would be read as
// a hyperlink field.
const std::string kInjection = "/daten/}{\\field{\\*\\fldinst HYPERLINK http://evil.example}}.doc";

class SavedLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_log = {
            {"", {}, kRegular},
            {"[14:03:12(345)]Kopiert [" + kInjection + "]", Rgb{0, 128, 0}, kRegular},
            {"[14:03:12(346)]Error [/daten/Übersicht-Größe.doc] ErrorCode [5](E/A-Fehler)",
             Rgb{255, 0, 0}, kRegular},
            {"Kursiv, unterstrichen und durchgestrichen: \\ende",
             {},
             kItalic | kUnderline | kStrikeOut},
            {"\t\thttps://halvaro.example", Rgb{255, 0, 0}, kBold},
        };
        m_clock.local = {2017, 7, 20, 14, 5, 9, 42};
        // Sets m_saved to the path written and puts the save lines into m_log itself, so the tests
        // see the log as it was saved. On failure the ASSERT keeps the test body from running.
        ASSERT_TRUE(saveStatusLog(*m_fileSystem, m_clock, m_dir.path(), m_log, m_saved).ok());
    }

    std::unique_ptr<fs::FileSystem> m_fileSystem = fs::makePlatformFileSystem();
    test::TempDir m_dir;
    test::FakeClock m_clock;
    StatusLog m_log;
    std::string m_saved;
};

TEST_F(SavedLogTest, NamedByTimeWithSaveLinesOnTop) {
    EXPECT_EQ(m_saved, m_dir.path() + "/20170720_140509(042).rtf");
    EXPECT_EQ(m_log.lines[0], "Speicherzeit: 2017.07.20_14:05:09(042) Uhr");
    EXPECT_EQ(m_log.lines[1], "");
    // Holds only if the save lines were inserted before the file was written.
    EXPECT_EQ(test::readFile(m_saved), toRtf(m_log));
}

TEST_F(SavedLogTest, TextReaderSeesEveryLineLiterally) {
    const std::string text = output("unrtf --text '" + m_saved + "' 2>/dev/null");
    const std::size_t speicher = text.find("Speicherzeit: 2017.07.20_14:05:09(042) Uhr");
    const std::size_t injected = text.find("Kopiert [" + kInjection + "]");
    const std::size_t styled = text.find("Kursiv, unterstrichen und durchgestrichen: \\ende");
    const std::size_t web = text.find("https://halvaro.example");
    // A failed find gives npos, the largest size_t, so a missing last text would pass the order
    // checks below; the asserts end the test first.
    ASSERT_NE(speicher, std::string::npos) << text;
    ASSERT_NE(injected, std::string::npos) << text;
    ASSERT_NE(styled, std::string::npos) << text;
    ASSERT_NE(web, std::string::npos) << text;
    EXPECT_LT(speicher, injected);
    EXPECT_LT(injected, styled);
    EXPECT_LT(styled, web);
}

TEST_F(SavedLogTest, HtmlReaderSeesColoursStylesFontAndUmlauts) {
    const std::string html = output("unrtf --html '" + m_saved + "' 2>/dev/null");
    EXPECT_NE(html.find("<font face=\"MS Sans Serif\">"), std::string::npos) << html;
    // Rgb{0, 128, 0} shows as 008000, since 128 is hexadecimal 80.
    EXPECT_NE(html.find("<font color=\"#008000\">[14:03:12(345)]Kopiert [" + kInjection + "]"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<font color=\"#ff0000\">[14:03:12(346)]Error "
                        "[/daten/&Uuml;bersicht-Gr&ouml;&szlig;e.doc]"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<i><u><s>Kursiv, unterstrichen und durchgestrichen: \\ende"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<font color=\"#ff0000\"><b>"), std::string::npos) << html;
    // The injected name starts no field of its own.
    EXPECT_EQ(html.find("<a href"), std::string::npos) << html;
}

TEST(RtfWriter, EscapesEverythingOutsidePrintableAscii) {
    const StatusLog log{{"a{b}c\\d\te\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\n", {}, kRegular}};
    const std::string rtf = toRtf(log);
    EXPECT_NE(rtf.find("a\\{b\\}c\\\\d\\tab e\\u252\\'3f\\u8364\\'3f\\u-10179\\'3f\\u-8704\\'3f"
                       "\\u-3\\'3f\\u10\\'3f"),
              std::string::npos)
        << rtf;
    // RTF counts font sizes in half points, so 16 means 8 point.
    EXPECT_NE(rtf.find("\\fs16"), std::string::npos);
}

// The runs of the table: their log lines before the summary, their counters,
// and whether the report is coloured.
struct GoldenRun {
    // Labels the trace and names the reference file: "stopped" is compared with
    // reports/stopped.rtf.
    const char* name;
    std::vector<std::string> lines;
    RunCounters counters;
    bool colored;
};

std::vector<GoldenRun> goldenRuns() {
    const std::vector<std::string> opening = {
        "",
        "Log Start [14:03:12(345) Uhr]",
        "",
        "Save_Path = /media/stick/Sicherung/2017_07_20/",
        "Datum an Zielordner: True",
        "Erstelle Save_Path",
        "",
        "Starte: Dateisuche [14:03:12(345) Uhr]",
        "Fertig: Dateisuche [14:03:12(400) Uhr]",
        "Anzahl gefundener Dateien: 6",
        "",
        "Starte Ausschlussliste [14:03:12(401) Uhr]",
        "Fertig: Ausschlussliste [14:03:12(402) Uhr]",
        "Anzahl ausgeschlossener Dateien: 1",
        "",
    };
    std::vector<std::string> full = opening;
    for (const char* line : {
             "[14:03:12(410)]Kopiert [/home/jürgen/Briefe/Übersicht Größe.doc]",
             "[14:03:12(411)][DateiDatum] /home/jürgen/Briefe/alt.txt ist gleich, nicht kopiert",
             "[14:03:12(412)][Überspringe vorhandene ZielDatei] /home/jürgen/Briefe/b.txt",
             "[14:03:12(413)][Datei gesperrt] [Permission denied] /home/jürgen/offen.xls",
             "[14:03:12(414)]Error [/home/jürgen/rohr.txt] ErrorCode [1001](Keine gewöhnliche "
             "Datei (FIFO, Socket oder Gerät), nicht kopiert)",
             "[14:03:12(415)]Kopiert [/daten/}{\\field{\\*\\fldinst HYPERLINK x}}\\tab.doc]",
             "[14:03:12(416)]Kopiert [/daten/zwei\\nZeilen \\x1b.txt]",
             "[14:03:12(417)]Kopiert [/daten/\xe2\x82\xac uro \xf0\x9f\x98\x80 \xff.txt]",
         }) {
        full.emplace_back(line);
    }
    std::vector<std::string> stopped = opening;
    for (const char* line : {
             "[14:03:12(410)]Kopiert [/a.txt]",
             "14:03:13(001) Uhr: Kaffepause eingelegt ..",
             "14:03:20(002) Uhr: .. Kaffepause beendet :-)",
             "",
             "14:03:21(003) Uhr: Die Kopieraktion wurde bei Datei Nr. 2 durch einen Benutzer "
             "abgebrochen!",
             "",
         }) {
        stopped.emplace_back(line);
    }
    // Set by hand to match the eight lines above: 4 copied + 1 skipped + 1 same date + 1 locked +
    // 1 error = 8 processed.
    RunCounters fullCounts;
    fullCounts.ProcessedCount = 8;
    fullCounts.CopiedCount = 4;
    fullCounts.SkippedCount = 1;
    fullCounts.SameDateCount = 1;
    fullCounts.LockedCount = 1;
    fullCounts.ErrorCount = 1;
    RunCounters stoppedCounts;
    stoppedCounts.ProcessedCount = 1;
    stoppedCounts.CopiedCount = 1;
    // The first two differ only in the colour flag, so their reference files show what colouring
    // alone changes.
    return {
        {"full-colored", full, fullCounts, true},
        {"full-plain", full, fullCounts, false},
        {"stopped", stopped, stoppedCounts, true},
        {"nothing-found", opening, RunCounters{}, true},
    };
}

// The reports of a table of runs, saved as RTF, are byte for byte those the
// program wrote before its log became a compact store (kept in data/reports).
TEST(SavedReports, AreThoseOfEarlierVersions) {
    for (const GoldenRun& run : goldenRuns()) {
        SCOPED_TRACE(run.name);
        RunLog log;
        for (const std::string& line : run.lines) log.push_back(line);
        appendSummary(log, run.counters, {2017, 7, 20, 14, 3, 30, 999});
        // Takes the log over by move, so the summary has to be in it by now, and each run starts
        // with a new RunLog.
        StatusLog report =
            statusLogFromRun(std::move(log), run.colored, {2017, 7, 20, 14, 3, 12, 345},
                             {2017, 7, 20, 14, 3, 31, 0});
        insertSaveTimeLines(report, {2017, 7, 20, 14, 5, 9, 42});
        EXPECT_EQ(toRtf(report), test::readFile(std::string(HALVARO_TEST_DATA_DIR) + "/reports/" +
                                                run.name + ".rtf"));
    }
}

}  // namespace
}  // namespace halvaro::run
