#include "model/migrations/tests/KXMigrationTestSupport.h"

#include "datastore/KDFetchUtility.h"
#include "datastore/KDMigrationManager.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/KPPersistentStoreCoordinator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
const QString kKXMigrationFixtures = QStringLiteral(KORVANE_TEST_SOURCE_DIR "/migrations/tests/fixtures");
// The shipped models: the latest and the one before it, which real libraries still have.
const QString kKXMigrationShippedModels = QStringLiteral(KORVANE_TEST_SOURCE_DIR "/resources/Xandorack.momd");

void kxMigrationCopy(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << qPrintable(from);
}
} // namespace

KXMigrationLibrary::KXMigrationLibrary(const QList<int>& versions)
    : folder(KPFolders::makeTemporaryFolder(QStringLiteral("migrations"))), models(QDir(folder).filePath(QStringLiteral("Models"))),
      momd(QDir(models).filePath(QStringLiteral("Xandorack.momd"))), db(QDir(folder).filePath(QStringLiteral("Shoot.kxdb"))),
      migrations(QDir(folder).filePath(QStringLiteral("Migrations"))), versions(versions)
{
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const int version = versions[i];
        const QString name = QStringLiteral("Xandorack%1.mom").arg(version);
        kxMigrationCopy(version >= 88 ? kKXMigrationShippedModels + QLatin1Char('/') + name
                                      : kKXMigrationFixtures + QStringLiteral("/Xandorack.momd/") + name,
                        modelPath(version));
        // A step without a mapping file is the store's inferred mapping (88 to 89).
        const QString mapping = i > 0 ? QStringLiteral("%1-%2.cdm").arg(versions[i - 1]).arg(version) : QString();
        if (i > 0 && QFileInfo::exists(kKXMigrationFixtures + QLatin1Char('/') + mapping))
            kxMigrationCopy(kKXMigrationFixtures + QLatin1Char('/') + mapping, QDir(models).filePath(mapping));
    }
}

KXMigrationLibrary::~KXMigrationLibrary()
{
    QDir(folder).removeRecursively();
}

QString KXMigrationLibrary::modelPath(int version) const
{
    return QDir(momd).filePath(QStringLiteral("Xandorack%1.mom").arg(version));
}

void KXMigrationLibrary::writeStore(int version, const std::function<void(KDManagedObjectContext&)>& fill) const
{
    const std::unique_ptr<Opened> store = open(version);
    ASSERT_TRUE(store->context);
    fill(*store->context);
    KPError error;
    ASSERT_TRUE(store->context->save(&error)) << qPrintable(error.description());
}

bool KXMigrationLibrary::migrate(QStringList* executedPostMigrations) const
{
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    KDMigrationManager manager(migrations, db, momd);
    const bool migrated = manager.progressivelyMigrateURL(QUrl::fromLocalFile(db));
    log->stop();
    // A failed run names its errors.
    if (!migrated)
        ADD_FAILURE() << qPrintable(log->messagesUpToLevel(0).join(QLatin1Char('\n')));
    if (executedPostMigrations)
        *executedPostMigrations = manager.executedPostMigrationClassNames();
    return migrated;
}

KXMigrationLibrary::Opened::~Opened()
{
    if (manager && context)
        manager->deregisterManagedObjectContext(context);
    context.reset();
    manager.reset();
}

std::unique_ptr<KXMigrationLibrary::Opened> KXMigrationLibrary::open(int version) const
{
    auto opened = std::make_unique<Opened>();
    opened->manager = KDModelManager::migrationPassManager(db, modelPath(version));
    if (opened->manager->persistentStoreCoordinator())
        opened->context = opened->manager->registerNewManagedObjectContextWithName(QStringLiteral("main"));
    return opened;
}

std::unique_ptr<KXMigrationLibrary::Opened> KXMigrationLibrary::migrated(const std::function<void(KDManagedObjectContext&)>& fill,
                                                                       QStringList* executedPostMigrations) const
{
    writeStore(versions.front(), fill);
    if (!migrate(executedPostMigrations)) {
        ADD_FAILURE() << "the migration failed";
        return std::make_unique<Opened>();
    }
    return open(versions.back());
}

KPManagedObjectRef kxMigrationInsert(KPManagedObjectContext& context, const QString& entity, const QVariantMap& values)
{
    const KPManagedObjectRef object = context.insertNewObjectForEntityForName(entity);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object->setValueForKey(it.value(), it.key());
    return object;
}

QList<KPManagedObjectRef> kxMigrationObjects(KDManagedObjectContext& context, const QString& entity)
{
    return KDFetchUtility::allObjectsForEntity(entity, &context, false).value_or(QList<KPManagedObjectRef>());
}

QList<KPManagedObjectRef> kxMigrationObjects(KDManagedObjectContext& context, const QString& entity, const QString& format,
                                             const QVariant& argument)
{
    return KDFetchUtility::allObjectsForEntity(entity, KPPredicate::withFormat(format, argument), &context)
        .value_or(QList<KPManagedObjectRef>());
}

QDateTime kxMigrationTime(int hour, int minute)
{
    return QDateTime(QDate(2026, 3, 14), QTime(hour, minute), Qt::UTC);
}
