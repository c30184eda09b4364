#pragma once

#include "app/exchange/formats/KXLookLUTCreating.h"
#include "platform/core/KPObject.h"
#include "platform/core/KPOperation.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class KPOperationQueue;
class KLCLUTMaker;

// The user defaults of the creator: the LUT service's host with an optional port (no registered
// value: empty means the LUTs are made on this computer) and each request's transfer time-out
// (registered 60 seconds).
inline const QString KLCLUTServiceHostKey = QStringLiteral("lutServiceHost");
inline const QString KLCLUTServiceTimeoutKey = QStringLiteral("lutServiceTimeoutSeconds");

// The pause after each downloaded LUT, which spaces the requests to the service.
inline constexpr std::chrono::microseconds KLCLUTServicePause{1'100'000};

// Waits on the worker; the real one sleeps, tests record.
using KLCSleeper = std::function<void(std::chrono::microseconds)>;

class KLCLUTCreatorOperation;

// Makes look LUTs, one look at a time in order, on a serial queue of its own. The blocking calls
// are made from a worker (never the main thread, which would wait for the network or the bake):
// failures and step texts reach the main thread by queued calls and never wait for it.
//
// How the LUTs are made is chosen once, when the creator is made: by the LUT service when
// "lutServiceHost" names one, else on this computer through the ALEXA look filter.
class KLCLUTCreator : public KPObject, public KXLookLUTCreating
{
    KP_OBJECT(KLCLUTCreator)
public:
    KLCLUTCreator();
    ~KLCLUTCreator() override;

    bool isAvailable() const override;
    QString unavailableReason() const override;
    bool writeLUTsForLooks(const QStringList& lookPaths, const QString& format, const QStringList& destinations) override;
    bool writeLUTForLook(const QString& lookPath, const QString& format, const QString& destination);
    // The text of the last failure reported to the main thread.
    QString status() const override;
    void setStatus(const QString& status);
    void setStepTextHandler(std::function<void(const QString& text)> handler) override;

    // Logs how many operations the queue holds and remembers whether it held any.
    void updateStatus();
    bool busy() const { return mBusy.load(); }
    void setBusy(bool busy) { mBusy.store(busy); }
    std::shared_ptr<KPOperationQueue> operationQueue() const;
    void setOperationQueue(std::shared_ptr<KPOperationQueue> queue);

    KLCSleeper sleeper() const;
    void setSleeper(KLCSleeper sleeper);
    std::shared_ptr<KLCLUTMaker> maker() const { return mMaker; }
    // The maker in use, for the preferences: "LUT service at <host>", "On this computer (ALEXA
    // look filter)" or "Not available: <reason>".
    QString makerDescription() const;
    // The same line for the current user defaults, without making a creator.
    static QString currentMakerDescription();

    // Step texts on their way to the main thread (called by the operations on the worker).
    void postStepText(const QString& text);
    // Failures on their way to the main thread (the delegate entry).
    void postStatus(const QString& text);

    static void registerDefaults();

private:
    // What the operations hold of their delegate: the creator is made through a shared pointer
    // (as the extension registry makes it), and a queued report outlives no creator.
    std::weak_ptr<KLCLUTCreator> delegateReference();

    mutable std::mutex mMutex;
    std::shared_ptr<KPOperationQueue> mOperationQueue;
    QString mStatus;
    std::atomic<bool> mBusy{false};
    KLCSleeper mSleeper;
    std::function<void(const QString&)> mStepTextHandler;
    std::shared_ptr<KLCLUTMaker> mMaker;
};

// One look: the maker's steps one after another on the queue's worker.
class KLCLUTCreatorOperation : public KPOperation
{
    KP_OBJECT(KLCLUTCreatorOperation)
public:
    KLCLUTCreatorOperation() = default;
    KLCLUTCreatorOperation(const QString& lookPath, const QString& format);

    void main() override;
    // The step text hook: handed on to the delegate's step-text handler.
    void updateStatus(const QString& text);
    // Marks the operation failed and hands the text to the delegate on the main thread.
    void updateError(const QString& text);

    // A multipart form body: per field in order a delimiter line, then for a text its
    // disposition, an empty line and the text; for a file location (a local QUrl) its
    // disposition with the file's name, the content type, an empty line and the file's bytes;
    // for any other value nothing. Lines end in CR LF; the closing line ends the body. A file
    // that cannot be read clears ok (when given) and gives an empty body.
    using FormFields = QList<QPair<QString, QVariant>>;
    static QByteArray dataForPOSTWithDictionary(const FormFields& fields, const QString& boundary,
                                                const QString& contentType, bool* ok = nullptr);

    QList<QNetworkCookie> cookies() const { return mCookies; }
    void setCookies(const QList<QNetworkCookie>& cookies) { mCookies = cookies; }
    QString lutFilename() const { return mLutFilename; }
    void setLutFilename(const QString& name) { mLutFilename = name; }
    QString lookFilename() const { return mLookFilename; }
    void setLookFilename(const QString& path) { mLookFilename = path; }
    QString lutFormat() const { return mLutFormat; }
    void setLutFormat(const QString& format) { mLutFormat = format; }
    QString destinationFilename() const { return mDestinationFilename; }
    void setDestinationFilename(const QString& path) { mDestinationFilename = path; }
    QString errorMessage() const { return mErrorMessage; }
    void setErrorMessage(const QString& message) { mErrorMessage = message; }
    bool failed() const { return mFailed.load(); }
    void setFailed(bool failed) { mFailed.store(failed); }
    std::weak_ptr<KLCLUTCreator> delegate() const { return mDelegate; }
    void setDelegate(const std::weak_ptr<KLCLUTCreator>& delegate) { mDelegate = delegate; }
    std::shared_ptr<KLCLUTMaker> maker() const { return mMaker; }
    void setMaker(std::shared_ptr<KLCLUTMaker> maker) { mMaker = std::move(maker); }
    KLCSleeper sleeper() const { return mSleeper; }
    void setSleeper(KLCSleeper sleeper) { mSleeper = std::move(sleeper); }

private:
    QList<QNetworkCookie> mCookies;
    QString mLutFilename;
    QString mLookFilename;
    QString mLutFormat;
    QString mDestinationFilename;
    QString mErrorMessage;
    std::atomic<bool> mFailed{false};
    std::weak_ptr<KLCLUTCreator> mDelegate;
    std::shared_ptr<KLCLUTMaker> mMaker;
    KLCSleeper mSleeper;
};
