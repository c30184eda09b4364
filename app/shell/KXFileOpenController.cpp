/*
 * Answers an open request by its first path: a copy bundle is looked up as a copy task and may end
 * in the trash, while any other list is reduced to one folder that the offload wizard scans. Both
 * routes are virtual and return to openFiles(), which turns their answers into a reply code. The
 * folder is worked out on the path strings, split at "/", and the disk is asked only whether a
 * path exists or is a folder. The selection controller and its context are needed for the bundle
 * route alone.
 */
#include "app/shell/KXFileOpenController.h"

#include "app/browser/KXMainActionServices.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXCopyTask.h"
#include "model/KXManagedObjectContextLookups.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace {

const QString kxCopyBundleExtension = QStringLiteral("kvncopy");

// The path up to and including the "/" before its last component.
QString kxParentFolder(const QString& path)
{
    // A search start of -2 steps over a closing "/", so "/a/b/" and "/a/b" both give "/a/". A bare
    // name without any "/" gives an empty string.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), path.endsWith(QLatin1Char('/')) ? -2 : -1);
    return slash < 0 ? QString() : path.left(slash + 1);
}

bool kxIsFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

// The longest run of whole components all paths begin with, ending in "/".
QString kxCommonComponents(const QStringList& paths)
{
    // The list must not be empty, which scanFolderForPaths() checks first. An absolute path splits
    // into a leading empty component: "/v/a" becomes "", "v", "a".
    QStringList common = paths.first().split(QLatin1Char('/'));
    for (const QString& path : paths) {
        const QStringList parts = path.split(QLatin1Char('/'));
        qsizetype same = 0;
        while (same < common.size() && same < parts.size() && common[same] == parts[same])
            ++same;
        // The run can only shrink from path to path. "/v/AB/1" and "/v/AC/2" keep "" and "v", so
        // the answer is "/v/" and not "/v/A".
        common.resize(same);
    }
    if (common.isEmpty())
        return QString();
    QString joined = common.join(QLatin1Char('/'));
    // When only the leading empty component is shared, the join is empty and the added "/" makes
    // it the root folder.
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    return joined;
}

std::function<void()>& kxBeepHandler()
{
    static std::function<void()> handler;
    return handler;
}

void kxBeep()
{
    if (kxBeepHandler())
        kxBeepHandler()();
    else
        QApplication::beep();
}

} // namespace

KXFileOpenController::KXFileOpenController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
}

KXFileOpenController::~KXFileOpenController() = default;

void KXFileOpenController::setBeepHandler(std::function<void()> handler)
{
    kxBeepHandler() = std::move(handler);
}

std::shared_ptr<KXSelectionController> KXFileOpenController::selection() const
{
    // Asked for on each call, so a controller that was given none follows whatever the services
    // hold at that moment.
    return mSelection ? mSelection : KXMainActionServices::selectionController();
}

int KXFileOpenController::openFiles(const QStringList& paths)
{
    if (paths.isEmpty() || !QFileInfo::exists(paths.first()))
        return Failure;
    // The suffix is what follows the last dot and is compared case-sensitively. Paths after the
    // first are not looked at on this route.
    if (QFileInfo(paths.first()).suffix() == kxCopyBundleExtension)
        return openKVNCopyAtPath(paths.first()) ? Cancelled : Success;
    return openFilesForOffload(paths);
}

QString KXFileOpenController::scanFolderForPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return QString();
    if (paths.size() == 1)
        return kxIsFolder(paths.first()) ? paths.first() : kxParentFolder(paths.first());
    const QString common = kxCommonComponents(paths);
    if (common.isEmpty())
        return QString();
    // A run that is one of the files themselves gives its folder.
    QString withoutSlash = common;
    // The run ends in "/", which has to go before the disk is asked whether it names a file. The
    // same file given twice, "/v/a.mov", yields "/v/a.mov/", is recognised as a file here and
    // gives "/v/". The root "/" is kept whole.
    if (withoutSlash.size() > 1)
        withoutSlash.chop(1);
    if (QFileInfo::exists(withoutSlash) && !kxIsFolder(withoutSlash))
        return kxParentFolder(withoutSlash);
    return common;
}

int KXFileOpenController::openFilesForOffload(const QStringList& paths)
{
    const QString folder = scanFolderForPaths(paths);
    if (folder.isEmpty())
        return Failure;
    // Done before the check for a modal window, so the application comes forward even when the
    // request is then refused with a beep.
    if (QWidget* window = QApplication::activeWindow()) {
        window->raise();
        window->activateWindow();
    }
    if (QApplication::activeModalWidget() || KPPresenter::shared().hasOpenSheet()) {
        kxBeep();
        return Failure;
    }
    KXMainActionServices::startOffloadWizardWithFilePath(folder);
    return Success;
}

bool KXFileOpenController::openKVNCopyAtPath(const QString& path)
{
    // Only the last suffix is dropped: "A.1.kvncopy" names the task "A.1".
    const QString name = QFileInfo(path).completeBaseName();
    const std::shared_ptr<KXSelectionController> selection = this->selection();
    KDManagedObjectContext* context = selection ? selection->mainContext() : nullptr;
    // An empty name has to stop here, because every identifier begins with an empty prefix.
    if (!context || name.isEmpty())
        return false;

    // The task is read under the context's lock; the alert waits for the operator without it.
    bool finished = false;
    KXFolderRef jobs;
    // Nothing up to the unlock may return early, or the context would stay locked.
    context->lock();
    {
        // The lookup folds case and diacritics and matches any longer identifier: the bundle
        // names its task only when exactly one identifier begins with the very name.
        int matches = 0;
        for (const KXCopyTaskRef& task :
             XMManagedObjectContext::copyTasksWithUIDPrefix(context, name).value_or(QList<KXCopyTaskRef>()))
            if (task && task->uid().startsWith(name)) {
                ++matches;
                finished = task->isFinished();
            }
        // The flag holds the state of the last match, which means nothing when several identifiers
        // begin with the name.
        if (matches != 1)
            finished = false;
        jobs = XMSpecialObjects::globalJobsFolder(context);
    }
    context->unlock();
    // The jobs folder is selected whatever the lookup found; only the offer to delete depends on a
    // finished task.
    selection->setCurrentFolder(jobs);
    if (!finished)
        return false;

    KPAlert alert;
    alert.style = KPAlertStyle::Warning;
    alert.icon = QApplication::windowIcon();
    alert.messageText = QStringLiteral("Delete copy job file?");
    alert.informativeText = QStringLiteral("The copy job file you opened belongs to a finished job. For unknown reasons it "
                                           "was not removed when the job finished.");
    alert.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    alert.escapeButton = 1;
    // Any answer but the first button counts as cancelled and leaves the bundle where it is.
    if (KPPresenter::shared().runModalAlert(alert) != KPAlertFirstButtonReturn)
        return true;
    // The bundle may hold the only copies of a failed task's files: it goes to the trash, where
    // the operator can still take it back.
    if (!QFile::moveToTrash(path)) {
        KPAlert failure;
        failure.style = KPAlertStyle::Critical;
        failure.messageText = QStringLiteral("The copy job file could not be moved to the trash.");
        failure.informativeText = QDir::toNativeSeparators(path);
        KPPresenter::shared().runModalAlert(failure);
    }
    return false;
}
