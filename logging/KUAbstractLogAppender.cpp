/*
 * Decides which log items an appender gets and keeps the filter settings behind that decision. The
 * logger calls acceptsLogItem() on its logging thread before it passes an item to addLogItem().
 * Setters may run on other threads, so one mutex covers both filter lists and the name, and the
 * getters return copies. The level is an atomic outside that mutex.
 */
#include "logging/KUAbstractLogAppender.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "logging/KULogger.h"

KP_REGISTER_ABSTRACT_CLASS(KUAbstractLogAppender, KPObject);

// With listening level 0 only items of level 0 pass.
KUAbstractLogAppender::KUAbstractLogAppender() : KUAbstractLogAppender(0) {}

KUAbstractLogAppender::KUAbstractLogAppender(qint32 listeningLogLevel, const QString& applicationName,
                                             const QStringList& onlyForTags,
                                             const QStringList& onlyForModules)
    : mListeningLogLevel(listeningLogLevel), mFilterTags(onlyForTags), mAppName(applicationName),
      mModuleNameFilter(onlyForModules)
{
}

KUAbstractLogAppender::~KUAbstractLogAppender() = default;

// During a delivery the logger hands this error to the other appenders and skips this one, so the
// call does not recurse.
void KUAbstractLogAppender::addLogItem(const KULogItemRef&)
{
    KULogger::logMessage(
        QStringLiteral("called abstract method"), 0, QStringLiteral("error"),
        QStringLiteral("KorvaneLogging"),
        {{QStringLiteral("class"), className()},
         {QStringLiteral("prettyFunctionOutput"), QStringLiteral("-[KUAbstractLogAppender addLogItem:]")},
         {QStringLiteral("pointer"), kpFormat("%p", static_cast<const void*>(this))}});
}

// With listening level 3, items 0 to 3 pass and item -1, read as 4294967295, is refused.
bool KUAbstractLogAppender::acceptsLogItem(const KULogItem& item) const
{
    // Levels compare unsigned, so a negative level counts as above every other.
    if (quint32(listeningLogLevel()) < quint32(item.logLevel())) return false;
    std::lock_guard<std::mutex> lock(mMutex);
    // One shared tag is enough, but an item without tags fails a non-empty filter.
    if (!mFilterTags.isEmpty()) {
        bool tagged = false;
        for (const QString& tag : item.tags())
            if (mFilterTags.contains(tag)) {
                tagged = true;
                break;
            }
        if (!tagged) return false;
    }
    return mModuleNameFilter.isEmpty() || mModuleNameFilter.contains(item.moduleName());
}

QStringList KUAbstractLogAppender::filterTags() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFilterTags;
}

void KUAbstractLogAppender::setFilterTags(const QStringList& tags)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFilterTags = tags;
}

QString KUAbstractLogAppender::appName() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAppName;
}

void KUAbstractLogAppender::setAppName(const QString& name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mAppName = name;
}

QStringList KUAbstractLogAppender::moduleNameFilter() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mModuleNameFilter;
}

void KUAbstractLogAppender::setModuleNameFilter(const QStringList& modules)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mModuleNameFilter = modules;
}
