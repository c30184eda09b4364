#pragma once

#include "model/KXModelForward.h"
#include "shared/library/KXLibraryAlerts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class KDManagedObjectContext;

// Records every question and notice of the library services; confirmations take the scripted
// answers in order (NO once they run out).
class KXRecordingAlerts : public KXLibraryAlertsDelegate
{
public:
    struct Call
    {
        QString kind; // "confirm", "informational", "critical", "beep"
        QString action;
        QString title;
        QString message;
    };
    QList<bool> answers;
    QList<Call> calls;
    // Runs inside a confirmation, before its answer (what the modal run may deliver meanwhile).
    std::function<void()> duringConfirmation;

    bool confirm(const QString& actionName, const QString& title, const QString& message) override;
    void showInformationalAlert(const QString& title, const QString& message) override;
    void showCriticalAlert(const QString& title, const QString& message) override;
    void beep() override;
};

// Installs a recording delegate while it lives.
struct KXAlertsScope
{
    KXAlertsScope();
    ~KXAlertsScope();
    std::shared_ptr<KXRecordingAlerts> alerts;
};

// Declares KXModelManager for the role "com.korvane.data.modelManager": children that start the
// shared model manager call it first, before anything asks the extension registry (which reads
// the bundles once); elsewhere the library objects find no shared manager.
void kxDeclareModelManagerRole();

// A clip with one video version in each bin given.
KXVideoClipRef kxInsertClip(KDManagedObjectContext* context, const QString& name, const QList<KXFolderRef>& bins);
// A video resource of the owner.
KXVideoResourceRef kxInsertResource(KDManagedObjectContext* context, const KXResourceOwnerRef& owner,
                                    const QString& relativePath);
// A job of the entity in the state with one task of the task entity, which gets the values.
std::pair<KXActivityJobRef, KXActivityTaskRef> kxInsertJob(KDManagedObjectContext* context, const QString& jobEntity,
                                                           const QString& taskEntity, const QString& stateIdentifier);
// Rows of a query on the database file through the sqlite3 tool, one string per row with the
// columns joined by "|".
QStringList kxSqlite(const QString& dataBasePath, const QString& sql);
// The program's standard user defaults read with Python's plistlib: the value under key (null
// when absent), the dictionary under key (empty when absent).
QVariant kxPlistValue(const QString& plistPath, const QString& key);
QVariantMap kxPlistDictionary(const QString& plistPath, const QString& key);
