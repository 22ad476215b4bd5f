/*
 * Opens the folder chooser and the text entry dialog through QtDialogs and checks each while it is
 * on screen. Both tests hand whileOpen a call that blocks until the dialog closes, so the checks
 * run from a timer inside the dialog's own event loop. initTestCase has to run first: it installs
 * the translations, shows the owner window and hands it to m_dialogs, and both tests rely on all
 * three.
 */
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/dialogs.h"
#include "app/german_translations.h"

using halvaro::app::QtDialogs;

namespace {

// Gathers the texts of visible buttons and labels at any depth below the dialog. The & that marks
// a shortcut key is dropped, so "&Abbrechen" is listed as "Abbrechen" and can be compared whole.
QStringList textsOf(const QWidget* dialog) {
    QStringList texts;
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->isVisible()) texts << button->text().remove(QLatin1Char('&'));
    }
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->isVisible()) texts << label->text().remove(QLatin1Char('&'));
    }
    return texts;
}

}  // namespace

// The toolkit's own dialogs as the user meets them: German whatever the
// locale, titled exactly, owned by the main window and centred over it.
class QtDialogsTest : public QObject {
    Q_OBJECT

private:
    QString m_screenshots = QStringLiteral(HALVARO_BINARY_DIR "/screenshots");
    QWidget m_owner;
    // Declared after m_owner, so it is destroyed before the window it was given.
    QtDialogs m_dialogs;

    // Opens a dialog through `open`; once it shows, `look` inspects it, a
    // screenshot is saved as `picture`, and the dialog is cancelled.
    void whileOpen(const std::function<void()>& open, const QString& picture,
                   const std::function<void(QDialog*)>& look) {
        bool seen = false;
        // Queued before open(), which returns only after the dialog has closed; the zero timer
        // fires once the dialog's event loop runs. A failed check in look leaves only look, so the
        // picture is still taken and reject() still ends the wait.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            seen = true;
            look(dialog);
            QVERIFY(dialog->grab().save(m_screenshots + QStringLiteral("/") + picture));
            dialog->reject();
        });
        open();
        // Fails when open() came back without the timer having found an exposed dialog.
        QVERIFY(seen);
    }

    void belongsToTheOwner(const QDialog* dialog, const QString& title) {
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->window()->parentWidget(), &m_owner);
        const QPoint offCentre =
            dialog->frameGeometry().center() - m_owner.frameGeometry().center();
        // The Manhattan length adds both distances: an offset of (6, -4) gives 10 and passes, (6,
        // 5) gives 11 and fails.
        QVERIFY2(offCentre.manhattanLength() <= 10,
                 qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    }

private slots:
    void initTestCase() {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QVERIFY(QDir().mkpath(m_screenshots));
        // The user's locale says English; the interface stays German.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(halvaro::app::installGermanTranslations(*QCoreApplication::instance()),
                 "Qt's German translations (qtbase_de.qm) are missing");
        m_owner.setGeometry(300, 200, 481, 537);
        m_owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_owner));
        m_dialogs.setOwner(&m_owner);
    }

    void folderChooserSpeaksGerman() {
        QTemporaryDir folder;
        const QString title = QStringLiteral("Halvaro by QVS (2017_07_20)[1.0.7.2]");
        whileOpen(
            [&] { m_dialogs.chooseFolder(title, folder.path(), false, true); },
            QStringLiteral("folder_chooser.png"),
            [&](QDialog* dialog) {
                belongsToTheOwner(dialog, title);
                const QStringList texts = textsOf(dialog);
                for (const QString& german :
                     {QStringLiteral("Suchen in:"), QStringLiteral("Verzeichnis:"),
                      QStringLiteral("Auswählen"), QStringLiteral("Abbrechen")}) {
                    QVERIFY2(texts.contains(german), qPrintable(texts.join(" | ")));
                }
                // A half-translated dialog could hold both languages, so finding the German texts
                // is not enough.
                for (const QString& english : {QStringLiteral("Look in:"), QStringLiteral("Choose"),
                                               QStringLiteral("Cancel")}) {
                    QVERIFY2(!texts.contains(english), qPrintable(texts.join(" | ")));
                }
            });
    }

    void entryDialogSpeaksGerman() {
        const QString title = QStringLiteral("Maske hinzufügen..");
        whileOpen([&] { m_dialogs.enterText(title, QStringLiteral("Bitte eine Suchmaske"), {}); },
                  QStringLiteral("entry_dialog.png"),
                  [&](QDialog* dialog) {
                      belongsToTheOwner(dialog, title);
                      const QStringList texts = textsOf(dialog);
                      // "OK" reads the same in English; "Abbrechen" is the text that shows the
                      // translation at work.
                      QVERIFY2(texts.contains(QStringLiteral("OK")) &&
                                   texts.contains(QStringLiteral("Abbrechen")),
                               qPrintable(texts.join(" | ")));
                  });
    }
};

QTEST_MAIN(QtDialogsTest)
#include "qt_dialogs_test.moc"
