#pragma once

#include "model/KXModelForward.h"
#include "platform/store/KPManagedObjectID.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <mutex>

class QTemporaryDir;

class KDManagedObjectContext;
class KPEntityDescription;
class KPManagedObject;
class KPManagedObjectContext;

// The state of the report being generated: the report object and folder, the codes, the two
// listing switches, the title, the background context "xmlGeneration" of the run and the cache of
// the values computed in it. One shared instance, created on first use; any thread.
//
// The value cache is kept per library context (keys are uids, equal in every context), and a run
// reads the switches once at its start: the statistics of the main thread never see the run's
// entries, and a reset on the main thread clears only the other contexts' entries, leaving the
// run's context and cache alone.
class KXReportSession
{
public:
    static KXReportSession& sharedSession();
    KXReportSession(const KXReportSession&) = delete;
    KXReportSession& operator=(const KXReportSession&) = delete;

    void setSessionInfo(const KPManagedObjectID& objectID, const KPManagedObjectID& folderID, int exportType);
    int reportExportType() const;
    void setReportExportType(int exportType);
    int reportType() const;
    void setReportType(int reportType);
    bool showResiduals() const;
    void setShowResiduals(bool show);
    bool includeOriginalVersion() const;
    void setIncludeOriginalVersion(bool include);
    // The switches for values of the object: as they were at the run's start in the run's
    // context, else as they are now.
    bool showResidualsFor(const KPManagedObject& object) const;
    bool includeOriginalVersionFor(const KPManagedObject& object) const;

    // Registers "xmlGeneration" with the model manager of the role "com.korvane.data.modelManager",
    // fetches the report object and folder in it, takes the switches and sets the title.
    void start();
    // Off the main thread: deregisters the run's context and empties the cache. On the main
    // thread: empties the cache of every context but a running report's.
    void reset();
    // reset, drops the identifiers, objects and title, and removes the temporary folder unless
    // the export is XML.
    void clearReportData();
    // Removes the run's private temporary folder (else the fixed one of older runs) with
    // everything in it.
    void removeTemporaryData();
    // Makes the run's private temporary folder (mode 0700) below the user's temporary folder;
    // kept until removeTemporaryData. False with the reason when it cannot be made.
    bool makeTemporaryDirectory(QString* error);
    // The running session's folder; empty without one.
    QString temporaryDirectory() const;
    // "<kind> - <name> - <short date and time>", the time's ":" as "-"; a volume gives its label.
    QString updatedExportTitle() const;
    // The entities of the report object's library model by name.
    QHash<QString, const KPEntityDescription*> entitiesByName() const;

    std::shared_ptr<KDManagedObjectContext> sessionManagedObjectContext() const;
    std::shared_ptr<KPManagedObject> reportObject() const;
    KXFolderRef reportFolder() const;
    KPManagedObjectID reportObjectID() const;
    KPManagedObjectID folderID() const;
    QString exportTitle() const;
    void setExportTitle(const QString& title);

    // The object's cached value for the key in its context, computed and kept on first request.
    QVariant cachedValue(const KPManagedObject& object, const QString& key, const std::function<QVariant()>& compute);
    // Number of objects with cached values in the context (null: all contexts).
    qsizetype cachedObjectCount(const KPManagedObjectContext* context = nullptr) const;

private:
    KXReportSession();
    ~KXReportSession();

    using ObjectValues = QHash<QString, QVariantMap>;
    mutable std::mutex mMutex;
    std::unique_ptr<QTemporaryDir> mTemporaryDir;
    QHash<const KPManagedObjectContext*, ObjectValues> mCache;
    std::shared_ptr<KDManagedObjectContext> mContext;
    std::shared_ptr<KPManagedObject> mReportObject;
    KXFolderRef mReportFolder;
    KPManagedObjectID mReportObjectID;
    KPManagedObjectID mFolderID;
    QString mExportTitle;
    int mExportType = 0;
    int mReportType = 0;
    bool mShowResiduals = false;
    bool mIncludeOriginalVersion = false;
    bool mRunShowResiduals = false;
    bool mRunIncludeOriginalVersion = false;
};
