/*
 * Checks the text and urgency of the notice made from a run's result, and the rule for when a
 * notice is wanted. One RunResult serves all cases: each sets its end and error count anew, while
 * the copied count stays 5.
 */
#include "batch/desktop_notice.h"

#include <gtest/gtest.h>

namespace halvaro::batch {
namespace {

// What each way a run ends tells the desktop, and when it tells at all.
TEST(DesktopNotice, EachEndInItsWords) {
    run::RunResult result;
    result.counters.CopiedCount = 5;
    struct Case {
        run::RunEnd end;
        int errors;
        // Given by hand, not derived from the errors: three errors still give 1, and a stopped run
        // gives 1 with none.
        int exitCode;
        const char* summary;
        const char* body;
    };
    const Case cases[] = {
        {run::RunEnd::Completed, 0, 0, "Halvaro: Sicherung fehlerfrei",
         "Sicherung /j.qvs\n5 kopiert, 0 Fehler"},
        {run::RunEnd::Completed, 1, 1, "Halvaro: Sicherung mit 1 Fehler",
         "Sicherung /j.qvs\n5 kopiert, 1 Fehler. Mehr: halvaro-batch --status"},
        {run::RunEnd::Completed, 3, 1, "Halvaro: Sicherung mit 3 Fehlern",
         "Sicherung /j.qvs\n5 kopiert, 3 Fehler. Mehr: halvaro-batch --status"},
        {run::RunEnd::Stopped, 0, 1, "Halvaro: Sicherung angehalten",
         "Sicherung /j.qvs\n5 kopiert, 0 Fehler. Mehr: halvaro-batch --status"},
        {run::RunEnd::NotStarted, 0, 2, "Halvaro: Sicherung nicht gestartet",
         "Sicherung /j.qvs\nFehler! -> Der Zielordner /z/ liegt auf einem anderen Laufwerk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        result.end = c.end;
        result.counters.ErrorCount = c.errors;
        // The message has two lines, but only the row that did not start expects any of it, and
        // just the first line.
        const DesktopNotice notice = desktopNoticeFor(
            "/j.qvs", result, c.exitCode,
            "Fehler! -> Der Zielordner /z/ liegt auf einem anderen Laufwerk\nBisher: …");
        EXPECT_EQ(notice.summary, c.summary);
        EXPECT_EQ(notice.body, c.body);
        // Urgency follows the exit code alone, so the stopped run without errors is critical too.
        EXPECT_EQ(notice.critical, c.exitCode != 0);
    }
    // A nonzero code is enough without the flag; code 0 needs it.
    EXPECT_TRUE(noticeWanted(1, false));
    EXPECT_TRUE(noticeWanted(2, false));
    EXPECT_FALSE(noticeWanted(0, false));
    EXPECT_TRUE(noticeWanted(0, true));
}

}  // namespace
}  // namespace halvaro::batch
