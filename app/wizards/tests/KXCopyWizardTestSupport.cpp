/*
 * Builds a complete library for the copy wizards from temporary folders, with a written mount
 * table and fixed device facts in place of real drives. The constructor installs process-wide
 * state (volume sources, model manager, presenter, URL handler) that the destructor takes out
 * again, so two instances must not overlap. registerCard writes the card's files, runs the
 * registration operations over them and only then fills roll and selection, which are null until
 * it succeeds. addIngestDestination gives the project a place to copy to, and runUntilIdle waits
 * for the jobs a wizard has started.
 */
#include "app/wizards/tests/KXCopyWizardTestSupport.h"

#include "app/wizards/tests/KXWizardTestSupport.h"
#include "datastore/KDManagedObjectContext.h"
#include "inputdevice/KIDImportItems.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/KXCopyJobOperation.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "jobs/registration/KXRegisterCameraRollOperation.h"
#include "jobs/registration/KXRegisterClipsOperation.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBHeaderInfo.h"
#include "mediafiles/XBMovieClip.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXProjectInfo.h"
#include "model/tests/KXFixedFolders.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPOperation.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPVolume.h"
#include "platform/desktop/KPWorkspaceVolumes.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPWorkspace.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXModalOperationFactory.h"
#include "utilities/files/KUStatInfo.h"
#include "utilities/operations/KUSingleThreadOperationQueue.h"
#include "wildcards/KXWildcardProvider.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimeZone>

namespace {

// A movie whose header names its reel (its folder and name: files of one name in two folders
// are two clips), so that nothing has to read the random bytes.
class KXCopyWizardCardMovie : public XBMovieClip
{
protected:
    // CARD1/A001C001.mov gets the reel name CARD1_A001C001 and CARD2/A001C001.mov gets
    // CARD2_A001C001, which keeps the two apart although their file names are equal.
    void createHeaderInfo() override
    {
        const QFileInfo file(path());
        setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary(
            {{QStringLiteral("reelName"), file.dir().dirName() + QLatin1Char('_') + file.completeBaseName()}}));
    }
};

// Writes whole 64 KiB blocks and cuts the last one to what is left. For 1500000 bytes that is 22
// full blocks and one of 58208; subtracting the full block size then takes the remainder below
// zero and ends the loop. A size of 0 leaves an empty file and still counts as success.
bool kxCopyWizardWriteRandomFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The block may start uninitialised because fillRange overwrites all of it before each write.
    // Its size has to stay a multiple of 4, as it is filled as 32-bit words.
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (qint64 left = size; left > 0; left -= block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (file.write(block.constData(), std::min<qint64>(left, block.size())) < 0)
            return false;
    }
    return true;
}

} // namespace

KXCopyWizardLibrary::KXCopyWizardLibrary()
{
    base = KPFolders::makeTemporaryFolder(QStringLiteral("copy-wizard"));
    card = base + QStringLiteral("/cards/A001");
    QDir().mkpath(card);
    for (const char* shuttle : {"SHUTTLE A", "SHUTTLE B"})
        QDir().mkpath(base + QStringLiteral("/media/") + QString::fromLatin1(shuttle) + QStringLiteral("/Backup"));
    // The mount table writes a space in a path as the four characters \040. The shared prefix
    // stops there, and the drive's letter is added in each line below.
    const QByteArray media = base.toUtf8() + "/media/SHUTTLE\\040";
    // The lines follow the layout of Linux's mountinfo. The minor numbers 1, 17 and 33 are what
    // deviceFacts answers to below, so a drive added here needs a case there as well.
    mTable = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
             "2 1 8:17 / " +
             media + "A rw - exfat /dev/sdb1 rw\n" + "3 1 8:33 / " + media + "B rw - exfat /dev/sdc1 rw\n";
    KPVolumeSources sources;
    // Reads mTable at each call instead of a copy of it, which is how unmount can change the
    // mounts by editing the text. The lambda holds this, so it must not outlive the library.
    sources.mountTable = [this] { return mTable; };
    sources.deviceFacts = [](quint32, quint32 minor) -> std::optional<KPVolumeDeviceFacts> {
        switch (minor) {
        case 1:
            return KPVolumeDeviceFacts{"system", "u-root", "ext4", "ata", false, "sda"};
        case 17:
            return KPVolumeDeviceFacts{"SHUTTLE A", "A-UUID", "exfat", "usb", true, "sdb"};
        case 33:
            return KPVolumeDeviceFacts{"SHUTTLE B", "B-UUID", "exfat", "usb", true, "sdc"};
        }
        return std::nullopt;
    };
    sources.statistics = [](const QString&) -> std::optional<KPVolumeStatistics> {
        return KPVolumeStatistics{4096, 100000000, 50000000, 50000000};
    };
    sources.rootBirthTime = [](const QString&) -> std::optional<QDateTime> {
        return QDateTime(QDate(2026, 12, 1), QTime(7, 0), QTimeZone::utc());
    };
    KPVolume::setSources(sources);
    // Comes after setSources, so that the next list is built from the table above and not from the
    // volumes of the machine running the tests.
    KUStatInfo::resetListForTesting();
    KUStatInfo::setRefreshInterval(0);

    KXJobsModelAccess::setModelManager(library.manager.get());
    KXWildcardProvider::registerWildcards();
    KDManagedObjectContext* main = library.context.get();
    kxInsertFixedFolders(main);
    project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("Backup"));
    main->save();
    // A separate context that cannot be saved, so copy tasks planned in it stay out of the stored
    // library.
    dummy = library.manager->registerNewUnsaveableManagedObjectContextWithName(
        QStringLiteral("managedObjectContextForDummyCopyTasks"));
    auto scripted = std::make_unique<KPScriptedPresenter>();
    // Ownership moves to KPPresenter in the next step; this plain pointer serves for scripting
    // answers and is valid only until the destructor installs null.
    presenter = scripted.get();
    KPPresenter::install(std::move(scripted));
    // Records the URL and reports success, so nothing is opened on the desktop and a case can
    // check what would have been.
    KPWorkspace::setOpenURLHandler([this](const QUrl& url) {
        openedURLs.append(url);
        return true;
    });
}

KXCopyWizardLibrary::~KXCopyWizardLibrary()
{
    // Dropped while the context it was made over still exists. The handlers that hold this object
    // are removed next, before the members they use are destroyed.
    selection.reset();
    KPWorkspace::setOpenURLHandler(nullptr);
    KPPresenter::install(nullptr);
    KXJobsModelAccess::setModelManager(nullptr);
    KUStatInfo::setRefreshInterval(10000);
    KUStatInfo::resetListForTesting();
    KPVolume::resetSources();
    QDir(base).removeRecursively();
}

// Stops at the first file that cannot be written or wrapped as a clip and gives none at all, not a
// partial list. Files already written stay until the destructor removes the base folder.
std::optional<QList<KIDClipImportItemRef>> KXCopyWizardLibrary::cardClipItems(const QList<std::pair<QString, qint64>>& files)
{
    QList<KIDClipImportItemRef> items;
    for (const auto& [relative, size] : files) {
        if (!kxCopyWizardWriteRandomFile(cardFile(relative), size))
            return std::nullopt;
        auto clip = XBFile::fileWithPath<KXCopyWizardCardMovie>(cardFile(relative));
        if (!clip)
            return std::nullopt;
        clip->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.generic"));
        auto item = std::make_shared<KIDClipImportItem>();
        item->setClip(clip);
        items.append(item);
    }
    return items;
}

bool KXCopyWizardLibrary::registerCard(const QList<std::pair<QString, qint64>>& files)
{
    const std::optional<QList<KIDClipImportItemRef>> made = cardClipItems(files);
    if (!made)
        return false;
    const QList<KIDClipImportItemRef>& items = *made;
    KXModalOperationFactory factory;
    factory.setManagedObjectContext(library.context);
    factory.setProjectFolder(project);
    factory.setCameraRollFolder(project->cameraRollFolder());
    factory.setCameraRollName(QStringLiteral("A001"));
    factory.setClipImportItems(items);
    factory.setAbsoluteScanDirectory(card);
    // The roll's operation stands before the clips' operation, because the clips are registered
    // into the roll it makes.
    const QList<KPOperationRef> operations = {factory.registerCameraRollOperation(), factory.registerClipsOperation()};
    {
        KUSingleThreadOperationQueue queue;
        queue.addOperations(operations, true);
    }
    // An operation that did not finish makes the whole registration fail before anything is saved.
    for (const KPOperationRef& operation : operations)
        if (!operation->isFinished())
            return false;
    if (!library.context->save())
        return false;
    // Looks the roll up in the main context by the ID its operation reports, after the save. An ID
    // that leads to no object, or to one that is not a folder, ends in false.
    roll = std::dynamic_pointer_cast<KXFolder>(
        library.context->existingObjectWithPermanentID(factory.registerCameraRollOperation()->folderID()));
    if (!roll)
        return false;
    selection = std::make_shared<KXSelectionController>(library.context);
    selection->initSingleton();
    selection->setCurrentProject(project);
    selection->setCurrentFolder(roll);
    // Every clip of the roll selected in the browser.
    selection->setSelectedVersions(roll->versions());
    return true;
}

void KXCopyWizardLibrary::unmount(const QString& shuttle)
{
    QList<QByteArray> lines = mTable.split('\n');
    // The path is escaped as in the table, then enclosed in spaces so that only a whole mount
    // point matches: SHUTTLE A is looked for as " .../media/SHUTTLE\040A ".
    const QByteArray mounted = " " + shuttleMountPath(shuttle).toUtf8().replace(" ", "\\040") + " ";
    lines.removeIf([&](const QByteArray& line) { return line.contains(mounted); });
    mTable = lines.join('\n');
    // The list is reset before the notification goes out, so an observer that asks for the volumes
    // at once no longer finds this one. The shuttle's folder itself stays on disk.
    KUStatInfo::resetListForTesting();
    KPNotificationCenter::defaultCenter().post(KPWorkspaceDidUnmountNotification, nullptr,
                                               {{KPWorkspaceDevicePathKey, shuttleMountPath(shuttle)}});
}

QString KXCopyWizardLibrary::shuttleFolder(const QString& shuttle) const
{
    return shuttleMountPath(shuttle) + QStringLiteral("/Backup");
}

KXDestinationPathRef KXCopyWizardLibrary::addIngestDestination(const QString& shuttle, const QString& pattern)
{
    KXDestinationPathRef path =
        XMManagedObjectContext::insertNewPathWithFilePath(library.context.get(), shuttleFolder(shuttle));
    if (!path)
        return nullptr;
    // The pattern must begin as a new path component: a relative path ending in "Backup" and the
    // pattern "$scene$/" become "Backup/$scene$/". Without the added slash the folder name and the
    // pattern would run together.
    QString relative = path->relativePath();
    if (!relative.endsWith(QLatin1Char('/')))
        relative += QLatin1Char('/');
    path->setRelativePath(relative + pattern);
    path->setEnabled(true);
    project->projectInfo()->addIngestDestinationPathsObject(path);
    library.context->save();
    return path;
}

bool KXCopyWizardLibrary::runUntilIdle(const QList<KPOperationRef>& operations, int milliseconds)
{
    // Runs only while everything is idle; an invalid timer means that something was busy at the
    // last look.
    QElapsedTimer quiet;
    return kxWizardWaitFor(
        [&] {
            bool ended = true;
            // A dropped operation counts as ended, since it will not finish and would otherwise
            // hold the wait until the timeout.
            for (const KPOperationRef& operation : operations)
                ended = ended && (operation->isFinished() || operation->isDropped());
            const bool idle = ended && KXWorkStateController::sharedController().queuedAndRunningJobsCount() == 0 &&
                              KXOperationManager::sharedManager().genericJobOperationQueue().operationCount() == 0 &&
                              KXOperationManager::sharedManager().mainOperationQueue().operationCount() == 0 &&
                              KXCopyJobOperation::labelQueue().operationCount() == 0;
            if (!idle) {
                quiet.invalidate();
                return false;
            }
            if (!quiet.isValid())
                quiet.start();
            // One idle moment is not trusted, because a job that ends may queue the next one
            // shortly after. If the queues empty at 0 ms, fill at 200 and empty again at 500, the
            // wait ends only after 800.
            return quiet.elapsed() > 300;
        },
        milliseconds);
}
