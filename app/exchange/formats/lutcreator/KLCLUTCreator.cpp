/*
 * Makes LUT files from looks by putting one operation per look on a queue and blocking the caller
 * until the queue is done. The maker that does the work is chosen when the creator is built: a
 * service if a host is set in the defaults, otherwise a local one. Operations refer to their
 * creator weakly and report step texts and errors to it, and it passes them on to the main thread.
 * A mutex guards the status, the step handler, the queue and the sleeper. The last part builds the
 * form data for sending fields and files by POST.
 */
#include "app/exchange/formats/lutcreator/KLCLUTCreator.h"

#include "app/exchange/formats/lutcreator/KLCLUTMaker.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPLog.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPUserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <thread>

KP_REGISTER_CLASS(KLCLUTCreator, KPObject);

void KLCLUTCreator::registerDefaults()
{
    // Runs once per process, however many creators are made and from whichever threads.
    static std::once_flag once;
    std::call_once(once, [] { KPUserDefaults::standardUserDefaults().registerDefaults({{KLCLUTServiceTimeoutKey, 60}}); });
}

namespace {

std::shared_ptr<KLCLUTMaker> makerForDefaults()
{
    KLCLUTCreator::registerDefaults();
    const QString host = KPUserDefaults::standardUserDefaults().stringForKey(KLCLUTServiceHostKey).trimmed();
    // The host was trimmed, so a setting made of blanks alone also selects the local maker.
    if (host.isEmpty())
        return std::make_shared<KLCLocalLUTMaker>();
    return std::make_shared<KLCLUTServiceMaker>(host);
}

QString describe(const KLCLUTMaker& maker)
{
    if (!maker.isAvailable())
        return QStringLiteral("Not available: %1").arg(maker.unavailableReason());
    return maker.description();
}

} // namespace

// The maker is fixed here; a later change of the host setting affects new creators, not this one.
// One operation runs at a time on this queue, so looks are handled one after another.
KLCLUTCreator::KLCLUTCreator()
    : mOperationQueue(std::make_shared<KPOperationQueue>()),
      mSleeper([](std::chrono::microseconds pause) { std::this_thread::sleep_for(pause); }), mMaker(makerForDefaults())
{
    mOperationQueue->setMaxConcurrentOperationCount(1);
    mOperationQueue->setName(QStringLiteral("com.korvane.lutCreator"));
}

KLCLUTCreator::~KLCLUTCreator() = default;

bool KLCLUTCreator::isAvailable() const
{
    return mMaker->isAvailable();
}

QString KLCLUTCreator::unavailableReason() const
{
    return mMaker->isAvailable() ? QString() : mMaker->unavailableReason();
}

QString KLCLUTCreator::makerDescription() const
{
    return describe(*mMaker);
}

// Builds a new maker from the current settings just to describe it, so the answer can differ from
// makerDescription of a creator made before a change.
QString KLCLUTCreator::currentMakerDescription()
{
    return describe(*makerForDefaults());
}

bool KLCLUTCreator::writeLUTsForLooks(const QStringList& lookPaths, const QString& format, const QStringList& destinations)
{
    // Looks and destinations are paired by index, so lists of different length are refused before
    // anything is queued.
    if (lookPaths.size() != destinations.size()) {
        kpLog(QStringLiteral("ERROR: lookFiles != destinationFiles!"));
        return false;
    }
    const std::weak_ptr<KLCLUTCreator> self = delegateReference();
    // Holds on to one queue for the whole call, so adding and waiting use the same one even if
    // setOperationQueue replaces it meanwhile.
    const std::shared_ptr<KPOperationQueue> queue = operationQueue();
    QList<std::shared_ptr<KLCLUTCreatorOperation>> operations;
    for (qsizetype i = 0; i < lookPaths.size(); ++i) {
        auto operation = std::make_shared<KLCLUTCreatorOperation>(lookPaths[i], format);
        operation->setDestinationFilename(destinations[i]);
        operation->setDelegate(self);
        operation->setMaker(mMaker);
        operation->setSleeper(sleeper());
        operations.append(operation);
        queue->addOperation(operation);
    }
    queue->waitUntilAllOperationsAreFinished();
    // The results are read only after the wait. A failed look does not stop the later ones from
    // being made, yet it makes the whole answer false; two empty lists give true.
    for (const auto& operation : operations)
        if (operation->failed())
            return false;
    return true;
}

bool KLCLUTCreator::writeLUTForLook(const QString& lookPath, const QString& format, const QString& destination)
{
    auto operation = std::make_shared<KLCLUTCreatorOperation>(lookPath, format);
    operation->setDestinationFilename(destination);
    operation->setDelegate(delegateReference());
    operation->setMaker(mMaker);
    operation->setSleeper(sleeper());
    const std::shared_ptr<KPOperationQueue> queue = operationQueue();
    queue->addOperation(operation);
    queue->waitUntilAllOperationsAreFinished();
    return !operation->failed();
}

// weak_from_this refers to the KPObject base, so it is locked and cast to get a reference of this
// class.
std::weak_ptr<KLCLUTCreator> KLCLUTCreator::delegateReference()
{
    // Empty for a creator that no shared pointer owns: its operations then report to nobody.
    return std::static_pointer_cast<KLCLUTCreator>(weak_from_this().lock());
}

QString KLCLUTCreator::status() const
{
    std::lock_guard lock(mMutex);
    return mStatus;
}

void KLCLUTCreator::setStatus(const QString& status)
{
    std::lock_guard lock(mMutex);
    mStatus = status;
}

void KLCLUTCreator::setStepTextHandler(std::function<void(const QString&)> handler)
{
    std::lock_guard lock(mMutex);
    mStepTextHandler = std::move(handler);
}

void KLCLUTCreator::updateStatus()
{
    // Busy follows the number of operations on the queue at this moment, so this has to be called
    // again whenever that number changes.
    const qsizetype count = operationQueue()->operationCount();
    kpLog(QStringLiteral("DEBUG: %1 running").arg(count));
    setBusy(count != 0);
}

std::shared_ptr<KPOperationQueue> KLCLUTCreator::operationQueue() const
{
    std::lock_guard lock(mMutex);
    return mOperationQueue;
}

void KLCLUTCreator::setOperationQueue(std::shared_ptr<KPOperationQueue> queue)
{
    std::lock_guard lock(mMutex);
    mOperationQueue = std::move(queue);
}

KLCSleeper KLCLUTCreator::sleeper() const
{
    std::lock_guard lock(mMutex);
    return mSleeper;
}

void KLCLUTCreator::setSleeper(KLCSleeper sleeper)
{
    std::lock_guard lock(mMutex);
    mSleeper = std::move(sleeper);
}

void KLCLUTCreator::postStepText(const QString& text)
{
    std::function<void(const QString&)> handler;
    {
        // The handler is copied under the lock and called after it is released, so it may call
        // methods that take mMutex, such as setStepTextHandler.
        std::lock_guard lock(mMutex);
        handler = mStepTextHandler;
    }
    if (handler)
        KPMainThread::perform([handler, text] { handler(text); });
}

void KLCLUTCreator::postStatus(const QString& text)
{
    // Queued, never waited for: the caller of the blocking calls may hold the main thread.
    const std::weak_ptr<KPObject> weak = weak_from_this();
    // Captures a weak reference, so a waiting text does not keep the creator alive and is dropped
    // if the creator is gone by then.
    KPMainThread::perform([weak, text] {
        if (const auto self = std::static_pointer_cast<KLCLUTCreator>(weak.lock()))
            self->setStatus(text);
    });
}

KLCLUTCreatorOperation::KLCLUTCreatorOperation(const QString& lookPath, const QString& format)
    : mLookFilename(lookPath), mLutFormat(format)
{
}

// Runs on the queue. The maker receives the operation itself, which holds the paths, the format
// and the sleeper; when it answers false, the message stored in mErrorMessage is what gets
// reported.
void KLCLUTCreatorOperation::main()
{
    if (!mMaker) {
        updateError(QStringLiteral("No LUT maker"));
        return;
    }
    if (!mMaker->makeLUT(*this))
        updateError(mErrorMessage);
}

// Progress goes to the step text handler only; the creator's status is left alone, unlike in
// updateError.
void KLCLUTCreatorOperation::updateStatus(const QString& text)
{
    if (const auto delegate = mDelegate.lock())
        delegate->postStepText(text);
}

void KLCLUTCreatorOperation::updateError(const QString& text)
{
    // Set before the creator is looked up, so the blocking call still returns false when there is
    // no creator to report to.
    setFailed(true);
    if (const auto delegate = mDelegate.lock())
        delegate->postStatus(text);
}

namespace {

// A name inside a disposition line's quotation marks: quotation marks escaped and line breaks
// dropped, as browsers send them, so a file name cannot end the line or the part.
QString dispositionName(QString name)
{
    return name.replace(QLatin1Char('"'), QLatin1String("%22")).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
}

} // namespace

// Builds a multipart/form-data body, one part per field in the given order. Strings become plain
// values, and URLs of local files become file parts with the file's name and content. The boundary
// must not occur in any value or file content, which is not checked here, and the request's header
// has to name the same one.
QByteArray KLCLUTCreatorOperation::dataForPOSTWithDictionary(const FormFields& fields, const QString& boundary,
                                                             const QString& contentType, bool* ok)
{
    if (ok)
        *ok = true;
    const QByteArray crlf("\r\n");
    QByteArray body;
    for (const auto& [name, value] : fields) {
        // Each part opens with two hyphens and the boundary: "abc" gives "--abc", and the closing
        // line after the last part is "--abc--".
        body += "--" + boundary.toUtf8() + crlf;
        if (value.typeId() == QMetaType::QString) {
            body += QStringLiteral("Content-Disposition: form-data; name=\"%1\"").arg(dispositionName(name)).toUtf8() + crlf;
            // The empty line ends the part's headers; without it the value would be read as
            // another header.
            body += crlf;
            body += value.toString().toUtf8();
        } else if (value.typeId() == QMetaType::QUrl && value.toUrl().isLocalFile()) {
            const QString path = value.toUrl().toLocalFile();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                if (ok)
                    *ok = false;
                // One file that cannot be opened discards the parts built so far, so a caller
                // never gets half a form; `ok` tells this apart from other results.
                return QByteArray();
            }
            body += QStringLiteral("Content-Disposition: form-data; name=\"%1\"; filename=\"%2\"")
                        .arg(dispositionName(name), dispositionName(QFileInfo(path).fileName()))
                        .toUtf8() +
                    crlf;
            body += QStringLiteral("Content-Type: %1").arg(contentType).toUtf8() + crlf;
            body += crlf;
            // The bytes go in as read, with no text conversion, and the whole file is held in
            // memory.
            body += file.readAll();
        }
        body += crlf;
    }
    body += "--" + boundary.toUtf8() + "--" + crlf;
    return body;
}
