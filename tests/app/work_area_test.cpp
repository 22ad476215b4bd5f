// The window on its work area: where the fixed layout fits, the window has
// its size; where it does not (a small screen, a large scale factor), the
// window takes the work area and the layout scrolls, so that every control
// can be brought into sight. Also run at scale factor 2 on a 1280 x 1024
// screen, and moved between two screens (tests/app/CMakeLists.txt).
#include <QCheckBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include "app/work_area_fit.h"
#include "window_fixture.h"

using halvaro::app::fittedWindowSize;
using halvaro::test::WindowFixture;

namespace {

// Fails unless the window lies wholly on its screen's work area and every
// part of its layout can be scrolled into sight.
void checkFitsWorkArea(const WindowFixture& window, const QString& state) {
    const QRect area = window.form->screen()->availableGeometry();
    QVERIFY2(area.contains(window.form->frameGeometry()),
             qPrintable(state + QStringLiteral(": the window stands off the work area")));
    auto* view = window.form->findChild<QScrollArea*>();
    QWidget* holder = window.find(QStringLiteral("RahmenPanel_Main_Holder"));
    for (QScrollBar* bar : {view->horizontalScrollBar(), view->verticalScrollBar()}) {
        bar->setValue(bar->maximum());
    }
    const QPoint farCorner = holder->mapTo(window.form.get(), holder->rect().bottomRight());
    QVERIFY2(window.shownPart().contains(farCorner),
             qPrintable(state + QStringLiteral(": the layout's far corner cannot be reached")));
    for (QScrollBar* bar : {view->horizontalScrollBar(), view->verticalScrollBar()}) {
        bar->setValue(bar->minimum());
    }
    QVERIFY2(window.shownPart().contains(holder->mapTo(window.form.get(), QPoint(0, 0))),
             qPrintable(state + QStringLiteral(": the layout's first corner cannot be reached")));
}

}  // namespace

class WorkAreaTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QApplication::setStyle(QStringLiteral("Fusion"));
        const QScreen* screen = QGuiApplication::primaryScreen();
        qInfo("work area %dx%d at scale %g", screen->availableGeometry().width(),
              screen->availableGeometry().height(), screen->devicePixelRatio());
    }

    void theSizeFitsTheAreaWithRoomForTheBars_data() {
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("fits") << QSize(481, 537) << QSize(800, 600) << QSize(481, 537);
        QTest::newRow("exactly") << QSize(481, 537) << QSize(481, 537) << QSize(481, 537);
        QTest::newRow("too tall") << QSize(481, 537) << QSize(640, 500) << QSize(495, 500);
        QTest::newRow("too wide") << QSize(962, 537) << QSize(800, 600) << QSize(800, 551);
        QTest::newRow("both") << QSize(962, 537) << QSize(640, 500) << QSize(640, 500);
        // The bar of the tall side takes the width that was just enough.
        QTest::newRow("tall, then too wide")
            << QSize(630, 537) << QSize(640, 500) << QSize(640, 500);
        // The bar of the wide side takes the height that was just enough.
        QTest::newRow("wide, then too tall")
            << QSize(962, 490) << QSize(800, 500) << QSize(800, 500);
    }
    void theSizeFitsTheAreaWithRoomForTheBars() {
        QFETCH(QSize, content);
        QFETCH(QSize, area);
        QFETCH(QSize, fitted);
        QCOMPARE(fittedWindowSize(content, area, 14), fitted);
    }

    // The compact window, the wide one beside the debug panel, and the
    // compact one again: each on the work area, all of its layout in reach.
    void theWindowFitsItsWorkArea() {
        WindowFixture window;
        window.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
        const QSize area = window.form->screen()->availableGeometry().size();
        checkFitsWorkArea(window, QStringLiteral("compact"));
        if (area.width() >= 481 && area.height() >= 567) {
            QCOMPARE(window.form->size(), QSize(481, 567));
        }

        window.click(QStringLiteral("RahmenPanel16"));
        auto* debug = window.find<QCheckBox>(QStringLiteral("CheckBox_Debug"));
        debug->setChecked(true);
        checkFitsWorkArea(window, QStringLiteral("wide"));
        QCOMPARE(window.find(QStringLiteral("RahmenPanel_Main_Holder"))->width(), 962);
        debug->setChecked(false);
        checkFitsWorkArea(window, QStringLiteral("compact again"));
    }

    // Moved to a screen of another size, the window fits that screen's work area.
    void followsTheScreenItIsOn() {
        if (QGuiApplication::screens().size() < 2) QSKIP("skipped: a single screen");
        WindowFixture window;
        window.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
        const QSize before = window.form->size();
        QScreen* other = QGuiApplication::screens().at(0) == window.form->screen()
                             ? QGuiApplication::screens().at(1)
                             : QGuiApplication::screens().at(0);
        window.form->windowHandle()->setScreen(other);
        window.form->move(other->availableGeometry().topLeft());
        QTRY_COMPARE(window.form->screen(), other);
        QVERIFY(window.form->size() != before);
        checkFitsWorkArea(window, QStringLiteral("on the other screen"));
    }

    // Tab brings each stop into sight where the layout scrolls.
    void tabScrollsToEachStop() {
        WindowFixture window;
        window.form->show();
        window.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
        window.click(QStringLiteral("RahmenPanel16"));  // the settings, with the root field
        QStringList stops;
        for (int n = 0; n < 100; ++n) {
            QTest::keyClick(window.form.get(), Qt::Key_Tab);
            QWidget* stop = QApplication::focusWidget();
            QVERIFY2(stop != nullptr, "Tab left the window without focus");
            if (!stops.isEmpty() && stop->objectName() == stops.first()) break;
            stops << stop->objectName();
            const QRect place(stop->mapTo(window.form.get(), QPoint(0, 0)), stop->size());
            QVERIFY2(window.shownPart().contains(place),
                     qPrintable(stop->objectName() + QStringLiteral(" is out of sight")));
        }
        QVERIFY(stops.contains(QStringLiteral("Edit_SetRoot")));
    }
};

QTEST_MAIN(WorkAreaTest)
#include "work_area_test.moc"
