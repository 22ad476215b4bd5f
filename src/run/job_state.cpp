/*
 * Turns the state of a job into "key=value" lines and back, keeps it in a file named after the
 * job, and words it for the user in German. jobStateText and parseJobState walk the same tables
 * (kEndings, numberFields, counterFields), so a key or word is spelled once for both ways.
 * recordRun changes a state in memory only; it lasts once saveJobState has written it.
 * rememberTargetDrive loads, changes and saves in one call. The functions share no state beyond
 * the JobState and the file system handed to them.
 */
#include "run/job_state.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "fs/path_style.h"
#include "run/date_time_format.h"
#include "run/run_exit_code.h"

namespace halvaro::run {
namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

constexpr fs::Error kNoStateFolder =
    fs::Error::own(fs::ErrorKind::NotFound, 1014,
                   "Der Ordner für den Zustand der Sicherungen lässt sich nicht anlegen");

// How each way a run ends is written: words, so a file stays readable.
constexpr std::pair<RunEnd, std::string_view> kEndings[] = {
    {RunEnd::NotStarted, "not-started"}, {RunEnd::Completed, "completed"},
    {RunEnd::Stopped, "stopped"},        {RunEnd::Cancelled, "cancelled"},
    {RunEnd::Failed, "failed"},
};

// A value on one line: a backslash, a line break and a carriage return escaped
// (a mount's source may hold any byte).
std::string escaped(std::string_view value) {
    // The backslash is escaped too, or a value holding a backslash followed by the letter n would
    // come back as a line break.
    std::string out;
    for (const char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and stands for itself.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // Steps over the escaped character, so the second of two backslashes does not start
        // another escape. An unknown escape yields the character after the backslash.
        const char next = value[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// Writes fixed widths with leading zeros, for example "2027-01-04 07:01:00.005"; parseStamp reads
// this form back.
std::string stampText(const LocalDateTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    return text;
}

std::optional<LocalDateTime> parseStamp(const std::string& text) {
    LocalDateTime t;
    char end = 0;
    // `end` catches anything after the milliseconds: a clean stamp fills seven fields, one with a
    // trailing character eight, and a cut one fewer. The milliseconds are read as a whole number,
    // so ".5" means 5 and not 500.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d%c", &t.year, &t.month, &t.day, &t.hour,
                    &t.minute, &t.second, &t.millisecond, &end) != 7) {
        return std::nullopt;
    }
    // %d accepts a sign, so the lower bounds matter: "2027--1-04" gets this far with month -1.
    if (t.year < 1900 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 ||
        t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 ||
        t.second > 60 || t.millisecond < 0 || t.millisecond > 999) {
        return std::nullopt;
    }
    return t;
}

// `out` changes only when all of `text` is a number.
bool parseNumber(std::string_view text, std::int32_t& out) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "12x" parses as 12 but leaves
    // `end` before the x and is refused. Empty text and a number too large for 32 bits give an
    // error.
    if (error != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

// The counters of a run in the order the file holds them.
std::vector<std::pair<std::string_view, std::int32_t LastRun::*>> numberFields() {
    // Pointers to members let writing and reading share one list: an entry added here is both
    // written and read.
    return {{"last.exit", &LastRun::exitCode}, {"last.failures", &LastRun::failures}};
}

// The order here is only that of the written lines; parseJobState finds each counter by its key.
// After a key is renamed, the old line in an existing file is ignored and the counter keeps its
// default.
std::vector<std::pair<std::string_view, std::int32_t RunCounters::*>> counterFields() {
    return {{"last.processed", &RunCounters::ProcessedCount},
            {"last.copied", &RunCounters::CopiedCount},
            {"last.skipped", &RunCounters::SkippedCount},
            {"last.same_date", &RunCounters::SameDateCount},
            {"last.locked", &RunCounters::LockedCount},
            {"last.errors", &RunCounters::ErrorCount}};
}

std::string shownTime(const LocalDateTime& time) {
    return formatDateTime("dd.mm.yyyy hh:nn", time);
}

}  // namespace

std::string jobStateText(const JobState& state) {
    std::string text = "# Halvaro: Zustand einer Sicherung\n";
    // Only the value is escaped: the keys are fixed words without '=' or line breaks. A value may
    // hold '=', since reading splits a row at its first one.
    const auto line = [&text](std::string_view key, std::string_view value) {
        text += std::string(key) + "=" + escaped(value) + "\n";
    };
    // The path is written only along with a known drive; without one, all four lines are left out.
    if (state.drive.known()) {
        line("drive.uuid", state.drive.uuid);
        line("drive.source", state.drive.source);
        line("drive.type", state.drive.type);
        line("drive.target", state.drivePath);
    }
    if (state.lastRun) {
        const LastRun& run = *state.lastRun;
        line("last.start", stampText(run.start));
        line("last.end", stampText(run.end));
        for (const auto& [ending, word] : kEndings) {
            if (ending == run.ending) line("last.ending", word);
        }
        for (const auto& [key, field] : numberFields()) line(key, std::to_string(run.*field));
        for (const auto& [key, field] : counterFields()) {
            line(key, std::to_string(run.counters.*field));
        }
    }
    if (state.lastGoodEnd) line("good.end", stampText(*state.lastGoodEnd));
    return text;
}

JobState parseJobState(std::string_view text) {
    JobState state;
    // Filled apart from `state`, because the lines may come in any order and it is clear only at
    // the end whether the run is complete.
    LastRun run;
    std::optional<LocalDateTime> start;
    std::optional<LocalDateTime> end;
    bool endingRead = false;
    while (!text.empty()) {
        // Without a final line break find returns npos, and min makes that the rest of the text.
        // For "a=1\nb=2" the first pass takes 3 characters and removes 4; the second takes and
        // removes the last 3.
        const std::size_t newline = std::min(text.find('\n'), text.size());
        std::string_view row = text.substr(0, newline);
        text.remove_prefix(std::min(newline + 1, text.size()));
        // Accepts files with Windows line ends. No value loses a character by it, as a carriage
        // return of its own is written escaped.
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        const std::size_t equals = row.find('=');
        if (row.empty() || row.front() == '#' || equals == std::string_view::npos) continue;
        const std::string_view key = row.substr(0, equals);
        const std::string value = unescaped(row.substr(equals + 1));
        // The keys are compared one by one and an unknown one matches nothing. When a drive key
        // comes twice, the later line wins.
        if (key == "drive.uuid") state.drive.uuid = value;
        if (key == "drive.source") state.drive.source = value;
        if (key == "drive.type") state.drive.type = value;
        if (key == "drive.target") state.drivePath = value;
        if (key == "last.start") start = parseStamp(value);
        if (key == "last.end") end = parseStamp(value);
        if (key == "good.end") state.lastGoodEnd = parseStamp(value);
        // An unknown word leaves endingRead as it was; if no line gives a known one, the whole run
        // is dropped below.
        if (key == "last.ending") {
            for (const auto& [ending, word] : kEndings) {
                if (word == value) {
                    run.ending = ending;
                    endingRead = true;
                }
            }
        }
        // A damaged number costs only itself: the field keeps its value and the run still counts.
        for (const auto& [name, field] : numberFields()) {
            if (key == name) parseNumber(value, run.*field);
        }
        for (const auto& [name, field] : counterFields()) {
            if (key == name) parseNumber(value, run.counters.*field);
        }
    }
    // A run is known only with its times and how it ended.
    if (start && end && endingRead) {
        run.start = *start;
        run.end = *end;
        state.lastRun = run;
    }
    return state;
}

std::string jobStatePath(fs::FileSystem& fileSystem, const std::string& jobName) {
    if (jobName.empty()) return {};
    const std::string folder = fileSystem.stateFolder();
    // The name is appended directly, so the folder must end in a separator. An empty folder gives
    // an empty path, which saveJobState takes as failure, and not a bare file name.
    return folder.empty() ? std::string() : folder + jobName + ".state";
}

JobState loadJobState(fs::FileSystem& fileSystem, const std::string& jobName) {
    // Read where it would be: a trial, or a job never run, makes no folder.
    const std::string path =
        jobName.empty() ? std::string() : fileSystem.stateFolderPath() + jobName + ".state";
    std::string text;
    // No job writes a state of this size: a file that large is not ours.
    constexpr std::uint64_t kLargest = std::uint64_t{64} << 10;
    // A size that cannot be told counts as one byte too many and is refused like a file over 65536
    // bytes. The caller gets the same empty state for every failure.
    if (path.empty() || !fileSystem.fileExists(path) ||
        fileSystem.fileSize(path).value_or(kLargest + 1) > kLargest ||
        fileSystem.readWholeFile(path, text).failed()) {
        return {};
    }
    return parseJobState(text);
}

fs::Error saveJobState(fs::FileSystem& fileSystem, const std::string& jobName,
                       const JobState& state) {
    const std::string path = jobStatePath(fileSystem, jobName);
    // An empty job name ends here too, since jobStatePath has no path for it.
    if (path.empty()) return kNoStateFolder;
    return fileSystem.replaceFileAtomically(path, jobStateText(state));
}

void recordRun(JobState& state, const RunResult& result, const LocalDateTime& start,
               const LocalDateTime& end) {
    LastRun run;
    run.start = start;
    run.end = end;
    run.ending = result.end;
    run.exitCode = exitCodeFor(result);
    run.counters = result.counters;
    run.failures = failureCount(result);
    state.lastRun = run;
    // A run with failures replaces lastRun but leaves lastGoodEnd, so staleBackupWarning keeps
    // counting from the last run without any.
    if (run.exitCode == kExitAllDone) state.lastGoodEnd = end;
}

std::string lastRunLine(const JobState& state) {
    if (!state.lastRun) return "Noch keine Sicherung";
    const LastRun& run = *state.lastRun;
    std::string how;
    // There is no default case: an ending added without its own case would leave `how` empty.
    switch (run.ending) {
        case RunEnd::NotStarted:
        case RunEnd::AlreadyRunning:
            how = "nicht gestartet";
            break;
        case RunEnd::Stopped:
            how = "angehalten";
            break;
        case RunEnd::Cancelled:
            how = "abgebrochen";
            break;
        case RunEnd::Failed:
            how = "unerwarteter Fehler";
            break;
        case RunEnd::Completed:
            // Failures are counted out only for a run that reached its end; the other endings name
            // just how it ended.
            how = run.failures == 0 ? "ohne Fehler" : std::to_string(run.failures) + " Fehler";
            break;
    }
    return "Letzte Sicherung: " + shownTime(run.start) + ", " + how;
}

std::optional<std::int64_t> daysSinceLastGoodRun(const JobState& state, const LocalDateTime& now) {
    if (!state.lastGoodEnd) return std::nullopt;
    const std::int64_t span =
        millisecondsSinceEpoch(now) - millisecondsSinceEpoch(*state.lastGoodEnd);
    // Part days are cut off: 47 hours give 1. A clock set back since the run gives a negative
    // span, shown as 0 days.
    return span < 0 ? 0 : span / kMillisecondsPerDay;
}

std::string staleBackupWarning(const JobState& state, const LocalDateTime& now, int limitDays) {
    // A limit of 0 or less turns the warning off, and a job that never ran gets none.
    if (limitDays <= 0 || !state.lastRun) return {};
    const std::optional<std::int64_t> days = daysSinceLastGoodRun(state, now);
    if (!days) return "Achtung: noch keine fehlerfreie Sicherung!";
    // With a limit of 7, a good run 7 days and 23 hours ago is still 7 whole days and passes; the
    // warning starts at 8.
    if (*days <= limitDays) return {};
    return "Achtung: letzte fehlerfreie Sicherung vor " + std::to_string(*days) + " Tagen (" +
           shownTime(*state.lastGoodEnd) + ")!";
}

fs::Error rememberTargetDrive(fs::FileSystem& fileSystem, const std::string& jobName,
                              const std::string& targetPath) {
    // Loaded first because saving writes the whole state: the last run and the last good end must
    // survive the change of drive.
    JobState state = loadJobState(fileSystem, jobName);
    state.drive = fileSystem.driveIdentity(targetPath);
    state.drivePath =
        fs::withTrailingSeparator(fileSystem.absolutePath(targetPath), fileSystem.pathStyle());
    return saveJobState(fileSystem, jobName, state);
}

std::string driveText(const fs::DriveIdentity& drive) {
    if (!drive.known()) return "unbekannt";
    std::string text = drive.source.empty() ? std::string("?") : drive.source;
    std::string details = drive.type;
    // The comma comes only between type and UUID. A missing one leaves the other alone in the
    // brackets, and without both the brackets go too.
    if (!drive.uuid.empty()) details += (details.empty() ? "" : ", ") + ("UUID " + drive.uuid);
    if (!details.empty()) text += " (" + details + ")";
    return text;
}

}  // namespace halvaro::run
