#pragma once

#include "logging/KULogItem.h"

#include <QStringList>
#include <atomic>
#include <mutex>

// Where log items end up. The logger hands each item whose level, tags and module the filters
// accept to addLogItem() on its logging thread. Empty filter lists accept every item.
class KUAbstractLogAppender : public KPObject
{
    KP_OBJECT(KUAbstractLogAppender)

public:
    // Level 0, application name "unknown", no filters.
    KUAbstractLogAppender();
    explicit KUAbstractLogAppender(qint32 listeningLogLevel,
                                   const QString& applicationName = QStringLiteral("unknown"),
                                   const QStringList& onlyForTags = {},
                                   const QStringList& onlyForModules = {});
    ~KUAbstractLogAppender() override;

    // Subclasses write the item. This base reports "called abstract method" as an error.
    virtual void addLogItem(const KULogItemRef& item);

    // Whether the level, tag and module filters let the item through.
    bool acceptsLogItem(const KULogItem& item) const;

    qint32 listeningLogLevel() const { return mListeningLogLevel.load(std::memory_order_relaxed); }
    void setListeningLogLevel(qint32 level) { mListeningLogLevel.store(level, std::memory_order_relaxed); }
    QStringList filterTags() const;
    void setFilterTags(const QStringList& tags);
    QString appName() const;
    void setAppName(const QString& name);
    QStringList moduleNameFilter() const;
    void setModuleNameFilter(const QStringList& modules);

private:
    std::atomic<qint32> mListeningLogLevel;
    mutable std::mutex mMutex;
    QStringList mFilterTags;
    QString mAppName;
    QStringList mModuleNameFilter;
};

using KUAbstractLogAppenderRef = std::shared_ptr<KUAbstractLogAppender>;
