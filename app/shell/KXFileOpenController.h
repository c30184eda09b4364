#pragma once

#include <QStringList>
#include <functional>
#include <memory>

class KXSelectionController;

// Files given to the application, by its file arguments or dropped on the library sidebar. A
// copy bundle (".kvncopy") leads to its copy job; anything else starts an offload on the folder
// the paths have in common. Answers are the open request's replies: 0 success, 1 cancelled,
// 2 failure. Main thread only.
class KXFileOpenController
{
public:
    enum Reply { Success = 0, Cancelled = 1, Failure = 2 };

    // The application's selection controller (through the main actions' services) unless given.
    explicit KXFileOpenController(std::shared_ptr<KXSelectionController> selection = nullptr);
    virtual ~KXFileOpenController();

    // An empty list or a missing first path fails; a first path that is a copy bundle decides
    // alone; else the whole list is offloaded.
    int openFiles(const QStringList& paths);
    // The offload wizard on the scan folder; a beep and failure while a sheet or a modal window
    // is up.
    virtual int openFilesForOffload(const QStringList& paths);
    // Shows the jobs folder; when the bundle belongs to exactly one finished copy task, offers to
    // move it to the trash. True when the operator cancelled.
    virtual bool openKVNCopyAtPath(const QString& path);

    // The folder an offload of the paths scans: a single folder itself, a single file its
    // folder; for several paths the longest common run of whole path components (compared
    // case-sensitively), or its folder when that run names a file.
    static QString scanFolderForPaths(const QStringList& paths);
    // Replaces the system beep (tests); empty restores it.
    static void setBeepHandler(std::function<void()> handler);

private:
    std::shared_ptr<KXSelectionController> selection() const;
    std::shared_ptr<KXSelectionController> mSelection;
};
