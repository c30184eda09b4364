#pragma once

#include "model/KXModelForward.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class KIDClipImportItem;
class KPScriptedPresenter;
class KXSelectionController;

// A library for the copy wizards: the shuttle drives "SHUTTLE A" and "SHUTTLE B" (exFAT) mounted
// over temporary folders beside a root volume that holds the card, a project whose camera roll
// "A001" is registered from the card's files as an offload registers them, its selection
// controller on that roll, a scratch copy-task context, and a scripted presenter. The job
// engine reads this library while it lives.
class KXCopyWizardLibrary
{
public:
    KXCopyWizardLibrary();
    ~KXCopyWizardLibrary();

    // Writes the files (paths below the card, random bytes of the given sizes) and registers
    // one movie clip per file in the roll; false when a registration failed.
    bool registerCard(const QList<std::pair<QString, qint64>>& files);
    // Writes the files below the card and gives one generic clip item per file, as a scan would;
    // none when a file could not be written.
    std::optional<QList<std::shared_ptr<KIDClipImportItem>>> cardClipItems(const QList<std::pair<QString, qint64>>& files);
    // An ingest destination of the project: a folder on the shuttle with the naming pattern.
    KXDestinationPathRef addIngestDestination(const QString& shuttle, const QString& pattern);
    QString shuttleFolder(const QString& shuttle) const;
    QString shuttleMountPath(const QString& shuttle) const { return base + QStringLiteral("/media/") + shuttle; }
    // Takes the shuttle out of the mount table and tells the workspace's observers.
    void unmount(const QString& shuttle);
    QString cardFile(const QString& relative) const { return card + QLatin1Char('/') + relative; }
    // Turns the main loop until the operations ended and no job is queued or running.
    static bool runUntilIdle(const QList<std::shared_ptr<class KPOperation>>& operations, int milliseconds);

    KXLibraryFixture library;
    QString base;
    QString card;
    KXFolderRef project;
    KXFolderRef roll;
    std::shared_ptr<KXSelectionController> selection;
    KDManagedObjectContextRef dummy;
    KPScriptedPresenter* presenter = nullptr;
    QList<QUrl> openedURLs;

private:
    QByteArray mTable;
};
