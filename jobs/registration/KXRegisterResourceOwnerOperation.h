#pragma once

#include "jobs/registration/KXRegistrationOperation.h"
#include "jobs/registration/KXRegistrationProviders.h"
#include "model/KXModelForward.h"

#include <QSet>
#include <atomic>

// Posted synchronously on the registering operation's thread after each registered item (object:
// the operation; user info "progress", a float, and "message"), and once at the end when the
// operation created its own context.
inline const QString KXModalOperationStepFinished = QStringLiteral("KXRegisterClipsOperationStepFinished");
inline const QString KXModalOperationFinished = QStringLiteral("KXModalOperationFinished");
inline const QString KXModalOperationProgressKey = QStringLiteral("progress");
inline const QString KXModalOperationMessageKey = QStringLiteral("message");

// The shared part of the clip and residual registrations: the import items in order, the
// target folder (given, or the folder provider's), the scan path relative to its volume and the
// progress of the run. Each item is handled in a scope of its own (ItemScope): an item that
// cannot be registered, or an exception, leaves nothing of it behind.
class KXRegisterResourceOwnerOperation : public KXRegistrationOperation
{
    KP_OBJECT(KXRegisterResourceOwnerOperation)
public:
    // Import items of any kind as the list the base holds.
    template <typename T> static QList<KPObjectRef> itemObjects(const QList<std::shared_ptr<T>>& items)
    {
        return QList<KPObjectRef>(items.cbegin(), items.cend());
    }

    KXRegisterResourceOwnerOperation(const QList<KPObjectRef>& importItems, const KPManagedObjectID& mediaBinID,
                                     const QString& relativeScanPath);
    KXRegisterResourceOwnerOperation(const QList<KPObjectRef>& importItems, const KPOperationRef& folderProvider,
                                     const QString& relativeScanPath);

    QList<KPObjectRef> importItems() const;
    void setImportItems(const QList<KPObjectRef>& items);
    // The folder (not its media-bin info) whose media-bin info receives the new versions.
    KPManagedObjectID mediaBinID() const;
    void setMediaBinID(const KPManagedObjectID& id);
    // Held weakly (the chain keeps it as a dependency).
    void setFolderProvider(const KPOperationRef& provider) { mFolderProvider = provider; }
    QString relativeScanPath() const;
    void setRelativeScanPath(const QString& path);
    // 0 before the first item, (i + 1) / n after item i of n.
    float progress() const { return mProgress.load(); }

    // "Neither a folder or folderProvider provided to register clips operation".
    static QString missingFolderReason();

protected:
    // The start of a run in the scope's context: the target folder's media-bin info after the
    // provider rule. Null after failing the operation (no library, no folder, or one without a
    // media-bin info), the scope then ended.
    KXMediaBinInfoRef startRegistration(ContextScope& scope);
    // Progress (i + 1) / n and the step notification with its message.
    void postStep(qsizetype index, qsizetype count);
    // KXModalOperationFinished, when the operation created its context.
    void postFinishedIfCreatedContext();
    // Every object's permanent identifier at once, so that the hand-over asks nothing per object.
    static void obtainPermanentIDs(KDManagedObjectContext* context, const QList<std::shared_ptr<KPManagedObject>>& objects);
    // Appends an owner with its versions and resources: what a registration hands over of it.
    static void appendOwnedObjects(QList<std::shared_ptr<KPManagedObject>>& objects, const KXResourceOwnerRef& owner);
    const void* notificationObject() const { return dynamic_cast<const void*>(this); }

private:
    mutable std::mutex mValuesMutex;
    QList<KPObjectRef> mImportItems;   // guarded by mValuesMutex
    KPManagedObjectID mMediaBinID;     // guarded by mValuesMutex
    QString mRelativeScanPath;         // guarded by mValuesMutex
    KXProviderLink<KXFolderProvider> mFolderProvider;
    std::atomic<float> mProgress{0.0f};
};

// An identifier list that keeps each identifier once, with a set for the membership test.
class KXUniqueObjectIDList
{
public:
    void append(const KPManagedObjectID& id)
    {
        if (!mSeen.contains(id)) {
            mSeen.insert(id);
            mList.append(id);
        }
    }
    const KXObjectIDList& list() const { return mList; }

private:
    KXObjectIDList mList;
    QSet<KPManagedObjectID> mSeen;
};
