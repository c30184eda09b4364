#pragma once

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "logging/KUAbstractLogAppender.h"
#include "logging/KULogItem.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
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
    // The messages of the entries at the level or below (0 the errors), in order.
    QStringList messagesUpToLevel(int level) const;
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

// The configurator the tests' bundle declares for the application's role: it records the
// projects it is asked about and runs insertPresets, when set, for the render presets.
class KXTestConfigurator : public KPObject, public KXProjectConfigurator
{
    KP_OBJECT(KXTestConfigurator)
public:
    static inline QList<KXFolderRef> configured;
    static inline QList<KXFolderRef> presets;
    static inline std::function<void(const KXFolderRef&)> insertPresets;
    void configureNewProject(const KXFolderRef& project) override { configured.append(project); }
    void insertDefaultRenderingPresetsIntoProject(const KXFolderRef& project) override
    {
        presets.append(project);
        if (insertPresets)
            insertPresets(project);
    }
};
