#pragma once

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "logging/KUAbstractLogAppender.h"
#include "logging/KULogItem.h"
#include "model/KXModelForward.h"

#include <QString>
#include <memory>
#include <mutex>
#include <utility>

// A new library on the installed model in a private folder, with its main context.
struct KXLibraryFixture
{
    KXLibraryFixture();
    ~KXLibraryFixture();
    // Saves, drops the manager and opens the library again.
    void reopen();
    template <typename T> std::shared_ptr<T> insert(const QString& entity)
    {
        return std::dynamic_pointer_cast<T>(context->insertNewObjectForEntityForName(entity));
    }
    QString folder;
    QString dataBasePath;
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
};

// Every log entry while it lives.
class KXCollectingAppender : public KUAbstractLogAppender
{
public:
    KXCollectingAppender();
    ~KXCollectingAppender() override;
    void addLogItem(const KULogItemRef& item) override;
    // The level of the first entry whose message equals the text, -1 when none.
    int levelOfMessage(const QString& message) const;
    bool containsMessage(const QString& message) const { return levelOfMessage(message) >= 0; }
    void start();
    void stop();

private:
    mutable std::mutex mMutex;
    QList<KULogItemRef> mItems;
};

// A new plain job and task, both with the state identifier; when restarted, each with a newer
// object of its kind in restartedBy.
std::pair<KXActivityJobRef, KXActivityTaskRef> kxInsertJobAndTaskInState(KDManagedObjectContext* context,
                                                                         const QString& stateIdentifier, bool restarted);
