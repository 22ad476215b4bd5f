/*
 * Drives the format button through a scripted host and two back ends and checks the texts shown,
 * the formatter calls and the returned target folder. A click warns first, looks up the drive
 * behind the target folder, refuses drives that hold protected places, asks for confirmation and
 * then hands the drive to the service or the tools. The Format struct bundles these parts, so a
 * test sets the host's answer and the back ends' outcomes before it clicks. The later tests use
 * loop drives, which need root and are skipped without it.
 */
#include "run/format_drive.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "fs/posix_drive_process.h"
#include "support/drive_image.h"
#include "support/scripted_format_host.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"

namespace halvaro::run {
namespace {

const std::string kWarning =
    "Warnung: Prüfen Sie unbedingt im folgenden Dialog das zu formatierende Laufwerk !";
const std::string kNoDrive = "Meldung: Es konnte kein Laufwerk zum Formatieren gefunden werden.";
const std::string kFailed = "Meldung: Das Formatieren war nicht erfolgreich.";
// Arrives as the details of kFailed, not as a text in the shown list: an unanswered confirmation
// counts as a failed format.
const std::string kCancelled = "Das Formatieren wurde abgebrochen.";

using Shown = std::vector<std::string>;

// A back end that formats nothing: it records what it was asked and answers
// with `outcome`.
class RecordingFormatter : public fs::DriveFormatter {
public:
    bool isAvailable = true;
    // Result 0 counts as success and names no mount point, so a test that changes nothing here
    // gets an available back end whose format succeeds.
    fs::FormatOutcome outcome{0, {}};
    std::vector<std::string> calls;

    bool available() override { return isAvailable; }
    fs::FormatOutcome format(const fs::DriveInfo& drive, fs::FileSystemKind kind,
                             const std::string& label) override {
        // Recorded before the outcome is returned, so a format that fails still counts as a call.
        // An entry reads like "/dev/loop0 FAT32 NEU".
        calls.push_back(drive.device + " " + std::string(fs::displayName(kind)) + " " + label);
        return outcome;
    }
};

// The scripted host, both back ends and a program folder of the test's own.
struct Format {
    test::ScriptedFormatHost host;
    RecordingFormatter service;
    RecordingFormatter tools;
    test::TempDir programDir;
    // Initialised from programDir, which must therefore stay declared above it.
    std::string programFolder = programDir.path() + "/";
    settings::TBackupSettings settings;

    // Put together anew at each use, so a programFolder that a test changes after construction
    // reaches the next click.
    FormatServices services() { return {host, service, tools, programFolder}; }
    std::optional<std::string> click() { return Panel_FormatDriveClick(settings, services()); }
    bool nothingFormatted() const { return service.calls.empty() && tools.calls.empty(); }
};

std::optional<FormatRequest> ext4Named(std::string label) {
    return FormatRequest{fs::FileSystemKind::Ext4, std::move(label)};
}

// Pairs compare by value and gtest can print them, so a mismatch shows the paths and descriptions
// themselves.
std::vector<std::pair<std::string, std::string>> asPairs(
    const std::vector<fs::ProtectedPlace>& places) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const fs::ProtectedPlace& place : places)
        pairs.emplace_back(place.path, place.description);
    return pairs;
}

TEST(FormatProtectedPlaces, SystemPlacesProgramFolderAndTickedSourcesRelativeToTheProgram) {
    settings::TBackupSettings settings;
    // Only two of these four may reach the result: "/daten/alt/" is not ticked, and the empty
    // entry is ticked but names no folder.
    settings.CheckListBox_SourceDirs_Single = {
        {"/daten/briefe/", true}, {"/daten/alt/", false}, {"", true}, {"Quellen/", true}};
    settings.CheckListBox_SourceDirs_Multi = {{"../nebenan", true}, {"/fotos", true}};
    // The vectors are compared element by element, so the order counts too: system places, program
    // folder, single sources, then multi sources.
    auto expected = asPairs(fs::systemProtectedPlaces());
    // Relative sources are joined to the program folder without resolving "..", while the
    // description keeps the text as the user entered it: "../nebenan" gives the path
    // "/opt/halvaro/../nebenan" but is still called "../nebenan". The program folder itself is
    // listed without its trailing slash.
    expected.insert(expected.end(), {{"/opt/halvaro", "der Programmordner /opt/halvaro"},
                                     {"/daten/briefe/", "der Quellordner /daten/briefe/"},
                                     {"/opt/halvaro/Quellen/", "der Quellordner Quellen/"},
                                     {"/opt/halvaro/../nebenan", "der Quellordner ../nebenan"},
                                     {"/fotos", "der Quellordner /fotos"}});
    // With or without the trailing slash the list must be the same; a plain concatenation would
    // turn the second form into "/opt/halvaroQuellen/".
    for (const std::string program : {"/opt/halvaro/", "/opt/halvaro"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(asPairs(formatProtectedPlaces(settings, program)), expected);
    }
}

TEST(PanelFormatDriveClick, CancelAtTheWarningEndsSilently) {
    Format format;
    format.host.okToWarning = false;
    format.settings.Panel_Path = "/";
    format.click();
    // The warning alone: neither the message about a missing drive nor a refusal may follow a
    // cancel, whatever the target is.
    EXPECT_EQ(format.host.shown, Shown{kWarning});
    EXPECT_TRUE(format.nothingFormatted());
}

TEST(PanelFormatDriveClick, TargetWithoutADriveIsReported) {
    test::TempDir dir;
    const std::string file = dir.writeFile("datei.txt", "x");
    std::vector<std::string> targets = {settings::defaultTargetPath(),
                                        "../Sicherung/",
                                        "",
                                        "./",
                                        "/media/halvaro-nicht-da/STICK/Sicherung/",
                                        file,
                                        "/proc/"};
    struct stat st {};
    // tmpfs has no block device; where /dev/shm is no tmpfs it may well have one.
    if (::stat("/dev/shm", &st) == 0 && !fs::findDrive("/dev/shm/")) targets.push_back("/dev/shm/");
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        // A new Format for each target, so the shown texts and recorded calls of one target do not
        // run into the next.
        Format format;
        format.settings.Panel_Path = target;
        format.click();
        EXPECT_EQ(format.host.shown, (Shown{kWarning, kNoDrive}));
        EXPECT_EQ(format.host.lastDetails, "");
        EXPECT_TRUE(format.nothingFormatted());
    }
}

TEST(FormatDrive, RefusesTheRootFileSystemWithoutAskingOrFormatting) {
    fs::DriveInfo root;
    root.device = "/dev/system";
    struct stat st {};
    ASSERT_EQ(::stat("/", &st), 0);
    // Besides the device name only this number is filled in, so the refusal has to recognise "/"
    // by its st_dev and not by a mount point.
    root.fileSystemNumber = st.st_dev;
    Format format;
    // This answer would agree to the format, so it is the refusal alone that keeps both back ends
    // idle.
    format.host.answer = [](const fs::DriveInfo&) { return ext4Named("NEU"); };
    std::string reason;
    std::string mountedAt;
    EXPECT_FALSE(FormatDrive(root, format.settings, format.services(), reason, mountedAt));
    EXPECT_TRUE(format.host.shown.empty());
    EXPECT_NE(reason.find("/dev/system liegt das Wurzelverzeichnis /"), std::string::npos)
        << reason;
    EXPECT_TRUE(format.nothingFormatted());
}

// On a loop drive of the test's own, with back ends that never touch it.
class FormatOnLoopDrive : public ::testing::Test {
protected:
    void SetUp() override {
        // The members are built before SetUp runs, so creating the image has already been tried by
        // now; its error matters only when the test runs as root. A skip or a failed assertion
        // here keeps the test body from running.
        if (!test::runsAsRoot()) GTEST_SKIP() << "loop devices need root; skipped";
        ASSERT_EQ(m_drive.error(), "");
    }

    // A fresh format step whose target folder lies on the drive.
    std::unique_ptr<Format> formatOnDrive() {
        auto format = std::make_unique<Format>();
        // The path leads through "mnt", where the image is mounted, so the folder is created on
        // the loop drive and the drive look-up ends at its device.
        format->settings.Panel_Path = m_dir.makeDir("mnt/Sicherung") + "/";
        return format;
    }

    // Declared before m_drive, which builds its image inside this folder. Members are destroyed in
    // reverse order, so the drive goes first and the folder after it.
    test::TempDir m_dir;
    test::DriveImage m_drive{m_dir.path(), fs::FileSystemKind::Ext4, "ALT"};
};

TEST_F(FormatOnLoopDrive, ProtectedPlacesOnTheDriveAreRefusedBeforeAnyQuestion) {
    const std::string sources = m_dir.makeDir("mnt/Quellen");
    m_dir.writeFile("mnt/Quellen/brief.txt", "Inhalt");
    // Taken before any click; a format would give the file system a new UUID, so comparing it
    // afterwards shows that the drive was left alone.
    const std::string uuid = test::fileSystemUuid(m_drive.device());
    // Relative sources are the subtle cases: "mnt/Quellen/" lies on the drive when the program
    // folder is m_dir, and is refused. With the test's own program folder the same text points
    // elsewhere, and the confirmation is asked.
    const struct Case {
        const char* name;
        bool multi;
        std::string source;
        bool ticked;
        std::string programFolder;  // empty: one of the test's own, not on the drive
        std::string refusal;        // empty: not refused, so the confirmation is asked
    } cases[] = {
        {"ticked single source", false, sources + "/", true, "",
         "liegt der Quellordner " + sources + "/."},
        {"ticked multi source", true, sources, true, "", "liegt der Quellordner " + sources + "."},
        {"relative source, counted from the program folder", false, "mnt/Quellen/", true,
         m_dir.path() + "/", "liegt der Quellordner mnt/Quellen/."},
        {"program folder on the drive", false, "", false, m_drive.mountPoint() + "/Programm/",
         "liegt der Programmordner " + m_drive.mountPoint() + "/Programm."},
        {"relative source, program folder elsewhere", false, "mnt/Quellen/", true, "", ""},
        {"unticked source on the drive", true, sources, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Format> format = formatOnDrive();
        if (!c.programFolder.empty()) format->programFolder = c.programFolder;
        (c.multi ? format->settings.CheckListBox_SourceDirs_Multi
                 : format->settings.CheckListBox_SourceDirs_Single)
            .push_back({c.source, c.ticked});
        format->click();
        if (c.refusal.empty()) {
            EXPECT_EQ(format->host.shown,
                      (Shown{kWarning, "Bestätigung: " + m_drive.device(), kFailed}));
            // No answer is scripted in this test, so a case that is not refused stops at the
            // confirmation and is reported as cancelled.
            EXPECT_EQ(format->host.lastDetails, kCancelled);
        } else {
            // The confirmation is missing from the list: a refusal comes before the user is asked.
            EXPECT_EQ(format->host.shown, (Shown{kWarning, kFailed}));
            EXPECT_EQ(format->host.lastDetails,
                      "Auf dem Laufwerk " + m_drive.device() + " " + c.refusal);
        }
        // These checks hold for both branches: refused or cancelled, the drive stays mounted with
        // the same file system and its files.
        EXPECT_TRUE(format->nothingFormatted());
        EXPECT_EQ(test::deviceMountedAt(m_drive.mountPoint()), m_drive.device());
        EXPECT_EQ(test::fileSystemUuid(m_drive.device()), uuid);
        EXPECT_EQ(test::readFile(sources + "/brief.txt"), "Inhalt");
    }
}

TEST_F(FormatOnLoopDrive, TheServiceFormatsWhenAvailableElseTheTools) {
    for (const bool serviceRuns : {true, false}) {
        SCOPED_TRACE(serviceRuns ? "service runs" : "no service");
        const std::unique_ptr<Format> format = formatOnDrive();
        format->service.isAvailable = serviceRuns;
        format->host.answer = [&](const fs::DriveInfo& drive) -> std::optional<FormatRequest> {
            // Confirms only the fixture's own loop device; for another drive the answer is empty,
            // which cancels the format.
            if (!m_drive.isOwnDevice(drive.device)) return std::nullopt;
            return FormatRequest{fs::FileSystemKind::Fat32, "NEU"};
        };
        format->click();
        // Nothing follows the confirmation on success: the default outcome names no new mount
        // point, so there is no changed target to report.
        EXPECT_EQ(format->host.shown, (Shown{kWarning, "Bestätigung: " + m_drive.device()}));
        const std::vector<std::string> call = {m_drive.device() + " FAT32 NEU"};
        EXPECT_EQ(format->service.calls, serviceRuns ? call : std::vector<std::string>{});
        EXPECT_EQ(format->tools.calls, serviceRuns ? std::vector<std::string>{} : call);
    }
}

// UDisks mounts a drive again below /media, the tools where it was; a
// service that does not know the drive leaves it to the tools.
TEST_F(FormatOnLoopDrive, TheTargetFollowsTheDriveToItsNewPlace) {
    fs::FormatOutcome unknown{fs::kFormatError, "UDisks kennt das Gerät nicht."};
    // Set on top of an ordinary format error. The cases with this outcome expect the tools to be
    // asked after the service.
    unknown.driveUnknown = true;
    const std::string elsewhere = "/media/anna/NEU";
    const struct Case {
        const char* name;
        fs::FormatOutcome service;
        fs::FormatOutcome tools;
        bool toolsCalled;
        // Empty when the drive comes back where it was and the target folder stays valid.
        // Otherwise the part below the old mount point is carried over: "/media/anna/NEU" and
        // "Sicherung/" give "/media/anna/NEU/Sicherung/".
        std::optional<std::string> target;
        // When both back ends fail, the service's reason comes first, then that of the tools, then
        // the hint that root is needed without UDisks.
        std::string reason;  // of a failed format
    } cases[] = {
        {"service, new place", {4, {}, elsewhere}, {}, false, elsewhere + "/Sicherung/", ""},
        {"service, same place", {4, {}, m_drive.mountPoint()}, {}, false, std::nullopt, ""},
        {"unknown to the service, tools",
         unknown,
         {2, {}, m_drive.mountPoint()},
         true,
         std::nullopt,
         ""},
        {"unknown to the service, tools not allowed",
         unknown,
         {fs::kFormatImpossible, "Kein Schreibrecht."},
         true,
         std::nullopt,
         "UDisks kennt das Gerät nicht. Kein Schreibrecht. Ohne UDisks kann nur ein "
         "Administrator (root) das Laufwerk formatieren."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Format> format = formatOnDrive();
        format->service.outcome = c.service;
        format->tools.outcome = c.tools;
        format->host.answer = [](const fs::DriveInfo&) { return ext4Named("NEU"); };
        EXPECT_EQ(format->click(), c.target);
        EXPECT_EQ(format->tools.calls.size(), c.toolsCalled ? 1u : 0u);
        // The expected texts are built up in the order they appear: warning and confirmation, then
        // either the new target or the failure.
        Shown shown{kWarning, "Bestätigung: " + m_drive.device()};
        if (c.target) {
            shown.push_back("Meldung: Das Laufwerk ist nach dem Formatieren unter " + elsewhere +
                            " eingehängt. Der Zielordner ist jetzt " + *c.target + ".");
        }
        if (!c.reason.empty()) shown.push_back(kFailed);
        EXPECT_EQ(format->host.shown, shown);
        EXPECT_EQ(format->host.lastDetails, c.reason);
    }
}

// A format erases the target folder: the next one finds the drive by the
// folders still there, and names it as the first one left it.
TEST_F(FormatOnLoopDrive, FormatsAgainRightAway) {
    const std::unique_ptr<Format> format = formatOnDrive();
    format->service.isAvailable = false;
    // The real system tools, unlike the recorder in Format: this test does erase the loop drive.
    const std::unique_ptr<fs::DriveFormatter> tools = fs::makeSystemToolsFormatter();
    std::optional<fs::DriveInfo> asked;
    // The rounds are chained: the label given in the first, "NEU", is the one the second must find
    // on the drive.
    for (const auto& [label, newLabel] : {std::pair{"ALT", "NEU"}, std::pair{"NEU", "NEUER"}}) {
        SCOPED_TRACE(newLabel);
        // clang 14 cannot capture a structured binding: the label is copied in.
        format->host.answer =
            [&, wanted = newLabel](const fs::DriveInfo& drive) -> std::optional<FormatRequest> {
            // Kept before the device check, so the expectations below can look at the drive
            // offered even if it is turned down.
            asked = drive;
            if (!m_drive.isOwnDevice(drive.device)) return std::nullopt;
            return ext4Named(wanted);
        };
        const std::string uuid = test::fileSystemUuid(m_drive.device());
        // The host serves both rounds, so the texts of the first must go before the second is
        // checked.
        format->host.shown.clear();
        // The services are listed by hand because services() would pass the recording tools
        // instead of the real ones.
        EXPECT_EQ(Panel_FormatDriveClick(format->settings, {format->host, format->service, *tools,
                                                            format->programFolder}),
                  std::nullopt);
        EXPECT_EQ(format->host.shown, (Shown{kWarning, "Bestätigung: " + m_drive.device()}));
        ASSERT_TRUE(asked.has_value());
        EXPECT_EQ(asked->label, label);
        EXPECT_EQ(asked->mountPoint, m_drive.mountPoint());
        EXPECT_NE(test::fileSystemUuid(m_drive.device()), uuid);
        EXPECT_EQ(test::deviceMountedAt(m_drive.mountPoint()), m_drive.device());
        // A new ext4 file system holds just "lost+found", so the folder "Sicherung" is gone and
        // the second round starts with a target that no longer exists.
        EXPECT_EQ(test::namesIn(m_drive.mountPoint()), std::vector<std::string>{"lost+found"});
    }
}

TEST_F(FormatOnLoopDrive, ResultsMapAsTheSystemsFormatOperation) {
    // Only the three named constants mean failure. Since -4 succeeds, a check for negative numbers
    // would not do, and 0xFFFF shows that a result need not be a known file system kind.
    const struct {
        int result;
        bool succeeds;
    } cases[] = {{fs::kFormatError, false},
                 {fs::kFormatCancelled, false},
                 {fs::kFormatImpossible, false},
                 {-4, true},
                 {0, true},
                 {static_cast<int>(fs::FileSystemKind::Ext4), true},
                 {0xFFFF, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        const std::unique_ptr<Format> format = formatOnDrive();
        format->service.isAvailable = false;
        // A reason is given for successful results as well, to check that it is dropped: result 0
        // comes with "Grund 0", yet the caller must get an empty reason.
        format->tools.outcome = {c.result, "Grund " + std::to_string(c.result)};
        format->host.answer = [](const fs::DriveInfo&) { return ext4Named("NEU"); };
        const std::optional<fs::DriveInfo> drive = fs::findDrive(format->settings.Panel_Path);
        ASSERT_TRUE(drive && m_drive.isOwnDevice(drive->device));

        // Both start with old text, so the test notices if FormatDrive leaves either of them as it
        // was.
        std::string reason = "alt";
        std::string mountedAt = "alt";
        EXPECT_EQ(FormatDrive(*drive, format->settings, format->services(), reason, mountedAt),
                  c.succeeds);
        EXPECT_EQ(reason, c.succeeds ? "" : format->tools.outcome.reason);
        // The outcome names no mount point, so on success the drive's former one is reported; on
        // failure the text is emptied.
        EXPECT_EQ(mountedAt, c.succeeds ? m_drive.mountPoint() : "");

        // The direct call above has already shown its confirmation, which must not count towards
        // the click.
        format->host.shown.clear();
        format->click();
        const std::string confirmation = "Bestätigung: " + m_drive.device();
        const Shown shown =
            c.succeeds ? Shown{kWarning, confirmation} : Shown{kWarning, confirmation, kFailed};
        EXPECT_EQ(format->host.shown, shown);
        EXPECT_EQ(format->host.lastDetails, c.succeeds ? "" : format->tools.outcome.reason);
        // One call from FormatDrive and one from the click: a failed result is not tried again.
        EXPECT_EQ(format->tools.calls.size(), 2u);
    }
}

// Each case changes a drive of its own while the confirmation stands open.
TEST(FormatDriveAfterConfirmation, ADriveChangedMeanwhileIsNotFormatted) {
    // A plain TEST without the fixture, so it needs a root check of its own.
    if (!test::runsAsRoot()) GTEST_SKIP() << "loop devices need root; skipped";
    const struct {
        const char* name;
        std::function<bool(test::DriveImage&, const std::string&)> change;
    } cases[] = {
        {"unmounted",
         [](test::DriveImage& drive, const std::string&) {
             return fs::runSystemTool({"umount", drive.mountPoint()}).succeeded();
         }},
        {"now shows at a further place too",
         [](test::DriveImage& drive, const std::string& folder) {
             return drive.bindMountAt(folder + "/zweiter Ort");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case because the change alters the mounts; the folder is declared
        // first so that it outlives the drive.
        test::TempDir dir;
        test::DriveImage drive(dir.path(), fs::FileSystemKind::Ext4, "ALT");
        ASSERT_EQ(drive.error(), "");
        Format format;
        format.settings.Panel_Path = drive.mountPoint();
        bool changed = false;
        // The host calls this while the confirmation is open, so the change falls between the
        // look-up of the drive and the format. The user then agrees, and only the renewed check of
        // the drive can stop the format.
        format.host.answer = [&](const fs::DriveInfo&) {
            changed = c.change(drive, dir.path());
            return ext4Named("NEU");
        };
        format.click();
        // Without this, a change that failed would go unnoticed as the cause when the expectations
        // below do not hold.
        EXPECT_TRUE(changed);
        EXPECT_EQ(format.host.shown, (Shown{kWarning, "Bestätigung: " + drive.device(), kFailed}));
        EXPECT_EQ(format.host.lastDetails,
                  "Das Laufwerk " + drive.device() +
                      " hat sich seit der Bestätigung geändert und wurde nicht formatiert.");
        EXPECT_TRUE(format.nothingFormatted());
    }
}

}  // namespace
}  // namespace halvaro::run
