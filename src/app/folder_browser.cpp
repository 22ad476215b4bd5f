/*
 * Passes its settings to the folder chooser and keeps the path that was confirmed.
 */
#include "app/folder_browser.h"

#include "app/dialogs.h"

namespace halvaro::app {

TFolderBrowser::TFolderBrowser(Dialogs& dialogs) : m_dialogs(dialogs) {}

bool TFolderBrowser::execute() {
    std::optional<QString> chosen =
        m_dialogs.chooseFolder(FTitle, FInitFolder, FShowFiles, FNewFolder);
    // Returns before FFolder is touched, which preserves the earlier choice.
    if (!chosen) {
        return false;
    }
    FFolder = *chosen;
    return true;
}

}  // namespace halvaro::app
