/*
 * Mirrors the local backup folder into destination packages and keeps the list of those
 * destinations in the user defaults. A folder change is gathered by two timers, then a pass copies
 * to the reachable packages on a queue, working on its own list of targets. When it ends, the
 * result returns to the main thread, which stamps the sync times and saves the list. Requests made
 * during a pass collapse into one follow-up pass. Adding a destination copies at once on the
 * calling thread instead, and an existing package is merged into the local folder first.
 */
#include "datastore/KDBackupDestinationsManager.h"

#include "datastore/KDBackupArchive.h"
#include "datastore/KDBackupDestination.h"
#include "datastore/KDBackupManager.h"
#include "datastore/KDDataStoreErrors.h"
#include "extensions/files/KUStringVolumePaths.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperation.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPPathString.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/KPVolume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

KP_REGISTER_ABSTRACT_CLASS(KDBackupDestinationsManager, KPObject);

namespace {

const QString kKDDestinationBackupExtension = QStringLiteral(".kxdb.zip");
const QString kKDDestinationPackageExtension = QStringLiteral(".kxdbb");

const QStringList& kdDestinationSubfolders()
{
    static const QStringList folders{QStringLiteral("Today"), QStringLiteral("Last Month"), QStringLiteral("Last Year")};
    return folders;
}

// One name for both forms of a backup name ("-type:T-mv:N" and "-type_T-mv_N").
QString kdDestinationNameKey(const QString& name)
{
    // Only the two marks are normalised: "a-type_1-mv_2.kxdb.zip" and "a-type:1-mv:2.kxdb.zip"
    // share the key "a-type:1-mv:2.kxdb.zip".
    QString key = name;
    key.replace(QStringLiteral("-type_"), QStringLiteral("-type:"));
    key.replace(QStringLiteral("-mv_"), QStringLiteral("-mv:"));
    return key;
}

QString kdDestinationNameForRefusingFileSystem(const QString& name)
{
    QString result = name;
    result.replace(QLatin1Char(':'), QLatin1Char('_'));
    return result;
}

// Finished backups of one folder in name order. Dot names are left out, as the hidden temporaries
// are no finished backups; a missing folder gives an empty list.
QStringList kdDestinationBackupNames(const QString& folder)
{
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (name.endsWith(kKDDestinationBackupExtension) && !name.startsWith(QLatin1Char('.')))
            names.append(name);
    return names;
}

// Tries to create a file with a colon in its name. Only EINVAL, EPERM and EILSEQ count as a
// refusal of the name; a full disk or a missing folder fails with another code and answers false,
// so names then keep their colon.
bool kdDestinationProbeRefusesColon(const QString& folder)
{
    const QByteArray probe = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".korvane-name-probe:%1").arg(::getpid())));
    // O_EXCL keeps a file that already exists from being opened here and then unlinked below; the
    // process id keeps two running programs from sharing a probe name.
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EINVAL || errno == EPERM || errno == EILSEQ;
    ::close(fd);
    ::unlink(probe.constData());
    return false;
}

// Returned by reference so that setRefusesColonTest() can replace it; while it is empty, the real
// probe runs.
std::function<bool(const QString&)>& kdDestinationColonTest()
{
    static std::function<bool(const QString&)> test;
    return test;
}

// Runs in a mirror pass before a file that needs copying and ahead of the cancel check, so a hook
// that cancels the pass stops that very file. Direct copies have no pass and skip it.
std::function<void(const QString&)>& kdMirrorFileHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// The local backups into one package; a cancelled pass stops before the next file, leaving
// every file of the package whole (old or new) and deleting nothing.
bool kdCopyBackupsToPackage(const QString& databaseBackupFolder, const QString& package, const KPOperation* pass)
{
    // Never into a folder that is not a package: a folder the user chose, or another disk
    // mounted at the same path, is left alone.
    if (!package.endsWith(kKDDestinationPackageExtension) || !QFileInfo(package).isDir()) {
        KU_LOG_FUNCTION(0, "error", KDLogModule,
                        kpFormat("Could not copy the backups to %@: no backup destination package is there", package));
        return false;
    }
    // Asked once per package, since the probe creates and removes a file.
    const bool refusesColon = KDBackupDestinationsManager::refusesColonInNames(package);
    QString failure;
    for (const QString& sub : kdDestinationSubfolders()) {
        const QString localFolder = QDir(databaseBackupFolder).filePath(sub);
        const QString packageFolder = QDir(package).filePath(sub);
        if (!QFileInfo(packageFolder).isDir() && !QDir().mkdir(packageFolder)) {
            failure = kpFormat("could not create %@", packageFolder);
            break;
        }
        QHash<QString, QString> written; // name key -> the name written in the package
        for (const QString& name : kdDestinationBackupNames(localFolder)) {
            const QString targetName = refusesColon ? kdDestinationNameForRefusingFileSystem(name) : name;
            // Recorded before the unchanged test: a skipped file must be in the map too, or the
            // clean-up below would delete it.
            written.insert(kdDestinationNameKey(name), targetName);
            const QFileInfo source(QDir(localFolder).filePath(name));
            const QFileInfo target(QDir(packageFolder).filePath(targetName));
            // Equal size and modification time stand for equal content. This works because
            // copyFileDurably() keeps the source's time; with a fresh time, each pass would copy
            // every file again.
            if (target.isFile() && target.size() == source.size() && target.lastModified() == source.lastModified())
                continue;
            if (pass) {
                if (const auto& hook = kdMirrorFileHook())
                    hook(source.filePath());
                if (pass->isCancelled()) {
                    failure = QStringLiteral("the pass was cancelled");
                    break;
                }
            }
            KPError error;
            if (!KDBackupArchive::copyFileDurably(source.filePath(), target.filePath(), &error)) {
                failure = error.localizedDescription();
                break;
            }
        }
        // The breaks above leave only the file loop; this one keeps the clean-up from running
        // after an incomplete copy of the folder.
        if (!failure.isEmpty())
            break;
        // Only backups that are gone locally leave the package.
        for (const QString& name : kdDestinationBackupNames(packageFolder)) {
            // An unknown key yields an empty string, which equals no name, so the file goes. The
            // other form of a name goes as well: with "a-type:1-mv:2.kxdb.zip" written,
            // "a-type_1-mv_2.kxdb.zip" has the same key but differs. An empty local folder
            // therefore empties its counterpart in the package.
            if (written.value(kdDestinationNameKey(name)) == name)
                continue;
            if (!QFile::remove(QDir(packageFolder).filePath(name))) {
                failure = kpFormat("could not remove %@", QDir(packageFolder).filePath(name));
                break;
            }
        }
        if (!failure.isEmpty())
            break;
    }
    if (!failure.isEmpty()) {
        KU_LOG_FUNCTION(0, "error", KDLogModule, kpFormat("Could not copy the backups to %@: %@", package, failure));
        return false;
    }
    // Covers the entries of newly created subfolders; the copied files were synced one by one.
    KDBackupArchive::syncFolder(package);
    return true;
}

// One pass over the destinations reachable when it was made.
class KDBackupMirrorPass : public KPOperation
{
public:
    // Holds its own copy of the path, so the worker does not read the manager's list; copied turns
    // true only when the whole package went through.
    struct Target
    {
        QString package;
        bool copied = false;
    };
    KDBackupMirrorPass(QString folder, QList<Target> targets, std::function<void()> done)
        : mFolder(std::move(folder)), mTargets(std::move(targets)), mDone(std::move(done))
    {
    }
    // Takes the packages in order, and a failed one does not stop the next. The callback also runs
    // after a cancel; packages not reached keep copied at false.
    void main() override
    {
        for (Target& target : mTargets) {
            if (isCancelled())
                break;
            target.copied = kdCopyBackupsToPackage(mFolder, target.package, this);
        }
        if (mDone)
            mDone();
    }
    // Read once the pass has finished.
    const QList<Target>& targets() const { return mTargets; }

private:
    QString mFolder;
    QList<Target> mTargets;
    std::function<void()> mDone;
};

} // namespace

// The list is loaded before the listener and the volume observer start, as the work they trigger
// reads it. The queue runs one operation at a time.
KDBackupDestinationsManager::KDBackupDestinationsManager(const QString& databaseBackupFolderPath)
    : mDatabaseBackupFolder(databaseBackupFolderPath), mAlive(std::make_shared<bool>(true)),
      mMirrorQueue(std::make_unique<KPOperationQueue>())
{
    mMirrorQueue->setMaxConcurrentOperationCount(1);
    mMirrorQueue->setName(QStringLiteral("KDBackupDestinationsManager mirror"));
    setupBackupDestinations();
    setupLocalBackupsListener();
    KPVolume::startMountNotifications();
    mVolumesObserver = KPNotificationCenter::defaultCenter().addObserver(
        KPVolumesDidChangeNotification, nullptr, [this](const KPNotification&) { updateBackupDestinations(); }, this);
}

// The pass is ended first, because recording its result needs the list. Pending timers and posted
// callbacks hold weak pointers to mAlive and do nothing once it is gone.
KDBackupDestinationsManager::~KDBackupDestinationsManager()
{
    // Quitting: a running pass stops between files and the copies made so far are recorded.
    finishMirrorPasses(true);
    KDBackupManager::forgetWaitingBackups(this);
    *mAlive = false;
    // Another manager of this process may have changed the stored list meanwhile.
    if (mBackupDestinations != mStoredDestinations)
        saveBackupDestinations();
    KPNotificationCenter::defaultCenter().removeObserver(mVolumesObserver);
}

// Applies to every manager in the process; an empty function brings the probe back.
void KDBackupDestinationsManager::setRefusesColonTest(std::function<bool(const QString& folder)> test)
{
    kdDestinationColonTest() = std::move(test);
}

bool KDBackupDestinationsManager::refusesColonInNames(const QString& folder)
{
    if (const auto& test = kdDestinationColonTest())
        return test(folder);
    return kdDestinationProbeRefusesColon(folder);
}

// The delays run one after the other: with 1 and 2.5 the copy is requested about 3500 ms after the
// first change.
void KDBackupDestinationsManager::setCopyDelays(double gatherSeconds, double copySeconds)
{
    mGatherSeconds = gatherSeconds;
    mCopySeconds = copySeconds;
}

// Records without a path are dropped from the working list. The snapshot is taken after the
// reachability refresh, so neither that refresh nor a dropped record alone makes the destructor
// write the defaults.
void KDBackupDestinationsManager::setupBackupDestinations()
{
    mBackupDestinations.clear();
    const QVariantList stored = KPUserDefaults::standardUserDefaults().arrayForKey(kKeyBackupDestinations);
    for (const QVariant& value : stored) {
        const QVariantMap record = value.toMap();
        if (!KDBackupDestination::absoluteFilePath(record).isEmpty())
            mBackupDestinations.append(record);
    }
    updateBackupDestinations();
    mStoredDestinations = mBackupDestinations;
}

void KDBackupDestinationsManager::setupLocalBackupsListener()
{
    if (mEvents)
        return;
    mEvents = std::make_unique<QFileSystemWatcher>();
    // The watcher is also the context of the connection, so the lambda is not called after the
    // watcher is destroyed.
    QObject::connect(mEvents.get(), &QFileSystemWatcher::directoryChanged, mEvents.get(),
                     [this](const QString& path) { folderDidChange(path); });
    watchFolders();
}

void KDBackupDestinationsManager::watchFolders()
{
    // inotify does not watch below a folder: the three rotation folders are watched too, and
    // added again when they were recreated.
    QStringList wanted{mDatabaseBackupFolder};
    for (const QString& sub : kdDestinationSubfolders())
        wanted.append(QDir(mDatabaseBackupFolder).filePath(sub));
    const QStringList watched = mEvents->directories();
    // A missing rotation folder cannot be watched yet; its creation changes the backup folder,
    // which brings the next call here.
    for (const QString& folder : wanted)
        if (!watched.contains(folder) && QFileInfo(folder).isDir())
            mEvents->addPath(folder);
}

void KDBackupDestinationsManager::folderDidChange(const QString& path)
{
    watchFolders();
    QString eventPath = path;
    // The path test compares exact strings, so trailing slashes are cut; the length test leaves
    // "/" as it is.
    while (eventPath.size() > 1 && eventPath.endsWith(QLatin1Char('/')))
        eventPath.chop(1);
    if (!KDFileSystemEvent::occurredInPath(eventPath, mDatabaseBackupFolder) || mCopyPending)
        return;
    // Events are gathered, then one copy follows.
    mCopyPending = true;
    const std::weak_ptr<bool> alive = mAlive;
    // The first event starts the clock; later ones neither extend the wait nor add a second copy.
    QTimer::singleShot(int(mGatherSeconds * 1000), mEvents.get(), [this, alive] {
        if (alive.expired())
            return;
        QTimer::singleShot(int(mCopySeconds * 1000), mEvents.get(), [this, alive] {
            if (alive.expired())
                return;
            // Cleared before the copy is requested, so a change made while it runs schedules
            // another.
            mCopyPending = false;
            copyLocalBackupToBackupDestinations();
        });
    });
}

// Reachable means that a folder stands at the path now, not that it can be written. The flags
// change in memory only.
void KDBackupDestinationsManager::updateBackupDestinations()
{
    for (QVariantMap& record : mBackupDestinations)
        KDBackupDestination::setIsReachable(record, QFileInfo(KDBackupDestination::absoluteFilePath(record)).isDir());
}

// Builds a record without adding it to the list. The name is the device label or else the last
// part of the mount path, so an unlabelled "/media/usb" gives "usb"; "/" is spelled out because
// its file name is empty.
QVariantMap KDBackupDestinationsManager::createBackupDestinationWithURL(const QString& path) const
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString volume = KUStringVolumePaths::volumePath(absolute);
    QString name;
    if (const auto description = KPVolume::volumeAtMountPath(volume); description && description->device)
        name = description->device->label;
    if (name.isEmpty())
        name = volume == QStringLiteral("/") ? QStringLiteral("/") : QFileInfo(volume).fileName();
    QVariantMap record;
    KDBackupDestination::setAbsoluteFilePath(record, absolute);
    KDBackupDestination::setRelativeFilePath(
        record, kpStringByDeletingPathExtension(KUStringVolumePaths::stringByStrippingVolumesFromPath(absolute)));
    KDBackupDestination::setVolumeName(record, name);
    KDBackupDestination::setIsReachable(record, true);
    return record;
}

QVariantMap KDBackupDestinationsManager::createNewBackupDestinationWithURL(const QString& path)
{
    // mkdir() creates one level only, so the parent folder must exist. If it fails, the record is
    // still added and the copy below returns false, as no package is there.
    if (!QFileInfo::exists(path) && path.endsWith(kKDDestinationPackageExtension))
        QDir().mkdir(path);
    const QVariantMap record = createBackupDestinationWithURL(path);
    addBackupDestination(record);
    copyLocalBackupToBackupDestination(mBackupDestinations.size() - 1);
    // Read back from the list, since the copy sets the sync time there and not in the local
    // record.
    return mBackupDestinations.last();
}

// Equal absolute paths count as duplicates: the delegate, if set, gets the record already listed,
// and neither a merge nor a copy follows.
void KDBackupDestinationsManager::addExistingBackupDestinationWithURL(const QString& path)
{
    const QVariantMap record = createBackupDestinationWithURL(path);
    for (const QVariantMap& existing : std::as_const(mBackupDestinations)) {
        if (KDBackupDestination::absoluteFilePath(existing) == KDBackupDestination::absoluteFilePath(record)) {
            if (mDelegate)
                mDelegate->backupDestinationsManagerBackupDestinationAlreadyExists(*this, existing);
            return;
        }
    }
    addBackupDestination(record);
    mergeLocalBackupWithBackupDestination(mBackupDestinations.size() - 1);
}

void KDBackupDestinationsManager::addBackupDestination(const QVariantMap& record)
{
    mBackupDestinations.append(record);
}

// Whole maps are compared, so the caller has to pass the record as it stands in the list; one read
// before its reachability or sync time changed matches nothing.
void KDBackupDestinationsManager::removeBackupDestination(const QVariantMap& record)
{
    // Only the reference goes; the package stays on its disk.
    mBackupDestinations.removeAll(record);
}

void KDBackupDestinationsManager::removeBackupDestinations(const QList<QVariantMap>& records)
{
    for (const QVariantMap& record : records)
        removeBackupDestination(record);
}

// Replaces the stored list as a whole and renews the snapshot, which tells the destructor that
// nothing is left to write.
void KDBackupDestinationsManager::saveBackupDestinations()
{
    QVariantList list;
    for (const QVariantMap& record : std::as_const(mBackupDestinations))
        list.append(record);
    KPUserDefaults::standardUserDefaults().setObject(list, kKeyBackupDestinations);
    mStoredDestinations = mBackupDestinations;
}

void KDBackupDestinationsManager::setMirrorFileHook(std::function<void(const QString& file)> hook)
{
    kdMirrorFileHook() = std::move(hook);
}

// Held backups postpone the request, a running pass notes it, and otherwise a pass starts. The
// note is a flag, not a count: three requests during one pass lead to one more pass, which reads
// the folders afresh.
void KDBackupDestinationsManager::copyLocalBackupToBackupDestinations()
{
    if (KDBackupManager::backupsHeld()) {
        KDBackupManager::performWhenBackupsReleased(this, [this] { copyLocalBackupToBackupDestinations(); });
        return;
    }
    if (mMirrorPass) {
        mMirrorPassQueued = true;
        return;
    }
    startMirrorPass();
}

bool KDBackupDestinationsManager::isMirrorPassRunning() const
{
    return mMirrorPass != nullptr;
}

// Takes the paths of the reachable records as they are now, so a destination added later waits for
// the next pass. No pass may be running, as mMirrorPass is overwritten.
void KDBackupDestinationsManager::startMirrorPass()
{
    QList<KDBackupMirrorPass::Target> targets;
    for (const QVariantMap& record : std::as_const(mBackupDestinations))
        if (KDBackupDestination::isReachable(record))
            targets.append({KDBackupDestination::absoluteFilePath(record)});
    // Without an application object there is no event loop to bring the end back, so the pass runs
    // here and is recorded at once.
    if (!QCoreApplication::instance()) {
        mMirrorPass = std::make_shared<KDBackupMirrorPass>(mDatabaseBackupFolder, targets, nullptr);
        mMirrorPass->start();
        mirrorPassDidEnd();
        return;
    }
    const std::weak_ptr<bool> alive = mAlive;
    // The callback needs the pass before it exists, hence this holder, filled below. It is weak
    // because the pass owns the callback: a strong pointer would close a cycle and the pass would
    // never be freed.
    auto ended = std::make_shared<std::weak_ptr<KPOperation>>();
    // The end reaches the list on the main thread; a pass that finishMirrorPasses() has already
    // taken is not applied twice.
    auto pass = std::make_shared<KDBackupMirrorPass>(mDatabaseBackupFolder, targets, [this, alive, ended] {
        KPMainThread::perform([this, alive, ended] {
            const auto pass = ended->lock();
            // The alive test comes first, as mMirrorPass is a member of the manager.
            if (!alive.expired() && pass && pass == mMirrorPass)
                mirrorPassDidEnd();
        });
    });
    *ended = pass;
    // Set before the operation is queued, since the pass may end soon after and its end is
    // compared with this member.
    mMirrorPass = pass;
    mMirrorQueue->addOperation(pass);
}

// Needs a finished pass in mMirrorPass. Results are matched by path and not by index, because
// records may have been added or removed meanwhile; a removed one is passed over. The list is
// saved even when nothing was copied.
void KDBackupDestinationsManager::mirrorPassDidEnd()
{
    const auto pass = std::static_pointer_cast<KDBackupMirrorPass>(mMirrorPass);
    mMirrorPass.reset();
    const QDateTime now = mClock ? mClock() : QDateTime::currentDateTime();
    for (const KDBackupMirrorPass::Target& target : pass->targets()) {
        if (!target.copied)
            continue;
        for (QVariantMap& record : mBackupDestinations)
            if (KDBackupDestination::absoluteFilePath(record) == target.package)
                KDBackupDestination::setLastSync(record, now);
    }
    saveBackupDestinations();
    ++mCopyPasses;
    if (mMirrorPassQueued) {
        // Cleared before the restart, or every pass would be followed by another.
        mMirrorPassQueued = false;
        startMirrorPass();
    }
}

// Blocks until the running pass has ended. The queued flag is dropped first, or mirrorPassDidEnd()
// would start a new pass. The end is applied here, without waiting for the posted callback; when
// that one runs, mMirrorPass is no longer its pass and it does nothing.
void KDBackupDestinationsManager::finishMirrorPasses(bool cancel)
{
    mMirrorPassQueued = false;
    if (!mMirrorPass)
        return;
    if (cancel)
        mMirrorPass->cancel();
    mMirrorPass->waitUntilFinished();
    mirrorPassDidEnd();
}

// Works on the calling thread with no pass, so it cannot be cancelled. The sync time is set only
// after a complete copy, and in memory; writing the defaults is left to the next save.
bool KDBackupDestinationsManager::copyLocalBackupToBackupDestination(qsizetype index)
{
    if (index < 0 || index >= mBackupDestinations.size())
        return false;
    QVariantMap& record = mBackupDestinations[index];
    if (!kdCopyBackupsToPackage(mDatabaseBackupFolder, KDBackupDestination::absoluteFilePath(record), nullptr))
        return false;
    KDBackupDestination::setLastSync(record, mClock ? mClock() : QDateTime::currentDateTime());
    return true;
}

// The order matters: the closing copy deletes package backups that have no local counterpart, so
// the package's files are brought in first. With a and b local and b and c in the package, b and c
// are merged in; then only a is sent, as the others match in size and time.
bool KDBackupDestinationsManager::mergeLocalBackupWithBackupDestination(qsizetype index)
{
    if (index < 0 || index >= mBackupDestinations.size())
        return false;
    const QString package = KDBackupDestination::absoluteFilePath(mBackupDestinations[index]);
    if (package.endsWith(kKDDestinationPackageExtension) && QFileInfo(package).isDir()) {
        for (const QString& sub : kdDestinationSubfolders()) {
            const QString localFolder = QDir(mDatabaseBackupFolder).filePath(sub);
            const QString packageFolder = QDir(package).filePath(sub);
            QDir().mkpath(localFolder);
            // The package's version wins for equal names; locally the names keep the ':' form.
            for (const QString& name : kdDestinationBackupNames(packageFolder)) {
                KPError error;
                // The key doubles as the local file name: "a-type_1-mv_2.kxdb.zip" lands as
                // "a-type:1-mv:2.kxdb.zip", replacing a local backup of that name.
                if (!KDBackupArchive::copyFileDurably(QDir(packageFolder).filePath(name),
                                                      QDir(localFolder).filePath(kdDestinationNameKey(name)), &error))
                    KU_LOG_ERROR(KDLogModule, kpFormat("Could not merge %@ into the local backups: %@", name,
                                                       error.localizedDescription()));
            }
        }
    }
    return copyLocalBackupToBackupDestination(index);
}
