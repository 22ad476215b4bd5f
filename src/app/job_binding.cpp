/*
 * Ties the window's controls to the fields of one backup job, row by row of the settings table.
 * The constructor finds a control for each row by name and type, then connects it so that a change
 * there is written straight into the job. The other direction runs only when show() is called, so
 * code that changes the job itself must refresh the controls. Handlers and show() reach the job
 * through member pointers kept in the rows, with no copy of the values in between.
 */
#include "app/job_binding.h"

#include <stdexcept>
#include <utility>

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "app/check_list_box.h"
#include "app/panel.h"
#include "app/radio_group.h"

namespace halvaro::app {

namespace {

using settings::ChoiceSetting;
using settings::FlagSetting;
using settings::ListSetting;
using settings::Overloaded;
using settings::TextSetting;

// The control of `setting` below `window`; the one place where a row
// without a control of its kind is found out.
QWidget* controlOf(const QWidget& window, const settings::Setting& setting) {
    const QString name = QString::fromStdString(setting.key);
    QWidget* control = std::visit(
        Overloaded{
            [&](const TextSetting&) -> QWidget* {
                // The line edit is looked for first, so it wins where a line edit and a panel
                // below the window share the name.
                if (auto* edit = window.findChild<QLineEdit*>(name)) return edit;
                return window.findChild<Panel*>(name);
            },
            [&](const FlagSetting&) -> QWidget* { return window.findChild<QCheckBox*>(name); },
            [&](const ChoiceSetting&) -> QWidget* { return window.findChild<RadioGroup*>(name); },
            [&](const ListSetting&) -> QWidget* { return window.findChild<CheckListBox*>(name); },
        },
        setting.value);
    if (control == nullptr) {
        throw std::logic_error("the setting \"" + setting.key +
                               "\" has no control of its kind in the window");
    }
    return control;
}

}  // namespace

JobBinding::JobBinding(const QWidget& window, settings::TBackupSettings& job, ShownPath shownPath,
                       const std::vector<settings::Setting>& table)
    : m_job(job), m_shownPath(std::move(shownPath)) {
    // The handlers capture this pointer and not the binding, and m_job gives only const access.
    // Edits therefore still reach the job if the binding is gone, but the job must stay at this
    // address.
    settings::TBackupSettings* const target = &job;
    for (const settings::Setting& setting : table) {
        QWidget* control = controlOf(window, setting);
        m_rows.push_back({setting, control});
        std::visit(
            Overloaded{
                [&](const TextSetting& text) {
                    // A panel only shows its text; a line edit may also be typed in.
                    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                        // The edit is also the context object, so the connection ends with it. The
                        // member pointer is copied because `text` refers into the caller's table,
                        // which need not outlive the constructor.
                        QObject::connect(edit, &QLineEdit::textChanged, edit,
                                         [target, field = text.field](const QString& typed) {
                                             target->*field = typed.toStdString();
                                         });
                    }
                },
                [&](const FlagSetting& flag) {
                    // The cast needs no check: controlOf searched for a QCheckBox for this same
                    // kind of row and threw if there was none.
                    auto* box = static_cast<QCheckBox*>(control);
                    QObject::connect(
                        box, &QCheckBox::toggled, box,
                        [target, field = flag.field](bool on) { target->*field = on; });
                },
                [&](const ChoiceSetting& choice) {
                    auto* group = static_cast<RadioGroup*>(control);
                    QObject::connect(
                        group, &RadioGroup::itemChosen, group,
                        [target, field = choice.field](int index) { target->*field = index; });
                },
                [&](const ListSetting& list) {
                    auto* box = static_cast<CheckListBox*>(control);
                    // The row number is used unchecked as the index into the job's list, so the
                    // box must show the entries in the same order and number. Unticking row 2
                    // clears Checked in the third entry.
                    QObject::connect(box, &CheckListBox::tickChanged, box,
                                     [target, field = list.field](int row, bool checked) {
                                         (target->*field)[static_cast<std::size_t>(row)].Checked =
                                             checked;
                                     });
                },
            },
            setting.value);
    }
}

void JobBinding::show() const {
    for (const Row& row : m_rows) {
        std::visit(
            Overloaded{
                [&](const TextSetting& text) {
                    if (auto* edit = qobject_cast<QLineEdit*>(row.control)) {
                        // Shown as UTF-8; the job keeps the bytes until the user types.
                        const QSignalBlocker quiet(edit);
                        // Bytes that are not valid UTF-8 become U+FFFD here. With signals on,
                        // textChanged would write that character back into the job in place of the
                        // original bytes.
                        edit->setText(QString::fromStdString(m_job.*text.field));
                    } else {
                        static_cast<Panel*>(row.control)->showPath(m_shownPath(m_job.*text.field));
                    }
                },
                [&](const FlagSetting& flag) {
                    // Signals stay on here: a changed state emits toggled, whose handler writes
                    // the same value back, and other listeners of the box hear of it too.
                    static_cast<QCheckBox*>(row.control)->setChecked(m_job.*flag.field);
                },
                [&](const ChoiceSetting& choice) {
                    static_cast<RadioGroup*>(row.control)->setItemIndex(m_job.*choice.field);
                },
                [&](const ListSetting& list) {
                    static_cast<CheckListBox*>(row.control)->showEntries(m_job.*list.field);
                },
            },
            row.setting.value);
    }
}

}  // namespace halvaro::app
