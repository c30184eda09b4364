/*
 * Gives the model tests a library of their own on disk, a collector for log entries and a ready
 * job and task. The fixture makes a temporary folder, opens the library there through reopen() and
 * removes the folder at the end. The collector receives entries between start() and stop() and
 * guards its list with a mutex, which the queries take as well.
 */
#include "model/tests/KXModelTestSupport.h"

#include "logging/KULogger.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXManagedObjectContextJobs.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"

#include <QDir>

KP_REGISTER_CLASS(KXTestConfigurator, KPObject);

KXLibraryFixture::KXLibraryFixture()
{
    folder = KPFolders::makeTemporaryFolder(QStringLiteral("model"));
    dataBasePath = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    reopen();
}

KXLibraryFixture::~KXLibraryFixture()
{
    // The order matters: the context goes before the manager that made it, and both before the
    // folder that holds their database.
    context.reset();
    manager.reset();
    QDir(folder).removeRecursively();
}

void KXLibraryFixture::reopen()
{
    // The constructor calls this too, when there is no context yet and so nothing to save. Later
    // calls save first, so pending changes are in the file that is opened again.
    if (context)
        context->save();
    context.reset();
    manager.reset();
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    manager = std::make_unique<KDModelManager>(dataBasePath, models.isEmpty() ? QString() : models.last());
    context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
}

KXCollectingAppender::KXCollectingAppender() : KUAbstractLogAppender(3) {}

KXCollectingAppender::~KXCollectingAppender() = default;

void KXCollectingAppender::start()
{
    // shared_from_this works only once a shared_ptr owns the appender, which is not yet the case
    // in the constructor; hence the separate call.
    KULogger::sharedLogger().subscribe(shared_from_this());
}

void KXCollectingAppender::stop()
{
    KULogger::sharedLogger().unsubscribe(shared_from_this());
}

void KXCollectingAppender::addLogItem(const KULogItemRef& item)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mItems.append(item);
}

int KXCollectingAppender::levelOfMessage(const QString& message) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const KULogItemRef& item : mItems)
        if (item->message() == message)
            return item->logLevel();
    return -1;
}

QStringList KXCollectingAppender::messagesUpToLevel(int level) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    QStringList out;
    for (const KULogItemRef& item : mItems)
        if (item->logLevel() <= level)
            out.append(item->message());
    return out;
}

std::pair<KXActivityJobRef, KXActivityTaskRef> kxInsertJobAndTaskInState(KDManagedObjectContext* context,
                                                                         const QString& stateIdentifier, bool restarted)
{
    KXActivityJobRef job = XMManagedObjectContext::insertNewActivityJobWithName(context, QStringLiteral("j"));
    KXActivityTaskRef task = XMManagedObjectContext::insertNewActivityTaskWithName(context, QStringLiteral("t"));
    job->setStateIdentifier(stateIdentifier);
    task->setStateIdentifier(stateIdentifier);
    // The newer objects go into the same context but are not given stateIdentifier; only the
    // returned pair is put into that state.
    if (restarted) {
        job->addRestartedByObject(XMManagedObjectContext::insertNewActivityJobWithName(context, QStringLiteral("again")));
        task->addRestartedByObject(XMManagedObjectContext::insertNewActivityTaskWithName(context, QStringLiteral("again")));
    }
    return {job, task};
}
