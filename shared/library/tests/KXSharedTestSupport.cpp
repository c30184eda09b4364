/*
 * Gives the shared library tests a recorder for alerts, builders that insert clips, resources and
 * jobs into a context, and readers that run sqlite3 and python3, so that files are checked by a
 * tool other than the code under test. One bundle is registered while static objects are set up;
 * the model manager's role is added only on request. The recorder receives calls through the
 * delegate an alerts scope installs, and the test reads them from the scope's shared pointer.
 */
#include "shared/library/tests/KXSharedTestSupport.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXWorkState.h"
#include "platform/core/KPBundle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {
// The configurator of the model tests plays its role in every test.
const KPBundleRegistration gKXSharedTestsBundle("XandorackSharedTestBundle", "com.korvane.tests.shared", "1",
                                                R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>KUExtensions</key><dict>
    <key>com.korvane.model.configurator</key>
    <dict><key>KUClassName</key><string>KXTestConfigurator</string></dict>
  </dict>
</dict></plist>)",
                                                false);
} // namespace

void kxDeclareModelManagerRole()
{
    const QVariantMap role{{QStringLiteral("KUClassName"), QStringLiteral("KXModelManager")}};
    KPBundle::registerBundle(
        QStringLiteral("XandorackSharedManagerRole"), QStringLiteral("com.korvane.tests.shared.manager"), QStringLiteral("1"),
        {{QStringLiteral("KUExtensions"), QVariantMap{{QStringLiteral("com.korvane.data.modelManager"), role}}}}, false);
}

bool KXRecordingAlerts::confirm(const QString& actionName, const QString& title, const QString& message)
{
    calls.append({QStringLiteral("confirm"), actionName, title, message});
    // The question is already in calls and its answer not yet taken, so the callback can inspect
    // the one and still change the other: with answers empty, a callback that appends true makes
    // this confirmation return true.
    if (duringConfirmation)
        duringConfirmation();
    return answers.isEmpty() ? false : answers.takeFirst();
}

void KXRecordingAlerts::showInformationalAlert(const QString& title, const QString& message)
{
    calls.append({QStringLiteral("informational"), QStringLiteral("OK"), title, message});
}

void KXRecordingAlerts::showCriticalAlert(const QString& title, const QString& message)
{
    calls.append({QStringLiteral("critical"), QStringLiteral("OK"), title, message});
}

void KXRecordingAlerts::beep()
{
    calls.append({QStringLiteral("beep"), {}, {}, {}});
}

KXAlertsScope::KXAlertsScope() : alerts(std::make_shared<KXRecordingAlerts>())
{
    KXLibraryAlerts::setDelegate(alerts);
}

KXAlertsScope::~KXAlertsScope()
{
    // No earlier delegate is put back, so scopes must not be nested: the end of an inner one
    // leaves the outer one without calls.
    KXLibraryAlerts::setDelegate(nullptr);
}

KXVideoClipRef kxInsertClip(KDManagedObjectContext* context, const QString& name, const QList<KXFolderRef>& bins)
{
    auto clip =
        std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
    clip->setName(name);
    for (const KXFolderRef& bin : bins)
        XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo());
    return clip;
}

KXVideoResourceRef kxInsertResource(KDManagedObjectContext* context, const KXResourceOwnerRef& owner,
                                    const QString& relativePath)
{
    auto resource = std::dynamic_pointer_cast<KXVideoResource>(
        context->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
    resource->setRelativePath(relativePath);
    resource->setOwner(owner);
    return resource;
}

std::pair<KXActivityJobRef, KXActivityTaskRef> kxInsertJob(KDManagedObjectContext* context, const QString& jobEntity,
                                                           const QString& taskEntity, const QString& stateIdentifier)
{
    auto job = std::dynamic_pointer_cast<KXActivityJob>(context->insertNewObjectForEntityForName(jobEntity));
    job->setName(jobEntity);
    // The dates the state needs to pass validation.
    const bool finished = stateIdentifier == KXWorkState::finishedSuccessfullyWorkState()->identifier() ||
                          stateIdentifier == KXWorkState::finishedUnsuccessfullyWorkState()->identifier();
    // Finished implies started, so a finished job gets both dates from the same now, a started one
    // only the start date, and any other identifier neither.
    const bool started = finished || stateIdentifier == KXWorkState::startedWorkState()->identifier();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (started)
        job->setStartDate(now);
    if (finished)
        job->setFinishDate(now);
    job->setStateIdentifier(stateIdentifier);
    KXActivityTaskRef task;
    // With an empty task entity the second half of the returned pair is null, so such callers must
    // not dereference it.
    if (!taskEntity.isEmpty()) {
        task = std::dynamic_pointer_cast<KXActivityTask>(context->insertNewObjectForEntityForName(taskEntity));
        task->setName(taskEntity);
        if (started)
            task->setStartDate(now);
        if (finished)
            task->setFinishDate(now);
        task->setStateIdentifier(stateIdentifier);
        task->setJob(job);
    }
    return {job, task};
}

QStringList kxSqlite(const QString& dataBasePath, const QString& sql)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {dataBasePath, sql});
    // waitForFinished is also false when the tool cannot be started. The failure comes back as a
    // single row, so it cannot pass for an empty result and a failed comparison shows the reason.
    if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0)
        return {QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(sqlite.readAllStandardError())};
    // The newline after the last row would otherwise yield one extra empty string; a row that is
    // itself empty, such as a single NULL column, is dropped too.
    QStringList rows = QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return rows;
}

QVariant kxPlistValue(const QString& plistPath, const QString& key)
{
    QProcess python;
    // The value is wrapped in a one-element list so that the top level is an array whatever the
    // value's type; at(0) takes it out again. Dates and raw data have no JSON form here, so they
    // end in the error map below.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import json,plistlib,sys\n"
                                                            "with open(sys.argv[1],'rb') as f: d=plistlib.load(f)\n"
                                                            "print(json.dumps([d.get(sys.argv[2])]))"),
                                             plistPath, key});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QVariantMap{{QStringLiteral("error"), QString::fromUtf8(python.readAllStandardError())}};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array().at(0).toVariant();
}

QVariantMap kxPlistDictionary(const QString& plistPath, const QString& key)
{
    // A value that is not a dictionary also becomes an empty map, while a failed read keeps its
    // "error" entry.
    return kxPlistValue(plistPath, key).toMap();
}
