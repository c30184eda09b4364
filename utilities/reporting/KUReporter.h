#pragma once

#include "platform/core/KPError.h"
#include "platform/core/KPObject.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// One field of a report form: a text, or a local file (QUrl) to attach. Fields keep the order
// in which they were added, which is the order on the wire.
struct KUReportField
{
    QString name;
    QVariant value;
};
using KUReportForm = QList<KUReportField>;

// Adds a field only when the value is present (a non-null text or a file location); a field of
// the same name is replaced in place.
void kuSetIfPresent(KUReportForm& form, const QString& name, const QVariant& value);
QVariant kuFormValue(const KUReportForm& form, const QString& name);

inline const QString KUReporterBoundary = QStringLiteral("0xKh3mLbOuNdArY");

// The base of the report windows: sends a form as a multipart HTTP POST, or opens a prepared
// message in the user's mail client. Callbacks arrive on the thread that sent, through its
// event loop (the main thread).
class KUReporter : public KPObject
{
    KP_OBJECT(KUReporter)
public:
    KUReporter();
    ~KUReporter() override;

    static QByteArray generateHTTPBody(const KUReportForm& form);
    // Posts the form. An address that is no valid URL does nothing; plain HTTP is refused
    // (with a failure callback) unless the host is a loopback address.
    void sendHTTPData(const KUReportForm& form, const QString& address);
    bool isSending() const { return mReply != nullptr; }
    QByteArray receivedData() const { return mReceivedData; }
    void setReceivedData(const QByteArray& data) { mReceivedData = data; }

    // "mailto:" with subject and body, percent-encoded as UTF-8, opened by the desktop's handler.
    void openMessageInMailClient(const QString& body, const QString& subject, const QString& address);
    static QUrl mailURL(const QString& body, const QString& subject, const QString& address);
    // How URLs are opened (xdg-open by default); tests replace it.
    using URLOpener = std::function<bool(const QUrl&)>;
    static void setURLOpener(URLOpener opener);

protected:
    virtual void uploadProgress(qint64 sent, qint64 total) { (void)sent, (void)total; }
    virtual void didReceiveResponse(int statusCode, const QString& statusText) { (void)statusCode, (void)statusText; }
    virtual void didReceiveData(const QByteArray& data) { mReceivedData.append(data); }
    virtual void didFinishLoading() {}
    virtual void didFailWithError(const KPError& error) { (void)error; }

private:
    std::unique_ptr<QNetworkAccessManager> mNetwork;
    QNetworkReply* mReply = nullptr;
    QByteArray mReceivedData;
};
