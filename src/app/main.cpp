#include <memory>

#include <QApplication>

#include "app/dialogs.h"
#include "app/format_drive.h"
#include "app/german_translations.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "fs/collation.h"
#include "fs/file_system.h"
#include "run/clock.h"
#include "run/random_source.h"

// The window's composition root: the single-instance lock before anything
// else but the file system that takes it, then the other platform objects,
// handed down to the window.
int main(int argc, char* argv[]) {
    using namespace halvaro;
    const std::unique_ptr<fs::FileSystem> fileSystem = fs::makePlatformFileSystem();
    if (app::acquireInstanceLock(*fileSystem) == app::InstanceLock::HeldByOther) {
        return 0;
    }
    QApplication application(argc, argv);
    // Desktops match the window to its desktop entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.halvaro.Halvaro"));
    app::installGermanTranslations(application);
    const std::unique_ptr<fs::Collator> collator = fs::makePlatformCollator();
    const std::unique_ptr<run::Clock> clock = run::makeSystemClock();
    const std::unique_ptr<run::RandomSource> random = run::makeSystemRandomSource();
    app::QtDialogs dialogs;
    app::QtFormatDialogs formatDialogs;
    // The job lives beside the program where that is this user's to write,
    // else in the user's configuration folder, which is made on the first start.
    const std::string jobFolder = fileSystem->jobFolder();
    fileSystem->createDirectories(jobFolder);
    app::TForm1 Form1(app::FormServices{*fileSystem, *collator, *clock, *random, dialogs,
                                        formatDialogs, jobFolder});
    dialogs.setOwner(&Form1);
    Form1.show();
    return QApplication::exec();
}
