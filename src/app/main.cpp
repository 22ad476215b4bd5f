#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>

#include "app/application_start.h"
#include "app/command_line.h"
#include "app/dialogs.h"
#include "app/german_translations.h"
#include "app/main_window.h"
#include "app/qt_format_host.h"
#include "app/single_instance.h"
#include "fs/collation.h"
#include "fs/file_system.h"
#include "fs/path_style.h"
#include "run/clock.h"
#include "run/random_source.h"
#include "settings/job_place.h"

// The window's composition root: --help and --version answered, then the
// single-instance lock before anything else but the file system that takes
// it, then the other platform objects, handed down to the window.
int main(int argc, char* argv[]) {
    using namespace halvaro;
    if (const std::optional<int> answered =
            app::answerInformationRequest(std::vector<std::string>(argv + 1, argv + argc))) {
        return *answered;
    }
    const std::unique_ptr<fs::FileSystem> fileSystem = fs::makePlatformFileSystem();
    if (app::acquireInstanceLock(*fileSystem) == app::InstanceLock::HeldByOther) {
        return 0;
    }
    const std::unique_ptr<QApplication> application = app::startApplication(argc, argv);
    // Desktops match the window to its desktop entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.halvaro.Halvaro"));
    app::installGermanTranslations(*application);
    const std::unique_ptr<fs::Collator> collator = fs::makePlatformCollator();
    const std::unique_ptr<run::Clock> clock = run::makeSystemClock();
    const std::unique_ptr<run::RandomSource> random = run::makeSystemRandomSource();
    app::QtDialogs dialogs;
    app::QtFormatHost formatHost;
    // A portable copy beside the program, else the job of the user's
    // configuration folder, which is made on the first start.
    const settings::JobPlace job = settings::defaultJobPlace(*fileSystem);
    fileSystem->createDirectories(
        std::string(fs::directoryPart(job.file, fileSystem->pathStyle())));
    app::TForm1 Form1(
        app::FormServices{*fileSystem, *collator, *clock, *random, dialogs, formatHost, job});
    dialogs.setOwner(&Form1);
    formatHost.setOwner(&Form1);
    Form1.show();
    return QApplication::exec();
}
