/*
 * Turns an ordered form into a multipart body, posts it and passes the network events on to
 * virtual callbacks that subclasses override. A send ends in didFinishLoading() or
 * didFailWithError(), after mReply has been cleared; an address rejected as malformed ends without
 * either. The same class can instead build a mailto URL and hand it to a replaceable opener or to
 * xdg-open. The opener is shared by the whole process and guarded by a mutex.
 */
#include "utilities/reporting/KUReporter.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/ipc/KPTask.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>

KP_REGISTER_CLASS(KUReporter, KPObject);

namespace {

QMutex gOpenerMutex;
KUReporter::URLOpener gOpener;

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

void kuSetIfPresent(KUReportForm& form, const QString& name, const QVariant& value)
{
    // An empty but non-null text counts as present. An absent value leaves an existing field of
    // that name as it was.
    const bool present = (value.typeId() == QMetaType::QString && !value.toString().isNull()) ||
                         (value.typeId() == QMetaType::QUrl && value.toUrl().isValid());
    if (!present)
        return;
    for (KUReportField& field : form) {
        if (field.name == name) {
            field.value = value;
            return;
        }
    }
    form.append({name, value});
}

// An invalid QVariant means that the form has no such field.
QVariant kuFormValue(const KUReportForm& form, const QString& name)
{
    for (const KUReportField& field : form)
        if (field.name == name)
            return field.value;
    return QVariant();
}

KUReporter::KUReporter() = default;

KUReporter::~KUReporter()
{
    if (mReply) {
        // Disconnecting comes first because abort() emits finished(), whose handler would call
        // back into an object that is being destroyed.
        mReply->disconnect();
        mReply->abort();
        mReply->deleteLater();
    }
}

// A text field "a" with value "x" becomes the boundary line, its Content-Disposition header, an
// empty line, then "x". Attached files are read whole into memory.
QByteArray KUReporter::generateHTTPBody(const KUReportForm& form)
{
    QByteArray body;
    const QByteArray boundary = KUReporterBoundary.toUtf8();
    for (const KUReportField& field : form) {
        body += "--" + boundary + "\r\n";
        if (field.value.typeId() == QMetaType::QString) {
            body += "Content-Disposition: form-data; name=\"" + field.name.toUtf8() + "\"\r\n\r\n";
            // Backslashes are sent as slashes, so "a\b" arrives as "a/b".
            body += field.value.toString().replace(QLatin1Char('\\'), QLatin1Char('/')).toUtf8();
        } else if (field.value.typeId() == QMetaType::QUrl && field.value.toUrl().isLocalFile()) {
            const QString path = field.value.toUrl().toLocalFile();
            body += "Content-Disposition: form-data; name=\"" + field.name.toUtf8() + "\"; filename=\"" +
                    QFileInfo(path).fileName().toUtf8() + "\"\r\n";
            body += "Content-Type: application/octet-stream\r\n\r\n";
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                body += file.readAll();
        }
        body += "\r\n";
    }
    // The two extra dashes mark the end of the whole form; an empty form consists of this line
    // alone.
    body += "--" + boundary + "--\r\n";
    return body;
}

void KUReporter::sendHTTPData(const KUReportForm& form, const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return;
    if (url.scheme() == QLatin1String("http") && !isLoopback(url.host())) {
        didFailWithError(KPError(KPCocoaErrorDomain, 3,
                                 {{KPLocalizedFailureReasonErrorKey,
                                   kpFormat("Reports are sent over HTTPS only, not to %@.", url.toString())}}));
        return;
    }
    // Created at the first send and kept for later ones; it belongs to the thread that sends,
    // which is why the callbacks arrive there.
    if (!mNetwork)
        mNetwork = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      kpFormat("multipart/form-data; boundary=%@", KUReporterBoundary).toUtf8());
    // Data of an earlier answer must not run into this one, since didReceiveData() appends.
    mReceivedData.clear();
    QNetworkReply* reply = mNetwork->post(request, generateHTTPBody(form));
    mReply = reply;
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [this](qint64 sent, qint64 total) { uploadProgress(sent, total); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            didReceiveResponse(status.toInt(), reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply] { didReceiveData(reply->readAll()); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        // Cleared before the callbacks, so isSending() is already false in them and a new send can
        // start there. The reply is deleted later because its own signal is still running.
        mReply = nullptr;
        reply->deleteLater();
        // An HTTP error status is an answer of the server, not a failed transfer.
        const int code = int(reply->error());
        // Qt numbers content errors from 201 and server errors from 401. HTTP 404 gives 203 and
        // HTTP 500 gives 401, so both finish normally; a refused connection gives 1 and fails.
        const bool transportFailed = code != 0 && (code < 200 || (code >= 300 && code < 400));
        if (!transportFailed) {
            didFinishLoading();
        } else {
            didFailWithError(KPError(KPCocoaErrorDomain, int(reply->error()),
                                     {{KPLocalizedFailureReasonErrorKey, reply->errorString()}}));
        }
    });
}

QUrl KUReporter::mailURL(const QString& body, const QString& subject, const QString& address)
{
    // Every character that could end a field ("&", "=", "#", "?") is encoded with the rest.
    const QByteArray text = "mailto:" + QUrl::toPercentEncoding(address, "@") +
                            "?subject=" + QUrl::toPercentEncoding(subject) +
                            "&body=" + QUrl::toPercentEncoding(body);
    // The text is already encoded; fromEncoded() keeps a "%26" from being encoded a second time.
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

void KUReporter::setURLOpener(URLOpener opener)
{
    QMutexLocker lock(&gOpenerMutex);
    gOpener = std::move(opener);
}

void KUReporter::openMessageInMailClient(const QString& body, const QString& subject, const QString& address)
{
    const QUrl url = mailURL(body, subject, address);
    URLOpener opener;
    {
        QMutexLocker lock(&gOpenerMutex);
        // Copied so that the call happens outside the lock; an opener that calls setURLOpener()
        // would otherwise deadlock.
        opener = gOpener;
    }
    if (opener) {
        opener(url);
        return;
    }
    // Without xdg-open on the search path nothing is opened and the caller is not told.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty())
        KPTask::spawnDetached(xdgOpen, {QString::fromLatin1(url.toEncoded())});
}
