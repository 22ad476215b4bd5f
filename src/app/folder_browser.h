#pragma once

#include <QString>

namespace halvaro::app {

class Dialogs;

// The one folder chooser of the window. `execute` opens the toolkit's folder
// dialog titled `Title`, starting at `FInitFolder`; it keeps `Folder` and
// `FInitFolder` from one call to the next and never changes `FInitFolder` itself.
class TFolderBrowser {
public:
    explicit TFolderBrowser(Dialogs& dialogs);

    // True when the user confirmed a folder: `Folder` then holds its path (a
    // folder without a trailing separator, the root "/" with one). False when
    // cancelled; `Folder` is unchanged.
    bool execute();

    const QString& Folder() const { return FFolder; }
    void setFolder(const QString& folder) { FFolder = folder; }
    const QString& Title() const { return FTitle; }
    void setTitle(const QString& title) { FTitle = title; }

    bool FShowFiles = false;  // list files beside the folders
    bool FNewFolder = true;   // offer making a new folder
    QString FInitFolder;

private:
    Dialogs& m_dialogs;
    QString FTitle;
    QString FFolder;
};

}  // namespace halvaro::app
