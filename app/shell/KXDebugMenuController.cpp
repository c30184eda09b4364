/*
 * Builds the "Debug" menu and carries out its commands for developers. installInMenuBar() does
 * nothing unless showDebugMenu() agrees; otherwise it makes a controller that lives as long as the
 * menu bar, and debugMenu() ties the entries to its methods. The commands start from the main
 * context, the shared selection or the item at the playhead, and write dummy media, export files
 * or drive playback. Commands that save to a chosen file share one panel helper, which remembers
 * the folder. Some classes are found by name in the class registry, and their entries are disabled
 * while the name is not registered.
 */
#include "app/shell/KXDebugMenuController.h"

#include "app/shell/KXAppLog.h"
#include "app/shell/KXLibraryWindowController.h"
#include "app/shell/KXUpdateBannerController.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDFetchUtility.h"
#include "datastore/KDManagedObjectContext.h"
#include "logging/KULogger.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/core/KPTimer.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPFilter.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRRenderJobBundle.h"
#include "platform/rendering/KRTimecodeTrackSettings.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "quicktime/64/KQFrameRate.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXTimelineFactory.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPWindowController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXVersionThumbnail.h"
#include "utilities/files/KUFileSequence.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRandomGenerator>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <unistd.h>

#ifndef KORVANE_DEBUG_MENU
// Off unless the build defines it. showDebugMenu() falls back to it when no answer has been set
// for testing.
#define KORVANE_DEBUG_MENU 0
#endif

namespace {
std::optional<bool>& kxDebugMenuAnswer()
{
    // Has three states: empty follows the build setting, while true and false overrule it.
    static std::optional<bool> answer;
    return answer;
}

// Looked up by name in the class registry, so this code needs none of these classes' headers.
const QString kKXTangentSimulatorClass = QStringLiteral("KXTangentWaveSimulator");
const QString kKXTranscodeWizardClass = QStringLiteral("KXRenderJobCreationWizard");
const QString kKXVersionStacksClass = QStringLiteral("KXVersionStacksController");

// Our own byte source for dummy data (xorshift64*), seeded once per file.
class KXDummyBytes
{
public:
    // Zero is replaced, because shifts and exclusive-ors of a zero state give zero again and every
    // byte would come out as 0.
    explicit KXDummyBytes(quint64 seed) : mState(seed ? seed : 0x9E3779B97F4A7C15ULL) {}
    void fill(QByteArray& buffer)
    {
        // Each step yields eight bytes, lowest first, and the last one stops at the end of the
        // buffer: 20 bytes take 8, 8 and 4 from three values, and the rest of the third is
        // dropped.
        for (qsizetype i = 0; i < buffer.size(); i += 8) {
            mState ^= mState >> 12;
            mState ^= mState << 25;
            mState ^= mState >> 27;
            const quint64 value = mState * 0x2545F4914F6CDD1DULL;
            for (qsizetype b = 0; b < 8 && i + b < buffer.size(); ++b)
                buffer[i + b] = char((value >> (8 * b)) & 0xFF);
        }
    }

private:
    // Carried over from one fill() to the next, so the blocks of a file continue one sequence and
    // do not repeat the first.
    quint64 mState;
};

// The folder's path joined with the relative path, or nothing when the result leaves the folder.
std::optional<QString> kxContainedPath(const QString& folder, const QString& relative)
{
    // Both paths are made absolute and cleaned, which resolves ".." before the comparison.
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + relative);
    // The slash is part of the prefix on purpose: for the root /a/dummy, "../dummy2/x" becomes
    // /a/dummy2/x, which begins with /a/dummy but not with /a/dummy/. An empty relative path would
    // name the folder itself and is refused.
    if (relative.isEmpty() || !joined.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    return joined;
}

// The save panel of the debug commands; on confirmation the chosen file's folder is remembered.
std::optional<QString> kxRunDebugSavePanel(const QString& title, const QString& type, const QString& name,
                                           const QString& folderKey)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    KPSavePanelOptions options;
    options.title = title;
    options.allowedFileTypes = {type};
    // The key decides which commands share a remembered folder: the filter chain and render job
    // exports use the same one, the timing log has its own.
    options.directory = defaults.stringForKey(folderKey);
    options.nameFieldStringValue = name;
    const KPPanelResult result = KPPresenter::shared().runModalSavePanel(options);
    if (result.response != KPModalResponseOK || result.paths.isEmpty())
        return std::nullopt;
    defaults.setString(QFileInfo(result.paths.constFirst()).absolutePath(), folderKey);
    return result.paths.constFirst();
}

KDManagedObjectContextRef kxMainContext()
{
    // Null while there is no shared model manager; the commands that use the context then return
    // without doing anything.
    KXModelManager* manager = KXModelManager::existingSharedModelManager();
    return manager ? manager->managedObjectContext() : nullptr;
}

// The resource that stands for a version: the first video resource that some copy task read,
// else the first one.
KXVideoResourceRef kxDummySourceResource(const KXVersion& version)
{
    const KXResourceOwnerRef owner = version.owner();
    if (!owner)
        return nullptr;
    const QList<KXVideoResourceRef> resources = owner->videoResources();
    for (const KXVideoResourceRef& resource : resources)
        if (resource && !resource->sourceOfCopyTasks().isEmpty())
            return resource;
    return resources.isEmpty() ? nullptr : resources.constFirst();
}
} // namespace

KXDebugMenuController::~KXDebugMenuController()
{
    // The timer's callback holds a bare this, so it must not fire once the controller is gone.
    if (mRandomFrameTimer)
        mRandomFrameTimer->invalidate();
}

bool KXDebugMenuController::showDebugMenu()
{
    // An answer set for testing wins over the build setting, in either direction.
    if (kxDebugMenuAnswer())
        return *kxDebugMenuAnswer();
    return KORVANE_DEBUG_MENU != 0;
}

void KXDebugMenuController::setShowDebugMenuForTesting(std::optional<bool> answer)
{
    kxDebugMenuAnswer() = answer;
}

void KXDebugMenuController::installInMenuBar(QMenuBar* bar)
{
    if (!bar || !showDebugMenu())
        return;
    // The menu's actions hold a bare this, so the controller must live as long as they do. The
    // empty lambda below keeps the shared pointer, and the controller is released when the bar's
    // connections go.
    auto controller = std::make_shared<KXDebugMenuController>();
    controller->awakeFromNib(bar);
    // Kept with the bar's menu, which is its only user.
    QObject::connect(bar, &QObject::destroyed, [controller] {});
}

void KXDebugMenuController::awakeFromNib(QMenuBar* bar)
{
    if (!bar || !showDebugMenu())
        return;
    QMenu* menu = debugMenu(bar);
    bar->addMenu(menu);
}

QMenu* KXDebugMenuController::debugMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("Debug"), parent);
    menu->setObjectName(QStringLiteral("debugMenu"));
    const KPClassRegistry& classes = KPClassRegistry::shared();
    // Every command is a method without arguments. The entry is the context of its own connection,
    // so the connection ends when the entry is deleted.
    const auto item = [this, menu](const QString& title, void (KXDebugMenuController::*action)(), bool enabled = true) {
        QAction* entry = menu->addAction(title);
        entry->setEnabled(enabled);
        QObject::connect(entry, &QAction::triggered, entry, [this, action] { (this->*action)(); });
    };
    const auto absent = [menu](const QString& title) { menu->addAction(title)->setEnabled(false); };
    item(QStringLiteral("Generate Dummy Thumbnails"), &KXDebugMenuController::generateDymmyThumbnailsForMissingOnes);
    item(QStringLiteral("Crash"), &KXDebugMenuController::crash);
    item(QStringLiteral("Log Timing"), &KXDebugMenuController::logTiming);
    item(QStringLiteral("Save Timing log as CSV…"), &KXDebugMenuController::saveTimingAsCSV);
    // The version stacks and the timeline's serialisation are not part of this build yet.
    absent(QStringLiteral("Recreate Collection View Stacks"));
    // The registry is asked once, while the menu is being built; a class registered later does not
    // enable the entry.
    item(QStringLiteral("Tangent Wave Simulator…"), &KXDebugMenuController::showTangentSimulator,
         classes.classExists(kKXTangentSimulatorClass));
    absent(QStringLiteral("Export Current Timeline…"));
    item(QStringLiteral("Export Current Filter Chain…"), &KXDebugMenuController::exportCurrentFilterChainToFile);
    item(QStringLiteral("Generate RenderJob for Selected Clips…"),
         &KXDebugMenuController::generateRenderBundleForSelectedClips);
    item(QStringLiteral("Create dummy files for selected versions…"),
         &KXDebugMenuController::createDummyFilesForSelectedClips);
    item(QStringLiteral("Transcode selected versions…"), &KXDebugMenuController::transcodeSelectedVersions,
         classes.classExists(kKXTranscodeWizardClass));
    item(QStringLiteral("Request Random Frames in Current Version"), &KXDebugMenuController::requestRandomFrames);
    item(QStringLiteral("Delete all Jobs"), &KXDebugMenuController::deleteAllJobs);
    item(QStringLiteral("Toggel Transparent Window"), &KXDebugMenuController::toggleTransparentWindow);
    item(QStringLiteral("Show update window"), &KXDebugMenuController::showUpdateBanner);
    (void)kKXVersionStacksClass;
    return menu;
}

void KXDebugMenuController::generateDymmyThumbnailsForMissingOnes()
{
    const KDManagedObjectContextRef context = kxMainContext();
    if (!context)
        return;
    // Paths are collected first, so that nothing is created on disk when no poster is missing. A
    // fetch without a result counts as an empty list.
    QStringList missing;
    for (const KPManagedObjectRef& object :
         KDFetchUtility::allObjectsForEntity(QStringLiteral("VideoVersion"), context.get()).value_or(QList<KPManagedObjectRef>()))
        if (const auto version = std::dynamic_pointer_cast<KXVersion>(object)) {
            const QString poster = KXVersionThumbnail::posterPath(*version);
            if (!poster.isEmpty() && !QFileInfo::exists(poster))
                missing << poster;
        }
    if (missing.isEmpty())
        return;
    const QString folder = KUPathUtility::thumbnailsFolder();
    // mkdir() creates the last level only; the folder above it has to exist.
    if (!QFileInfo::exists(folder))
        QDir().mkdir(folder);
    const QString dummy = KPBundle::mainBundle().pathForResource(QStringLiteral("dummy_poster"), QStringLiteral("jpg"));
    // QFile::copy() does not overwrite, so a poster that has appeared since the check is kept, and
    // two versions with the same path get one file.
    for (const QString& poster : missing)
        QFile::copy(dummy, poster); // failures are left alone
}

void KXDebugMenuController::crash()
{
    KPAlert alert;
    alert.messageText = QStringLiteral("Are you sure?");
    alert.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    // abort() ends the process on the spot: no destructors run, and whatever has not been saved is
    // lost.
    if (KPPresenter::shared().runModalAlert(alert) == KPAlertFirstButtonReturn)
        std::abort(); // leaves a crash log for the crash reporter
}

void KXDebugMenuController::saveTimingAsCSV()
{
    // The profiling timer is not part of this build: nothing is written, the folder is remembered.
    kxRunDebugSavePanel(QStringLiteral("Save Timing CSV File"), QStringLiteral("csv"), QStringLiteral("timing.csv"),
                        KXSaveTimingCSVPathKey);
}

void KXDebugMenuController::showTangentSimulator()
{
    // Made at the first call and kept, so that later calls show the same simulator again.
    if (!mWaveSimulator)
        mWaveSimulator = KPClassRegistry::shared().createInstance(kKXTangentSimulatorClass);
    if (auto* window = dynamic_cast<KPWindowController*>(mWaveSimulator.get()))
        window->showWindow();
}

void KXDebugMenuController::exportCurrentFilterChainToFile()
{
    const std::shared_ptr<KRTimelineItem> item = KXPlaybackViewController::sharedController().itemAtPlayhead();
    if (!item)
        return;
    const std::shared_ptr<KXFilterFactory> filters = KXFilterFactory::sharedFactory();
    const std::shared_ptr<KPFilter> chain = filters->filterForTimelineItem(*item);
    const QVariantMap parameters = filters->filterParametersForTimelineItem(*item);
    const std::optional<QString> path =
        kxRunDebugSavePanel(QStringLiteral("Save Timeline"), QString(), QStringLiteral("filterChain"), KXSaveStubPathKey);
    if (!path)
        return;
    // Write errors are left alone: a developer's export.
    const auto write = [](const QString& target, const QByteArray& data) {
        QFile file(target);
        // Empty data opens no file, so a file already at that path is left as it was.
        if (!data.isEmpty() && file.open(QIODevice::WriteOnly))
            file.write(data);
    };
    // One chosen name gives two files: "look" becomes look.korvaneFilter with the filter chain and
    // look.korvaneFilterParameters with its parameters.
    write(*path + QStringLiteral(".korvaneFilter"),
          KPKeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(KPObjectRef(chain))));
    write(*path + QStringLiteral(".korvaneFilterParameters"), KPKeyedArchiver::archivedDataWithRootObject(parameters));
}

void KXDebugMenuController::generateRenderBundleForSelectedClips()
{
    auto settings = std::make_shared<KRQuicktimeExportSettings>();
    settings->setOutputSize(QSizeF(1920, 1080));
    const std::shared_ptr<KQFrameRate> rate = KQFrameRate::frameRateWithType(0);
    // Falls back to 24 frames per second when rate type 0 yields no object.
    settings->setFrameRate(KRFrameRate{rate ? double(rate->framesPerSecond()) : 24.0, false});
    settings->setCodecEnum(std::make_shared<KREnumCodec>());
    settings->setExportFilePath(QDir::homePath() + QStringLiteral("/Movies/renderTest.mov"));
    auto timecode = std::make_shared<KRTimecodeTrackSettings>();
    timecode->setFramesPerSecond(24.0);
    timecode->setReelName(QStringLiteral("theReel"));
    // At the 24 frames per second set above, frame 509 reads as 00:00:21:05 (21 × 24 + 5).
    timecode->setStartFrame(509);
    settings->setTimecodeSettings(timecode);

    const std::shared_ptr<KXSelectionController> selection = KXSelectionController::sharedController();
    // Without a selection the list is empty, and the command still goes on to build the bundle.
    const QList<KXVideoVersionRef> versions =
        selection ? selection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>()) : QList<KXVideoVersionRef>();
    // The base import settings: none, so that each camera's own apply.
    const std::shared_ptr<KRTimeline> timeline = KXTimelineFactory::renderTimelineWithVersions(versions, settings, nullptr);
    QList<std::shared_ptr<KPFilter>> chains;
    QList<QVariantMap> parameters;
    const std::shared_ptr<KXFilterFactory> filters = KXFilterFactory::sharedFactory();
    // Chains and parameters grow together, one of each per timeline item, so the same index in
    // both lists belongs to the same item.
    for (const KRTimelineItemRef& item : timeline ? timeline->items() : QList<KRTimelineItemRef>()) {
        chains << filters->filterForTimelineItem(*item);
        parameters << filters->filterParametersForTimelineItem(*item);
    }
    const KRRenderJobBundle bundle(timeline, chains, parameters, settings);
    const std::optional<QString> path = kxRunDebugSavePanel(QStringLiteral("Save RenderJob"), QStringLiteral("kvnRenderJob"),
                                                            QStringLiteral("renderJob"), KXSaveStubPathKey);
    if (!path)
        return;
    if (bundle.writeToBundleAtPath(*path)) {
        KPAlert alert;
        alert.messageText = QStringLiteral("failed to store render job!");
        alert.buttons = {QStringLiteral("OK")};
        KPPresenter::shared().runModalAlert(alert);
    }
}

void KXDebugMenuController::createDummyFilesForSelectedClips()
{
    const std::shared_ptr<KXSelectionController> selection = KXSelectionController::sharedController();
    // The selection is read before the panel opens, so the files match what was selected when the
    // command was called.
    const QList<KXVersionRef> versions =
        selection ? selection->selectedVersions().value_or(QList<KXVersionRef>()) : QList<KXVersionRef>();
    KPOpenPanelOptions options;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.canCreateDirectories = true;
    options.allowsMultipleSelection = false;
    options.directory = QStringLiteral("~/Documents");
    const KPPanelResult result = KPPresenter::shared().runModalOpenPanel(options);
    if (result.response != KPModalResponseOK || result.paths.isEmpty())
        return;
    QList<DummyResource> resources;
    for (const KXVersionRef& version : versions) {
        // Versions without an owner or a video resource are passed over and get no dummy file.
        const KXVideoResourceRef resource = version ? kxDummySourceResource(*version) : nullptr;
        if (!resource)
            continue;
        DummyResource dummy;
        dummy.relativePath = resource->relativePath();
        // An unknown or negative size becomes 0, which produces an empty file.
        dummy.fileSize = quint64(std::max<qint64>(0, resource->fileSize().value_or(0)));
        if (resource->isSequence()) {
            const std::shared_ptr<KUFileSequence> sequence = resource->fileSequence();
            // A sequence whose files cannot be told gets an empty list, which makes
            // createDummyFiles() skip it. Leaving sequencePaths unset would mean a single file at
            // relativePath instead.
            dummy.sequencePaths = sequence ? sequence->allFilePaths() : QStringList();
        }
        resources << dummy;
    }
    createDummyFiles(result.paths.constFirst(), resources);
}

int KXDebugMenuController::createDummyFiles(const QString& folder, const QList<DummyResource>& resources)
{
    int written = 0;
    for (const DummyResource& resource : resources) {
        QStringList paths;
        quint64 size = resource.fileSize;
        if (resource.sequencePaths) {
            paths = *resource.sequencePaths;
            // An empty sequence is skipped here, which also keeps the division below from dividing
            // by zero.
            if (paths.isEmpty())
                continue;
            // The size is shared out evenly and the remainder dropped: 100 bytes over 3 files
            // makes 33 bytes each.
            size = resource.fileSize / quint64(paths.size());
        } else {
            paths = {resource.relativePath};
        }
        for (const QString& relative : paths) {
            // A library path that climbs out of the chosen folder would overwrite files elsewhere.
            const std::optional<QString> path = kxContainedPath(folder, relative);
            if (!path) {
                KU_LOG_FUNCTION(0, "error", KXAppLogModule,
                                kpFormat("Dummy file refused, its path leaves %@: %@", folder, relative));
                // Only this one file is given up; the remaining paths of the resource are still
                // written.
                continue;
            }
            QDir().mkpath(QFileInfo(*path).absolutePath());
            // Only files written to the end are counted, so the result can be lower than the
            // number of paths.
            if (createRandomFileAtPath(*path, size, 131072))
                ++written;
        }
    }
    return written;
}

QList<qint64> KXDebugMenuController::randomFileWriteSizes(quint64 size, qint32 blockSize)
{
    QList<qint64> sizes;
    // Without a usable block size everything goes into a single write, and a size of 0 gives no
    // write at all.
    if (blockSize <= 0)
        return size > 0 ? QList<qint64>{qint64(size)} : sizes;
    const quint64 block = quint64(blockSize);
    quint64 offset = 0;
    // Whole blocks are taken while more than one block is left; the rest goes into the final
    // write. 300000 bytes in blocks of 131072 give 131072, 131072 and 37856, and exactly 262144
    // gives two full blocks. The test size > block comes first because the unsigned difference
    // would otherwise wrap round.
    while (size > block && offset < size - block) {
        sizes << qint64(block);
        offset += block;
    }
    if (size > offset)
        sizes << qint64(size - offset);
    return sizes;
}

bool KXDebugMenuController::createRandomFileAtPath(const QString& path, quint64 size, qint32 blockSize)
{
    // exists() follows links and answers false for one whose target is gone, so links are asked
    // about separately. What is removed is the link, not its target.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        if (!QFile::remove(path))
            return false;
    const QByteArray encoded = QFile::encodeName(path);
    // O_EXCL makes the call fail if something has taken the path since the removal, a symbolic
    // link included, so nothing that exists is written over.
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A new seed for each file, so files of equal size still differ in content.
    KXDummyBytes bytes(QRandomGenerator::system()->generate64());
    // Marks where the current block starts, so that the cache advice covers just that block. The
    // sync has to come before the advice, because the kernel does not drop pages that are still to
    // be written.
    off_t offset = 0;
    bool ok = true;
    for (const qint64 length : randomFileWriteSizes(size, blockSize)) {
        QByteArray buffer(length, Qt::Uninitialized);
        bytes.fill(buffer);
        qint64 done = 0;
        // write() may accept fewer bytes than asked for; the loop then goes on from done. An
        // interrupted call is repeated, and any other error or a result of 0 ends the file.
        while (ok && done < length) {
            const ssize_t n = ::write(fd, buffer.constData() + done, size_t(length - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok)
                done += n;
        }
        if (!ok)
            break;
        // In place of switching the cache off: the written pages are not kept.
        ::fdatasync(fd);
        ::posix_fadvise(fd, offset, length, POSIX_FADV_DONTNEED);
        offset += length;
    }
    // close() stands first in the condition, so the descriptor is closed even after a failed
    // write, and an error reported by close() counts as a failure too. A file that was cut short
    // stays on disk.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

void KXDebugMenuController::transcodeSelectedVersions()
{
    // Started and forgotten: an open wizard panel keeps itself alive.
    const std::shared_ptr<KPObject> wizard = KPClassRegistry::shared().createInstance(kKXTranscodeWizardClass);
    // A wizard that is a panel controller is shown directly; any other responder is asked to
    // perform the action by name. An unregistered class ends in neither branch.
    if (auto* panel = dynamic_cast<KXWizardPanelController*>(wizard.get()))
        panel->showPanel();
    else if (auto* responder = dynamic_cast<KPResponder*>(wizard.get()))
        responder->tryToPerform(QStringLiteral("startWizard:"), nullptr);
}

void KXDebugMenuController::requestRandomFrames()
{
    // Seeded from the clock, so that separate runs ask for different frames.
    std::srand(unsigned(std::time(nullptr)));
    requestRandomFrameStep();
}

void KXDebugMenuController::requestRandomFrameStep()
{
    const std::shared_ptr<KXSelectionController> selection = KXSelectionController::sharedController();
    if (const KXVideoVersionRef version = selection ? selection->currentVideoVersion() : nullptr) {
        const std::optional<QList<KXVideoVersionRef>> selected = selection->selectedVideoVersions();
        // The playhead request wants the version's position in the selection. A current version
        // outside the selection gives -1, and no frame is requested in this step.
        const qsizetype index = selected ? selected->indexOf(version) : -1;
        const KXVideoClipRef clip = version->videoClip();
        const qint64 frames = clip ? clip->duration().value_or(0) : 0;
        // The remainder keeps the frame between 0 and frames - 1; the test for a positive duration
        // also prevents a division by zero.
        if (frames > 0 && index >= 0)
            KXPlaybackViewController::sharedController().requestPlayheadInSelectedClipAtIndex(std::rand() % frames, index);
    }
    // The divisor is 2^31, so with rand() running up to 2^31 - 1 the wait lies between 0.01 and
    // just under 0.4 seconds: a value of 1073741824 gives 0.205.
    const double interval = 0.01 + 0.39 * double(std::rand()) / 2147483648.0;
    // Each step plans the next one with a new wait, even when it had no frame to request, so
    // playback is picked up again once a version is selected.
    mRandomFrameTimer = KPTimer::scheduledTimerOnMainLoop(interval, [this](KPTimer&) { requestRandomFrameStep(); });
}

void KXDebugMenuController::deleteAllJobs()
{
    const KDManagedObjectContextRef context = kxMainContext();
    if (!context)
        return;
    // All deletions lie inside one transaction, which must be ended after the loop. The jobs are
    // fetched into a list beforehand, so deleting them does not disturb the iteration.
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QString());
    for (const KPManagedObjectRef& job :
         KDFetchUtility::allObjectsForEntity(QStringLiteral("ActivityJob"), context.get()).value_or(QList<KPManagedObjectRef>()))
        context->deleteObject(job);
    context->endTransaction(transaction);
}

QWidget* KXDebugMenuController::mainWindow() const
{
    // A window set on the controller comes first; otherwise the shared library window is used.
    if (mMainWindow)
        return mMainWindow;
    return KXLibraryWindowController::sharedController().mainWindow();
}

void KXDebugMenuController::toggleTransparentWindow()
{
    // Goes by the flag and not by the window's present opacity, so calls alternate between 0.5 and
    // 1.0.
    if (QWidget* window = mainWindow())
        window->setWindowOpacity(mIsTransparent ? 1.0 : 0.5);
    mIsTransparent = !mIsTransparent;
}

void KXDebugMenuController::showUpdateBanner()
{
    KXUpdateBannerController::showNews(QStringLiteral("debug"));
}
