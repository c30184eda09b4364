#include "logging/KULogger.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPLog.h"
#include "logging/KUDefaultLogAppenderProviding.h"

#include <QByteArray>
#include <QStringDecoder>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

// Spins briefly before sleeping: a hand-off is usually answered within microseconds, far less
// than the cost of putting a thread to sleep and waking it. After the first stretch the spinner
// yields between checks, so that on a busy machine the thread it waits for gets a core.
template <typename Done> bool spinUntil(Done done)
{
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < 2048; ++i) {
        if (done()) return true;
        // No pause instruction: under virtualisation a pause loop can make the hypervisor take
        // the core away, which costs more than the whole hand-off.
        asm volatile("" ::: "memory");
    }
    const auto until = Clock::now() + std::chrono::microseconds(100);
    while (Clock::now() < until) {
        if (done()) return true;
        sched_yield();
    }
    return done();
}

// Set on the logging thread while an appender handles an item.
thread_local const KUAbstractLogAppender* tDeliveringAppender = nullptr;
thread_local int tDeliveryDepth = 0;

QString demangledFrame(const char* symbol)
{
    // glibc writes "object(mangled+0xoffset) [0xaddress]".
    const char* open = strchr(symbol, '(');
    const char* plus = open ? strchr(open, '+') : nullptr;
    if (!open || !plus || plus == open + 1) return QString::fromLocal8Bit(symbol);
    const std::string mangled(open + 1, plus);
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !demangled) return QString::fromLocal8Bit(symbol);
    QString out = QString::fromLocal8Bit(symbol, open - symbol + 1) + QString::fromLocal8Bit(demangled) +
                  QString::fromLocal8Bit(plus);
    free(demangled);
    return out;
}

} // namespace

struct KULogger::Impl
{
    struct Task
    {
        std::function<void()> work;
    };

    // Lock order: loggingLock, handOffMutex, appendersLock; keysMutex is taken alone.
    // loggingLock: one delivery of a caller's item at a time; it guards no member.
    std::mutex loggingLock;
    std::mutex appendersLock;
    QList<KUAbstractLogAppenderRef> appenders;  // guarded by appendersLock; changed on the logging thread only
    mutable std::mutex keysMutex;
    QStringList customMetaDataKeys;  // guarded by keysMutex
    std::atomic<qint32> globalLogLevel{0};

    // One hand-off at a time: the caller holds handOffMutex until its work is done, so one
    // pending task and two counters on one cache line are all the threads share. 32-bit counters
    // wait and wake on their own address, without the proxy a pointer would need.
    std::mutex handOffMutex;
    Task* pending = nullptr;  // written under handOffMutex, read by the logging thread after `requested`
    alignas(64) std::atomic<quint32> requested{0};
    std::atomic<quint32> completed{0};
    std::thread::id loggingThreadId;  // set in the constructor; the logging thread reads it only after a hand-off

    std::once_flag captureOnce;
    int stderrPipe[2] = {-1, -1};  // set inside captureOnce, then read by the reader thread only

    void threadMain()
    {
        quint32 served = 0;
        for (;;) {
            if (!spinUntil([&] { return requested.load(std::memory_order_acquire) != served; }))
                while (requested.load(std::memory_order_acquire) == served)
                    requested.wait(served, std::memory_order_acquire);
            pending->work();
            // The task lives on the waiting caller's stack: it is not touched past this point.
            completed.store(++served, std::memory_order_release);
            completed.notify_all();
        }
    }

    // Runs work on the logging thread and waits until it has finished.
    void handOff(std::function<void()> work)
    {
        std::lock_guard<std::mutex> lock(handOffMutex);
        Task task{std::move(work)};
        pending = &task;
        const quint32 ticket = completed.load(std::memory_order_relaxed) + 1;
        requested.store(ticket, std::memory_order_release);
        requested.notify_one();
        const auto finished = [&] { return completed.load(std::memory_order_acquire) == ticket; };
        if (spinUntil(finished)) return;
        for (quint32 seen = completed.load(std::memory_order_acquire); seen != ticket;
             seen = completed.load(std::memory_order_acquire))
            completed.wait(seen, std::memory_order_acquire);
    }

    // Under appendersLock, on the logging thread.
    void deliver(const KULogItemRef& item, const KUAbstractLogAppender* skipped)
    {
        ++tDeliveryDepth;
        for (const KUAbstractLogAppenderRef& appender : appenders) {
            if (appender.get() == skipped || !appender->acceptsLogItem(*item)) continue;
            const KUAbstractLogAppender* outer = tDeliveringAppender;
            tDeliveringAppender = appender.get();
            // A failing appender must neither end the logging thread nor keep the others from
            // the item.
            try {
                appender->addLogItem(item);
            } catch (const std::exception& e) {
                kpLogFormat(QStringLiteral("ERROR: %@ failed to write a log item: %@"), appender->className(),
                            QString::fromLocal8Bit(e.what()));
            } catch (...) {
                kpLogFormat(QStringLiteral("ERROR: %@ failed to write a log item"), appender->className());
            }
            tDeliveringAppender = outer;
        }
        --tDeliveryDepth;
    }

    // An item logged on the logging thread itself, mostly by an appender during a delivery: the
    // waiting caller holds loggingLock, so the item goes straight to the other appenders. An
    // appender that logs while handling such an item is not heard.
    void deliverOnLoggingThread(const KULogItemRef& item)
    {
        if (tDeliveryDepth == 0) {
            std::lock_guard<std::mutex> lock(appendersLock);
            deliver(item, nullptr);
        } else if (tDeliveryDepth == 1) {
            deliver(item, tDeliveringAppender);
        }
    }

    // On the logging thread; an appender that changes the list while it handles an item is
    // ignored, since the list is being walked.
    void changeAppenders(const std::function<void()>& change)
    {
        const auto work = [&] {
            std::lock_guard<std::mutex> lock(appendersLock);
            change();
        };
        if (std::this_thread::get_id() != loggingThreadId)
            handOff(work);
        else if (tDeliveryDepth == 0)
            work();
    }

    void registerKeys(const QStringList& keys)
    {
        std::lock_guard<std::mutex> lock(keysMutex);
        for (const QString& key : keys)
            if (!customMetaDataKeys.contains(key)) customMetaDataKeys.append(key);
    }

    void readStandardError()
    {
        // One decoder for the whole stream, so that a character split between two reads is
        // decoded whole with the second.
        QStringDecoder utf8(QStringDecoder::Utf8);
        QByteArray chunk(65536, Qt::Uninitialized);
        for (;;) {
            const ssize_t got = ::read(stderrPipe[0], chunk.data(), size_t(chunk.size()));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;
            QString text = utf8.decode(QByteArrayView(chunk.constData(), qsizetype(got)));
            if (utf8.hasError()) {
                text = QString();
                utf8.resetState();
            }
            KULogger::logMessage(text, 0, QStringLiteral("error"), QStringLiteral("KorvaneLogging"),
                                 QVariantMap{}, false);
        }
    }
};

KP_REGISTER_SINGLETON_CLASS(KULogger, KPObject, [] {
    return std::shared_ptr<KPObject>(&KULogger::sharedLogger(), [](KPObject*) {});
});

KULogger::KULogger() : d(new Impl)
{
    registerMetaDataKeys({QStringLiteral("frameIndex"), QStringLiteral("function"), QStringLiteral("class"),
                          QStringLiteral("line"), QStringLiteral("file"), QStringLiteral("pointer"),
                          QStringLiteral("stackTrace")});
    std::thread thread([impl = d] { impl->threadMain(); });
    d->loggingThreadId = thread.get_id();
    thread.detach();

    const std::shared_ptr<KPObject> provider =
        KPClassRegistry::shared().createInstance(QStringLiteral("KUDefaultLogAppenders"));
    if (const auto* providing = dynamic_cast<const KUDefaultLogAppenderProviding*>(provider.get()))
        for (const KUAbstractLogAppenderRef& appender : providing->defaultLogAppenders())
            subscribe(appender);
}

KULogger::~KULogger()
{
    delete d;
}

KULogger& KULogger::sharedLogger()
{
    static KULogger* logger = new KULogger;
    return *logger;
}

void KULogger::logMessage(const QString& message, qint32 logLevel, const QString& colonSeperatedTags,
                          const QString& moduleName, const QVariantMap& metaData, bool stackTrace)
{
    logMessage(message, logLevel, colonSeperatedTags, moduleName, QList<QVariantMap>{metaData}, stackTrace);
}

void KULogger::logMessage(const QString& message, qint32 logLevel, const QString& colonSeperatedTags,
                          const QString& moduleName, const QList<QVariantMap>& mergeMetaData, bool stackTrace)
{
    QVariantMap merged;
    for (const QVariantMap& metaData : mergeMetaData)
        merged.insert(metaData);
    if (stackTrace) merged.insert(QStringLiteral("stackTrace"), callStackText());
    const KULogItemRef item = KULogItem::logEntry(message, logLevel, moduleName, colonSeperatedTags, merged);
    sharedLogger().notifyAppendersOfLogItem(item);
}

void KULogger::notifyAppendersOfLogItem(const KULogItemRef& item)
{
    if (!item) return;
    if (std::this_thread::get_id() == d->loggingThreadId) {
        d->deliverOnLoggingThread(item);
        return;
    }
    std::lock_guard<std::mutex> lock(d->loggingLock);
    d->handOff([this, &item] {
        std::lock_guard<std::mutex> appendersLock(d->appendersLock);
        d->deliver(item, nullptr);
    });
}

void KULogger::subscribe(const std::shared_ptr<KPObject>& object)
{
    KUAbstractLogAppenderRef appender = std::dynamic_pointer_cast<KUAbstractLogAppender>(object);
    if (!appender) return;
    d->changeAppenders([this, &appender] { d->appenders.append(appender); });
}

void KULogger::unsubscribe(const std::shared_ptr<KPObject>& object)
{
    if (!object) return;
    d->changeAppenders([this, &object] {
        d->appenders.removeIf([&](const KUAbstractLogAppenderRef& a) { return a.get() == object.get(); });
    });
}

void KULogger::registerMetaDataKeys(const QStringList& keys)
{
    // Before the thread exists (in the constructor) nothing can be delivering yet.
    if (d->loggingThreadId == std::thread::id() || std::this_thread::get_id() == d->loggingThreadId) {
        d->registerKeys(keys);
        return;
    }
    d->handOff([this, &keys] { d->registerKeys(keys); });
}

QStringList KULogger::customMetaDataKeys() const
{
    std::lock_guard<std::mutex> lock(d->keysMutex);
    return d->customMetaDataKeys;
}

QList<KUAbstractLogAppenderRef> KULogger::appenders() const
{
    if (std::this_thread::get_id() == d->loggingThreadId && tDeliveryDepth > 0) return d->appenders;
    std::lock_guard<std::mutex> lock(d->appendersLock);
    return d->appenders;
}

qint32 KULogger::globalLogLevel() const
{
    return d->globalLogLevel.load();
}

void KULogger::setGlobalLogLevel(qint32 level)
{
    d->globalLogLevel.store(level);
}

void KULogger::redirectStandardErrorToLogging()
{
    std::call_once(d->captureOnce, [this] {
        const int original = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (original < 0 || pipe2(d->stderrPipe, O_CLOEXEC) != 0) {
            if (original >= 0) ::close(original);
            kpLogFormat(QStringLiteral("ERROR: %@"), QString::fromLocal8Bit(strerror(errno)));
            return;
        }
        kpSetStandardErrorDescriptor(original);
        fflush(stderr);
        setvbuf(stderr, nullptr, _IOLBF, 0);
        dup2(d->stderrPipe[1], STDERR_FILENO);
        ::close(d->stderrPipe[1]);
        d->stderrPipe[1] = STDERR_FILENO;
        // A reader thread of its own keeps the pipe drained even when no event loop runs, so
        // that writers of standard error never block on a full pipe.
        std::thread([impl = d] { impl->readStandardError(); }).detach();
    });
}

QString KULogger::callStackText()
{
    void* frames[128];
    const int count = backtrace(frames, 128);
    char** symbols = backtrace_symbols(frames, count);
    QString text;
    for (int i = 0; i < count; ++i) {
        text += symbols ? demangledFrame(symbols[i]) : QString::asprintf("%p", frames[i]);
        text += QLatin1Char('\n');
    }
    free(symbols);
    return text;
}

QVariantMap kuCallerMetaData(const char* prettyFunction, const char* function, const void* pointer)
{
    QVariantMap metaData;
    const QString pretty = QString::fromUtf8(prettyFunction);
    const QString name = QString::fromUtf8(function);
    metaData.insert(QStringLiteral("prettyFunctionOutput"), pretty);
    metaData.insert(QStringLiteral("function"), name);
    // "void ns::KUFoo::bar(int)": the class is the qualified name before "::bar(". Only a
    // member function (one with an object) names a class: a namespace reads the same.
    const qsizetype at = pointer ? pretty.indexOf(QStringLiteral("::") + name + QLatin1Char('(')) : -1;
    if (at > 0) {
        qsizetype start = at;
        while (start > 0 && pretty[start - 1] != QLatin1Char(' ') && pretty[start - 1] != QLatin1Char('*') &&
               pretty[start - 1] != QLatin1Char('&'))
            --start;
        metaData.insert(QStringLiteral("class"), pretty.mid(start, at - start));
    }
    if (pointer) metaData.insert(QStringLiteral("pointer"), kpFormat("%p", pointer));
    return metaData;
}
