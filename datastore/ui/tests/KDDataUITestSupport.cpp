/*
 * Builds what the store's window tests stand on: a scripted presenter in place of real dialogs,
 * and library folders on disk written by a chosen model version. The scope installs the presenter
 * and the window delegate together and takes both away at its end. A library first copies the
 * model fixtures into its folder and then writes its database with one of those copies, so the
 * copying has to come first.
 */
#include "datastore/ui/tests/KDDataUITestSupport.h"

#include "datastore/KDUserInterfaceDelegate.h"
#include "datastore/ui/KDUserInterfaceWindows.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/KPPersistentStoreCoordinator.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

KDWindowsScope::KDWindowsScope()
{
    auto scripted = std::make_unique<KPScriptedPresenter>();
    // The pointer is taken before ownership moves to KPPresenter, and is good only while the scope
    // lives.
    presenter = scripted.get();
    KPPresenter::install(std::move(scripted));
    kdInstallUserInterface();
}

KDWindowsScope::~KDWindowsScope()
{
    // The delegate and the error presenter go first, so neither is left installed without the
    // scripted presenter behind it.
    KDUserInterfaceDelegate::setShared(nullptr);
    KUPathUtility::setErrorPresenter(nullptr);
    KPPresenter::install(nullptr);
}

QList<KPScriptedPresenter::Call> KDWindowsScope::calls(const QString& kind) const
{
    QList<KPScriptedPresenter::Call> found;
    // Copies the matching calls, so an earlier result does not grow with later ones; an unmatched
    // kind gives an empty list.
    for (const KPScriptedPresenter::Call& call : presenter->calls())
        if (call.kind == kind)
            found.append(call);
    return found;
}

void kdUITestWrite(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
}

namespace {
const QString kKDUIMigrationFixtures = QStringLiteral(KORVANE_TEST_SOURCE_DIR "/../tests/fixtures/migration");

QByteArray kdUITestRead(const QString& path)
{
    QFile file(path);
    // An unreadable file gives the same empty array as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool kdUITestWriteStore(const QString& db, const QString& modelPath, int clips)
{
    auto model = KPManagedObjectModel::modelWithContentsOfFile(modelPath);
    if (!model)
        return false;
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
    if (!coordinator->addPersistentStoreWithType(KPSQLiteStoreType, QString(), db, {}))
        return false;
    KPManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    auto volume = context.insertNewObjectForEntityForName(QStringLiteral("Volume"));
    volume->setValueForKey(QStringLiteral("Card 0"), QStringLiteral("name"));
    // The clip's name is stored under title or name depending on the model version, so the key is
    // chosen by asking the model.
    const bool titled = model->entityNamed(QStringLiteral("Clip"))->attributeNamed(QStringLiteral("title"));
    for (int i = 0; i < clips; ++i) {
        auto clip = context.insertNewObjectForEntityForName(QStringLiteral("Clip"));
        // The index is padded to three digits: clip 0 is A001C000 and clip 12 is A001C012, with
        // durations 0.5 and 12.5.
        clip->setValueForKey(QStringLiteral("A001C%1").arg(i, 3, 10, QLatin1Char('0')),
                             titled ? QStringLiteral("title") : QStringLiteral("name"));
        clip->setValueForKey(double(i) + 0.5, QStringLiteral("duration"));
        clip->setObjectForKey(volume, QStringLiteral("volume"));
    }
    return context.save();
}
} // namespace

KDVersionedLibrary::KDVersionedLibrary(int version, int clips)
    : folder(KPFolders::makeTemporaryFolder(QStringLiteral("versioned"))),
      momd(QDir(folder).filePath(QStringLiteral("Models/KDMigrationTest.momd"))),
      db(QDir(folder).filePath(QStringLiteral("Shoot.kxdb")))
{
    // All six models are copied whatever version writes the database, so that a migration finds
    // the later ones.
    for (int v = 1; v <= 6; ++v)
        kdUITestWrite(modelPath(v), kdUITestRead(kKDUIMigrationFixtures +
                                                 QStringLiteral("/KDMigrationTest.momd/KDMigrationTest%1.mom").arg(v)));
    for (const char* mapping : {"2-3.cdm", "2-4.cdm"})
        kdUITestWrite(QDir(folder).filePath(QStringLiteral("Models/") + QLatin1String(mapping)),
                      kdUITestRead(QDir(kKDUIMigrationFixtures).filePath(QLatin1String(mapping))));
    EXPECT_TRUE(kdUITestWriteStore(db, modelPath(version), clips));
}

QString KDVersionedLibrary::modelPath(int version) const
{
    return QDir(momd).filePath(QStringLiteral("KDMigrationTest%1.mom").arg(version));
}

void KDVersionedLibrary::writeByUnshippedVersion()
{
    QByteArray v7 = kdUITestRead(modelPath(6));
    // Renames an attribute in the text of model 6. The match is exact, spacing included; without a
    // match the result would equal version 6.
    v7.replace("\"name\": \"note\"", "\"name\": \"location\"");
    // Kept beside the momd folder and not in it, so the library's own models do not include it.
    const QString unshipped = QDir(folder).filePath(QStringLiteral("KDMigrationTest7.mom"));
    kdUITestWrite(unshipped, v7);
    QFile::remove(db);
    EXPECT_TRUE(kdUITestWriteStore(db, unshipped, 2));
}

void KDVersionedLibrary::padTo(qint64 size) const
{
    QFile file(db);
    // Only ever grows the file: one already at the size or above is left alone, and the database
    // contents at the start are kept.
    if (file.open(QIODevice::ReadWrite) && file.size() < size)
        file.resize(size);
}
