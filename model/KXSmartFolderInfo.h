#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXSmartFolderInfoProperties.h"

#include <functional>
#include <memory>

class KDManagedObjectContext;
struct KPNotification;
struct KXSmartFolderRefreshState;

// The role of the application's model manager, and what the smart-folder records ask of it.
inline const QString KXModelManagerRole = QStringLiteral("com.korvane.data.modelManager");
class KXManagedObjectContextProvider
{
public:
    virtual ~KXManagedObjectContextProvider() = default;
    virtual std::shared_ptr<KDManagedObjectContext> managedObjectContext() const = 0;
};

// The library entity "SmartFolderInfo".
class KXSmartFolderInfo : public KXSmartFolderInfoProperties
{
    KP_OBJECT(KXSmartFolderInfo)
public:
    KXSmartFolderInfo();
    ~KXSmartFolderInfo() override;

    // The versions the filter chooses: none in the library model; the library services install
    // the evaluation of predicateString.
    QList<KXVersionRef> versions() const;
    QList<KXVideoVersionRef> videoVersions() const;
    using VersionsProvider = std::function<QList<KXVersionRef>(const KXSmartFolderInfo&)>;
    static void setVersionsProvider(VersionsProvider provider);
    QVariant valueForKey(const QString& key) const override;

    // Woken on the main thread, the record follows the objects-did-change notifications of the
    // model manager's context named "managedObjectContext"; faulting ends that.
    void initialize() override;
    void willTurnIntoFault() override;
    bool isFollowingChanges() const;
    // Hands the notification to refreshVideoVersions on the main event loop.
    void refreshVideoVersionsNotification(const KPNotification& notification);
    // On the main thread, for a live record not itself deleted: announces "versions" when the
    // change touches anything but activity tasks and jobs, folders and grades.
    void refreshVideoVersions(const KPNotification& notification);

private:
    std::unique_ptr<KXSmartFolderRefreshState> mRefresh;
};
