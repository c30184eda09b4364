#pragma once

#include "logging/KUAbstractLogAppender.h"
#include "logging/KULogItem.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <memory>

// The process-wide logger. Every caller logs through logMessage(); the item is delivered on the
// logger's own thread to every subscribed appender that accepts it, and the call returns once
// all of them have handled it. Created on first use; never destroyed.
class KULogger : public KPObject
{
    KP_OBJECT(KULogger)

public:
    // The one logging call. Levels: 0 error, 1 info, 3 debug. A null tag string gives an item
    // without tags. With stackTrace the caller's call stack is stored under "stackTrace".
    static void logMessage(const QString& message, qint32 logLevel, const QString& colonSeperatedTags,
                           const QString& moduleName, const QVariantMap& metaData = {},
                           bool stackTrace = false);
    // The same with several metadata dictionaries, merged in order (later entries win).
    static void logMessage(const QString& message, qint32 logLevel, const QString& colonSeperatedTags,
                           const QString& moduleName, const QList<QVariantMap>& mergeMetaData,
                           bool stackTrace);

    static KULogger& sharedLogger();

    void notifyAppendersOfLogItem(const KULogItemRef& item);
    // Objects that are not appenders are ignored. Both wait until the logging thread has made
    // the change.
    void subscribe(const std::shared_ptr<KPObject>& appender);
    void unsubscribe(const std::shared_ptr<KPObject>& appender);
    // Appends the keys not yet registered, in order. Runs on the logging thread, between
    // deliveries.
    void registerMetaDataKeys(const QStringList& keys);
    QStringList customMetaDataKeys() const;

    QList<KUAbstractLogAppenderRef> appenders() const;
    qint32 globalLogLevel() const;
    void setGlobalLogLevel(qint32 level);

    // From now on whatever the process writes to standard error is logged as an error, one item
    // per chunk read. The logging library's own writes to standard error go to the original
    // stream from then on. Lasts for the rest of the process; a second call does nothing.
    void redirectStandardErrorToLogging();

    // The caller's call stack, innermost frame first, each frame followed by "\n".
    static QString callStackText();

    KULogger(const KULogger&) = delete;
    KULogger& operator=(const KULogger&) = delete;

private:
    KULogger();
    ~KULogger() override;
    struct Impl;
    Impl* d;
};

// Caller metadata for the logging call: "function" and "prettyFunctionOutput" from the compiler's
// names; with an object also "pointer" ("%p") and "class", the qualified name before the function.
QVariantMap kuCallerMetaData(const char* prettyFunction, const char* function, const void* pointer);

// Logging from a member function (class, function, pretty name and this pointer) and from a free
// or static function (function and pretty name).
#define KU_LOG(level, tags, module, message)                                                                 \
    KULogger::logMessage((message), (level), QStringLiteral(tags), (module),                                 \
                         kuCallerMetaData(__PRETTY_FUNCTION__, __func__, static_cast<const void*>(this)))
#define KU_LOG_FUNCTION(level, tags, module, message)                                                        \
    KULogger::logMessage((message), (level), QStringLiteral(tags), (module),                                 \
                         kuCallerMetaData(__PRETTY_FUNCTION__, __func__, nullptr))

#define KU_LOG_ERROR(module, message) KU_LOG(0, "error", module, message)
#define KU_LOG_INFO(module, message) KU_LOG(1, "info", module, message)
#define KU_LOG_DEBUG(module, message) KU_LOG(3, "debug", module, message)
