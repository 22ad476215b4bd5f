/*
 * Takes one window from a filled-in job to a finished run and grabs it at four points. The
 * pictures are not compared with anything; the checks cover only that the steps work and each
 * picture is taken and saved. The order of clicks matters, as each picture shows the state they
 * left, and the progress picture comes from a timer that fires while the click starting the run is
 * still being handled.
 */
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>

#include "window_fixture.h"

using halvaro::test::WindowFixture;

// Saves pictures of the window's panels into the build folder, for a look by
// eye: the main panel, the settings panel, the progress panel during a run
// and the status panel after it.
class ScreenshotsTest : public QObject {
    Q_OBJECT

private:
    QString m_folder = QStringLiteral(HALVARO_BINARY_DIR "/screenshots");

    // A failed check returns from save alone, so the test counts as failed but still goes on to
    // the later pictures.
    void save(QWidget* window, const QString& name) {
        const QImage image = window->grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(m_folder + QStringLiteral("/") + name));
    }

private slots:
    void initTestCase() {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QVERIFY(QDir().mkpath(m_folder));
    }

    void savesThePanels() {
        WindowFixture window;
        QTemporaryDir tree;
        const QString source = tree.path() + QStringLiteral("/Qüelle mit Ümlauten/Unterordner");
        QVERIFY(QDir().mkpath(source));
        for (int n = 0; n < 200; ++n) {
            QFile file(source + QStringLiteral("/Größenbericht_%1.txt").arg(n));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        // Set before the clicks below: source folder, file mask and target folder, in that order.
        window.dialogs.texts = {tree.path() + QStringLiteral("/Qüelle mit Ümlauten"),
                                QStringLiteral("*.txt"),
                                tree.path() + QStringLiteral("/Sicherung/Ziel für Bäckups")};
        window.click(QStringLiteral("RahmenPanel10"), Qt::RightButton);
        window.click(QStringLiteral("RahmenPanel5"));
        window.click(QStringLiteral("RahmenPanel8"), Qt::RightButton);
        window.find<QCheckBox>(QStringLiteral("CheckBox_ShowProgress_Live"))->setChecked(true);
        window.find<QCheckBox>(QStringLiteral("CheckBox_Log_FileNames"))->setChecked(true);
        window.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
        save(window.form.get(), QStringLiteral("main_panel.png"));

        window.click(QStringLiteral("RahmenPanel16"));
        save(window.form.get(), QStringLiteral("settings_panel.png"));
        window.click(QStringLiteral("RahmenPanel17"));

        auto* progress = window.find<QProgressBar>(QStringLiteral("ProgressBar1"));
        bool grabbed = false;
        QTimer grabber;
        QObject::connect(&grabber, &QTimer::timeout, [&] {
            // The first tick at 80 or more takes the picture, later ones do nothing: if the value
            // jumps from 78 to 83, the picture shows 83.
            if (!grabbed && progress->value() >= 80) {
                grabbed = true;
                save(window.form.get(), QStringLiteral("progress_panel.png"));
            }
        });
        // Started before the click, which returns only after the run; the timer gets its turn when
        // the run lets events through.
        grabber.start(0);
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        grabber.stop();
        QVERIFY(grabbed);
        save(window.form.get(), QStringLiteral("status_panel.png"));
    }
};

QTEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
