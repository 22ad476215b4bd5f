/*
 * Fills every job field named in settingsTable(), writes that job to the settings file, starts a
 * window on it and walks the same table again, checking what each control shows and what an edit
 * there does to the window's job. The visitor picks the checks by the row's kind, while `expected`
 * gathers the edits made so far. A second test gives JobBinding small tables that do not fit the
 * widget and looks for the row's key in the exception.
 */
#include "app/job_binding.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "app/check_list_box.h"
#include "app/panel.h"
#include "app/radio_group.h"
#include "settings/settings_file.h"
#include "settings/settings_table.h"
#include "window_fixture.h"

using halvaro::app::CheckListBox;
using halvaro::app::Panel;
using halvaro::app::RadioGroup;
using namespace halvaro::settings;

namespace {

// A job in which every setting differs from its default.
TBackupSettings everyValueChanged() {
    TBackupSettings job;
    // The fields are reached through the table's member pointers, so a new row is covered without
    // a change here; a new kind of setting does not compile until it has a handler. Each text
    // contains its row's key, so two rows with different keys never share a value and a mixed-up
    // control shows.
    for (const Setting& setting : settingsTable()) {
        std::visit(
            Overloaded{
                [&](const TextSetting& text) { job.*text.field = "/srv/" + setting.key + "/"; },
                [&](const FlagSetting& flag) { job.*flag.field = !flag.fallback; },
                [&](const ChoiceSetting& choice) {
                    // Goes to the far end of the range: with 0 to 2 and fallback 2 it gives 0,
                    // with fallback 1 it gives 2.
                    job.*choice.field =
                        choice.fallback == choice.highest ? choice.lowest : choice.highest;
                },
                [&](const ListSetting& list) {
                    // The second entry starts unchecked, so that the test can check it later and
                    // see a change.
                    job.*list.field = {{"/" + setting.key + "/", true}, {"zweiter", false}};
                },
            },
            setting.value);
    }
    return job;
}

}  // namespace

// Every row of the settings table against the window's controls: the control
// named by its key shows the value read from the settings file, and what the
// user does there reaches the row's field of the job, and no other.
class JobBindingTest : public QObject {
    Q_OBJECT

private slots:
    void everySettingShowsAndTakesItsValueInItsControl() {
        halvaro::test::WindowFixture window;
        const TBackupSettings stored = everyValueChanged();
        SettingsFile file(*window.fileSystem, *window.collator, window.jobPlace());
        WindowPosition position{10, 10, 481, 537};
        // DoSetup gets a copy, so that `stored` stays the reference whatever the call does to its
        // argument.
        TBackupSettings written = stored;
        QVERIFY(file.DoSetup(true, written, position, {}));

        // A new window has to be started after the file is written, since it is its start that
        // reads the values.
        auto form = std::make_unique<halvaro::app::TForm1>(halvaro::app::FormServices{
            *window.fileSystem, *window.collator, *window.clock, *window.random, window.dialogs,
            window.formatHost, window.jobPlace()});
        // Not a plain ==: flags that are not stored keep their fallback in the window, while
        // `stored` holds the opposite. For the same reason `expected` starts from the window's
        // job.
        QVERIFY(sameStoredSettings(form->job(), stored));
        TBackupSettings expected = form->job();
        for (const Setting& setting : settingsTable()) {
            const QString name = QString::fromStdString(setting.key);
            QWidget* control = form->findChild<QWidget*>(name);
            QVERIFY2(control != nullptr, qPrintable(name));
            // A failed check inside a handler leaves only that handler, which keeps a null control
            // from being used; the comparison after the visit still runs.
            std::visit(
                Overloaded{
                    [&](const TextSetting& text) {
                        const QString value = QString::fromStdString(stored.*text.field);
                        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                            QCOMPARE(edit->text(), value);
                            edit->setText(QStringLiteral("/neu/"));
                            expected.*text.field = "/neu/";
                        } else {
                            // A text without an edit field is shown as a panel's tooltip. Nothing
                            // is typed there, so `expected` stays as it is.
                            QVERIFY2(qobject_cast<Panel*>(control) != nullptr, qPrintable(name));
                            QCOMPARE(control->toolTip(), value);
                        }
                    },
                    [&](const FlagSetting& flag) {
                        auto* box = qobject_cast<QCheckBox*>(control);
                        QVERIFY2(box != nullptr, qPrintable(name));
                        // Switches that last only while the program runs are not read.
                        const bool shown = setting.stored ? stored.*flag.field : flag.fallback;
                        QCOMPARE(box->isChecked(), shown);
                        // The click turns over what the box showed, not what the file held: an
                        // unstored flag with fallback false shows false and becomes true.
                        box->click();
                        expected.*flag.field = !shown;
                    },
                    [&](const ChoiceSetting& choice) {
                        auto* group = qobject_cast<RadioGroup*>(control);
                        QVERIFY2(group != nullptr, qPrintable(name));
                        QCOMPARE(group->itemIndex(), stored.*choice.field);
                        const QList<QRadioButton*> items = group->findChildren<QRadioButton*>();
                        // The fallback serves as the button's position and as the value expected
                        // in the job. The file held another value, so the click is a real change.
                        items[choice.fallback]->click();
                        expected.*choice.field = choice.fallback;
                    },
                    [&](const ListSetting& list) {
                        auto* box = qobject_cast<CheckListBox*>(control);
                        QVERIFY2(box != nullptr, qPrintable(name));
                        QVERIFY2(box->entries() == stored.*list.field, qPrintable(name));
                        box->item(1)->setCheckState(Qt::Checked);
                        (expected.*list.field)[1].Checked = true;
                    },
                },
                setting.value);
            // Compares the whole job after each row, so a control that writes to a second field,
            // or undoes an earlier row's edit, fails here under its own name.
            QVERIFY2(form->job() == expected, qPrintable(name));
        }
    }

    // A row without a control of its kind stops the window's start with the
    // row's key, rather than at a null control later.
    void aRowWithoutItsControlIsNamed() {
        QWidget window;
        auto* box = new QCheckBox(&window);
        box->setObjectName(QStringLiteral("CheckBox_Da"));
        TBackupSettings job;
        // The first table has a fitting row before the one without a control, so the error must
        // name the second row. In the other two the name is found, but belongs to a check box
        // instead of a text or list control.
        const std::vector<std::vector<Setting>> tables = {
            {{"CheckBox_Da", FlagSetting{&TBackupSettings::CheckBox_Debug, false}},
             {"CheckBox_Fehlt", FlagSetting{&TBackupSettings::CheckBox_Log_Hints, false}}},
            {{"CheckBox_Da", TextSetting{&TBackupSettings::Edit_SetRoot, ""}}},
            {{"CheckBox_Da", ListSetting{&TBackupSettings::CheckListBox_FileExt, {}}}},
        };
        const QStringList named = {QStringLiteral("CheckBox_Fehlt"), QStringLiteral("CheckBox_Da"),
                                   QStringLiteral("CheckBox_Da")};
        for (std::size_t n = 0; n < tables.size(); ++n) {
            QString message;
            try {
                const halvaro::app::JobBinding binding(
                    window, job, [](const std::string& path) { return path; }, tables[n]);
            } catch (const std::logic_error& error) {
                message = QString::fromUtf8(error.what());
            }
            // If nothing was thrown, `message` is still empty and this fails. The quotes make sure
            // that the whole key is named, not a longer one containing it.
            QVERIFY2(message.contains(QLatin1Char('"') + named[static_cast<qsizetype>(n)] +
                                      QLatin1Char('"')),
                     qPrintable(message));
        }
    }
};

QTEST_MAIN(JobBindingTest)
#include "job_binding_test.moc"
