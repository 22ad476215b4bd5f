// The window at the keyboard: where the focus is at start, that each Tab
// stop shows its focus, and the main buttons' mnemonics.
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>

#include "window_fixture.h"

using halvaro::test::WindowFixture;

namespace {

// The window's picture of `place`.
QImage shot(const WindowFixture& window, const QRect& place) {
    return window.form->grab(place).toImage();
}

QString nameOf(const QWidget* widget) {
    return widget == nullptr ? QStringLiteral("(none)") : widget->objectName();
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

    // The first Return, Enter or Space after start lands on the first list: the
    // window stays, nothing is saved, nothing starts.
    void theFirstKeysAfterStartAreHarmless() {
        WindowFixture window;
        window.form->show();
        window.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
        QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("CheckListBox_FileExt"));
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        QVERIFY(window.form->isVisible());
        QVERIFY(!QFile::exists(QString::fromStdString(window.programFolder() + "setup.qvs")));
        QVERIFY(window.dialogs.messages.isEmpty());
        QVERIFY(!window.form->backupRun().isRunning());
        QVERIFY(window.find(QStringLiteral("RahmenPanel_Main"))->isVisible());
    }

    // In each state of the window, Tab goes round every control in sight, and
    // each shows its focus: its picture differs from the one without focus.
    void everyTabStopShowsItsFocus_data() {
        QTest::addColumn<QString>("open");
        QTest::newRow("main panel") << QString();
        QTest::newRow("settings open") << QStringLiteral("RahmenPanel16");
        QTest::newRow("status open") << QStringLiteral("RahmenPanel_ShowLog");
    }
    void everyTabStopShowsItsFocus() {
        QFETCH(QString, open);
        WindowFixture window;
        window.form->show();
        window.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
        if (!open.isEmpty()) window.click(open);

        QStringList stops;
        for (int n = 0; n < 100; ++n) {
            QTest::keyClick(window.form.get(), Qt::Key_Tab);
            QWidget* stop = QApplication::focusWidget();
            QVERIFY2(stop != nullptr, "Tab left the window without focus");
            if (!stops.isEmpty() && stop->objectName() == stops.first()) break;
            stops << stop->objectName();
            const QRect place(stop->mapTo(window.form.get(), QPoint(0, 0)), stop->size());
            QVERIFY2(window.shownPart().contains(place),
                     qPrintable(stop->objectName() + QStringLiteral(" lies out of sight")));
            // Without focus, where the layout scrolled to now.
            const QImage focused = shot(window, place);
            stop->clearFocus();
            const QImage unfocused = shot(window, place);
            stop->setFocus(Qt::TabFocusReason);
            QVERIFY2(focused != unfocused,
                     qPrintable(stop->objectName() + QStringLiteral(" shows no focus")));
        }
        qInfo("%s", qPrintable(stops.join(QLatin1Char(' '))));
        QVERIFY(stops.size() > 5);
        QVERIFY(!stops.contains(QStringLiteral("Memo_Debug")));
        if (open == QStringLiteral("RahmenPanel16")) {
            QVERIFY(stops.contains(QStringLiteral("Edit_SetRoot")));
            // The folder lists lie under the settings panel.
            QVERIFY(!stops.contains(QStringLiteral("CheckListBox_SourceDirs_Multi")));
        }
        if (open == QStringLiteral("RahmenPanel_ShowLog")) {
            QVERIFY(stops.contains(QStringLiteral("RichEdit_Status")));
            QVERIFY(!stops.contains(QStringLiteral("CheckListBox_FileExt")));
        }
    }

    // Alt and a letter click a main button that is in sight and enabled; the
    // captions stay as they are.
    void theMainButtonsHaveMnemonics() {
        WindowFixture window;
        window.form->show();
        window.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
        QWidget* setup = window.find(QStringLiteral("RahmenPanel_Setup_Advanced"));
        QWidget* status = window.find(QStringLiteral("RahmenPanel_Status"));

        QTest::keyClick(window.form.get(), Qt::Key_E, Qt::AltModifier);
        QVERIFY(setup->isVisible());
        // START is off while the settings are open.
        QTest::keyClick(window.form.get(), Qt::Key_S, Qt::AltModifier);
        QVERIFY(!window.form->backupRun().isRunning());
        QVERIFY(window.dialogs.messages.isEmpty());
        window.click(QStringLiteral("RahmenPanel17"));

        QTest::keyClick(window.form.get(), Qt::Key_L, Qt::AltModifier);
        QVERIFY(status->isVisible());
        // "Einstellungen" lies under the status panel now.
        QTest::keyClick(window.form.get(), Qt::Key_E, Qt::AltModifier);
        QVERIFY(!setup->isVisible());
        QTest::keyClick(window.form.get(), Qt::Key_G, Qt::AltModifier);
        QCOMPARE(window.dialogs.folderTitles.size(), 1);

        for (const auto& [name, caption] :
             {std::pair{"RahmenPanel_StartBackup", "START"}, std::pair{"RahmenPanel_ShowLog", "L"},
              std::pair{"RahmenPanel12", "Save"}, std::pair{"RahmenPanel16", "Einstellungen"},
              std::pair{"Panel_FormatDrive", "Formatieren"},
              std::pair{"RahmenPanel14", "Save Log.."}, std::pair{"Panel_PauseBackup", "PAUSE"},
              std::pair{"Panel_StoppBackup", "STOPP"}}) {
            QCOMPARE(window.find<QLabel>(QString::fromLatin1(name))->text(),
                     QString::fromUtf8(caption));
        }
    }
};

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
