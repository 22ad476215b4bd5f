#pragma once

#include <functional>
#include <string>
#include <vector>

#include "settings/backup_settings.h"
#include "settings/settings_table.h"

class QWidget;

namespace halvaro::app {

// The window's controls of the backup job: for each row of the settings
// table, the control whose object name is the row's key, of the row's kind
// (a text in a line edit, or in a panel that only shows it; a switch in a
// check box; a choice in a radio group; a list in a check-list box).
class JobBinding {
public:
    // Finds the control of each row of `table` below `window` and connects
    // it, so that what the user changes there goes into `job`, which must
    // outlive the binding and the controls. A panel shows its path as
    // `shownPath` gives it (the whole path the run uses). Throws
    // std::logic_error naming the key of the first row that has no control of
    // its kind.
    using ShownPath = std::function<std::string(const std::string&)>;
    JobBinding(const QWidget& window, settings::TBackupSettings& job, ShownPath shownPath,
               const std::vector<settings::Setting>& table = settings::settingsTable());

    // Shows the job in the controls.
    void show() const;

private:
    struct Row {
        settings::Setting setting;
        QWidget* control;
    };
    const settings::TBackupSettings& m_job;
    ShownPath m_shownPath;
    std::vector<Row> m_rows;
};

}  // namespace halvaro::app
