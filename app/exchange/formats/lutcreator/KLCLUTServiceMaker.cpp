/*
 * Fetches a look's LUT archive over HTTP in four exchanges and parses the host value their
 * addresses are built from. makeLUT keeps the steps in a fixed order because later ones read what
 * earlier ones left in the operation: the cookies go into the upload and the LUT request, and the
 * archive name from the LUT request's answer addresses the download. Each exchange runs through
 * send, which blocks the worker in a local event loop and returns a plain Answer; answerFailed
 * turns that into an error text. The steps use the thread's network manager, which makeLUT creates
 * before calling them.
 */
#include "app/exchange/formats/lutcreator/KLCLUTCreator.h"
#include "app/exchange/formats/lutcreator/KLCLUTMaker.h"

#include "platform/core/KPLog.h"
#include "platform/core/KPUserDefaults.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <memory>

namespace {

// Ends in a slash, so the step addresses append a file name, a "zip/" path or a query directly.
const QString kServicePath = QStringLiteral("/fileadmin/adapps/luts/release/");
// Goes into both the form body and the Content-Type header; the two must agree or the receiver
// cannot split the form.
const QString kBoundary = QStringLiteral("___supercalifragilisticexpialidocious_boundary___");
// Only the format changes from look to look; lutRequestAddress puts it in place of "%1".
const QString kLUTQuery =
    QStringLiteral("&_=1310562680221&preset=lookupload&model=alexa&camera=SUP3.x&src=logc&inrange=extended&dst=video&"
                   "outrange=extended&colorspace=rec709&video=photometric&3d=3d&dim=&bits=&format=%1&look=LCC");
const QString kLoginMessage = QStringLiteral("The LUT service asks for a login, which is not supported");
const QString kNoArchiveNameMessage = QStringLiteral("The LUT service gave no usable archive name");
const QString kNoZipMessage = QStringLiteral("The LUT service sent no zip archive");

// One exchange's outcome, as much of it as the steps look at.
struct Answer
{
    // Stays 0 when no HTTP status arrived, which is how answerFailed tells a missing answer from a
    // refusal.
    int status = 0;
    QString reason;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    // Empty when a sink took the data.
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    // -1 when the answer named no length; it is only logged and limits nothing.
    qint64 expectedLength = -1;
    // The sink refused the body and the transfer was aborted.
    bool refused = false;
};

QString describeRequest(const char* method, const QUrl& url)
{
    return QStringLiteral("<%1 %2>").arg(QString::fromLatin1(method), url.toString());
}

QString describeAnswer(const Answer& answer, const QUrl& url)
{
    return QStringLiteral("<%1 %2 %3>").arg(answer.status).arg(answer.reason, url.toString());
}

// Joins the cookies as a request header wants them, for example "a=1; b=2". Attributes such as
// path and expiry belong to Set-Cookie only and are left out.
QByteArray cookieField(const QList<QNetworkCookie>& cookies)
{
    QByteArray field;
    for (const QNetworkCookie& cookie : cookies) {
        if (!field.isEmpty())
            field += "; ";
        field += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return field;
}

// The body goes to sink piece by piece when one is given (false from it aborts the transfer),
// else it is kept in the answer.
Answer send(QNetworkAccessManager& network, QNetworkRequest request, const char* method, const QByteArray& body,
            int timeoutMilliseconds, const std::function<bool(QNetworkReply&, const QByteArray&)>& sink = {})
{
    // The manager is shared by the looks of a thread, so its own cookie jar is kept out of both
    // directions: a look sends just the cookies its operation holds.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // A redirect is not followed but comes back as its 3xx status, which the steps that examine
    // the status report as a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Limits the time without any data moving, not the whole transfer, so a slow download that
    // keeps progressing is not cut off.
    request.setTransferTimeout(timeoutMilliseconds);
    QNetworkReply* reply = network.sendCustomRequest(request, QByteArray(method), body);
    Answer answer;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (sink)
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            if (answer.refused)
                return;
            if (!sink(*reply, reply->readAll())) {
                // Set before abort(), which can emit the reply's signals before it returns; the
                // check above then keeps further data from the sink.
                answer.refused = true;
                reply->abort();
            }
        });
    // A reply that is already finished would not emit finished() again, and the loop would never
    // quit.
    if (!reply->isFinished())
        loop.exec();
    // Takes the bytes still buffered once the reply has finished. The transfer is over, so a
    // refusal here needs no abort.
    if (sink && !answer.refused && reply->bytesAvailable() > 0 && !sink(*reply, reply->readAll()))
        answer.refused = true;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    answer.error = reply->error();
    answer.errorString = reply->errorString();
    answer.headers = reply->rawHeaderPairs();
    answer.expectedLength = reply->header(QNetworkRequest::ContentLengthHeader).isValid()
                                ? reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                : -1;
    if (!sink)
        answer.body = reply->readAll();
    // Deleted directly, since the loop has ended and none of the reply's signals is being handled.
    // Everything the steps need was copied into the answer first.
    delete reply;
    return answer;
}

// A step's failure from its answer, with errorMessage set: a transport error (no connection,
// host not found, time-out), or with the status examined a login asked for or a status outside
// 2xx. Errors that only restate the status are not transport errors.
bool answerFailed(const Answer& answer, KLCLUTCreatorOperation& operation, bool examineStatus)
{
    // Comes before the general status check so that 401 and 407 get the login text instead of the
    // bare number.
    if (examineStatus && (answer.status == 401 || answer.status == 407)) {
        operation.setErrorMessage(kLoginMessage);
        return true;
    }
    if (examineStatus && answer.status != 0 && (answer.status < 200 || answer.status > 299)) {
        operation.setErrorMessage(QStringLiteral("The LUT service answered %1 %2").arg(answer.status).arg(answer.reason));
        return true;
    }
    // Qt numbers connection and proxy errors below 200 and errors derived from the HTTP status
    // above it. A connection lost in the middle of a 200 answer therefore counts as transport,
    // while a 404 (error 203) does not and passes when the status is not examined.
    const bool transport = answer.error != QNetworkReply::NoError && (answer.status == 0 || answer.error < 200);
    if (!transport)
        return false;
    kpLog(QStringLiteral("ERROR: %1").arg(answer.errorString));
    operation.setErrorMessage(answer.errorString);
    return true;
}

void logResult(const Answer& answer, const QUrl& url)
{
    kpLog(QStringLiteral("DEBUG: result:\n%1\nerror:\n%2")
              .arg(QString::fromLatin1(answer.body),
                   answer.error == QNetworkReply::NoError ? QStringLiteral("(null)") : answer.errorString));
    kpLog(
        QStringLiteral("DEBUG: response %1 expectedContentLength %2").arg(describeAnswer(answer, url)).arg(answer.expectedLength));
}

// The network access manager of the worker thread that runs the exchanges, made there on first
// use and deleted when the thread ends (before Qt lets go of the thread's data), so the looks of
// a run share its connections.
thread_local std::unique_ptr<QNetworkAccessManager> tNetwork;

} // namespace

std::optional<KLCServiceHost> KLCServiceHost::parse(const QString& value)
{
    // Each label has 1 to 63 characters and neither starts nor ends with a hyphen (one, up to 61
    // between, one).
    static const QRegularExpression named(QStringLiteral(
        "^([A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*)"
        "(?::([0-9]{1,5}))?$"));
    static const QRegularExpression bracketed(QStringLiteral("^\\[([0-9A-Fa-f:.]+)\\](?::([0-9]{1,5}))?$"));
    KLCServiceHost result;
    QRegularExpressionMatch match = named.match(value);
    if (match.hasMatch()) {
        result.host = match.captured(1);
    } else {
        match = bracketed.match(value);
        if (!match.hasMatch())
            return std::nullopt;
        const QHostAddress address(match.captured(1));
        if (address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        result.host = match.captured(1);
    }
    if (result.host.size() > 253)
        return std::nullopt;
    // Without a port the field keeps -1, which authority() leaves out. Five digits can exceed the
    // range, so 70000 is refused here, as is 0.
    if (match.hasCaptured(2)) {
        const int port = match.captured(2).toInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
        result.port = port;
    }
    return result;
}

// Judges the text alone, without a name lookup: a name other than "localhost" that happens to
// resolve to this computer still gets HTTPS.
bool KLCServiceHost::isLoopback() const
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Only an IPv6 address contains a colon, so that decides the brackets: "::1" with port 8080
// becomes "[::1]:8080".
QString KLCServiceHost::authority() const
{
    QString text = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    if (port >= 0)
        text += QStringLiteral(":%1").arg(port);
    return text;
}

QString KLCServiceHost::baseAddress() const
{
    return QStringLiteral("%1://%2%3").arg(scheme(), authority(), kServicePath);
}

// A value that does not parse leaves mHost empty: the maker is then unavailable, its addresses are
// empty and makeLUT fails at once.
KLCLUTServiceMaker::KLCLUTServiceMaker(const QString& hostValue) : mHost(KLCServiceHost::parse(hostValue))
{
    // Must precede the read below, so that an unset time-out yields its registered value.
    KLCLUTCreator::registerDefaults();
    const qint64 seconds = KPUserDefaults::standardUserDefaults().integerForKey(KLCLUTServiceTimeoutKey);
    // Zero or a negative value means 60 seconds, and anything above an hour is cut to 3600, so the
    // milliseconds (at most 3,600,000) fit an int. The value is read once, so a changed default
    // reaches only makers created later.
    mTimeoutMilliseconds = int(std::clamp<qint64>(seconds > 0 ? seconds : 60, 1, 3600) * 1000);
}

QString KLCLUTServiceMaker::description() const
{
    return QStringLiteral("LUT service at %1").arg(mHost ? mHost->authority() : QString());
}

QString KLCLUTServiceMaker::cookieAddress() const
{
    return mHost ? mHost->baseAddress() : QString();
}

QString KLCLUTServiceMaker::uploadAddress() const
{
    return mHost ? mHost->baseAddress() + QStringLiteral("index.php") : QString();
}

QString KLCLUTServiceMaker::lutRequestAddress(const QString& format) const
{
    return mHost ? QStringLiteral("%1?%2").arg(mHost->baseAddress(), kLUTQuery.arg(format)) : QString();
}

// Puts back the "zip/" that archiveNameFromAnswer removed. Names accepted there hold only
// characters that percent-encoding leaves alone, so "a1.zip" appears unchanged.
QString KLCLUTServiceMaker::downloadAddress(const QString& archiveName) const
{
    if (!mHost)
        return QString();
    return mHost->baseAddress() + QStringLiteral("zip/") + QString::fromLatin1(QUrl::toPercentEncoding(archiveName));
}

// Looks at what follows the last dot of the file name, ignoring dots in folder names: "a.b.xml" is
// XML, whereas "a.XML" or a name without a dot falls through to the general type.
QString KLCLUTServiceMaker::contentTypeForPath(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    if (extension == QLatin1String("jpg"))
        return QStringLiteral("image/jpg");
    if (extension == QLatin1String("m4v"))
        return QStringLiteral("video/x-m4v");
    if (extension == QLatin1String("xml"))
        return QStringLiteral("application/xml");
    return QStringLiteral("application/octet-stream");
}

// For {"file":"zip/a1.zip"} the result is "a1.zip". A missing member is not a string and so gives
// none.
std::optional<QString> KLCLUTServiceMaker::archiveNameFromAnswer(const QByteArray& answer)
{
    // Allows no slash and no leading dot. The name may become a file name in the look's folder,
    // and this keeps it from pointing elsewhere: "zip/../a.zip" is refused.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*\\.zip$"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue file = document.object().value(QLatin1String("file"));
    if (!file.isString())
        return std::nullopt;
    const QString text = file.toString();
    if (!text.startsWith(QLatin1String("zip/")))
        return std::nullopt;
    const QString name = text.mid(4);
    if (name.size() > 200 || !plainName.match(name).hasMatch())
        return std::nullopt;
    return name;
}

// Runs the steps until one fails; that step has set errorMessage already. The step text for the
// download can only be built after getLutTest, which supplies the archive's name.
bool KLCLUTServiceMaker::makeLUT(KLCLUTCreatorOperation& operation)
{
    if (!mHost) {
        operation.setErrorMessage(KLCBadHostMessage);
        return false;
    }
    // Created on the thread that runs the exchanges because a network manager may only be used
    // from the thread it lives in.
    if (!tNetwork)
        tNetwork = std::make_unique<QNetworkAccessManager>();
    const QString lookName = QFileInfo(operation.lookFilename()).fileName();
    operation.updateStatus(QStringLiteral("Contacting ARRI server…"));
    if (!loadCookie(operation))
        return false;
    operation.updateStatus(QStringLiteral("Uploading Look file \"%1\" to ARRI server…").arg(lookName));
    if (!uploadFile(operation))
        return false;
    operation.updateStatus(QStringLiteral("Waiting for LUT file %1…").arg(lookName));
    if (!getLutTest(operation))
        return false;
    operation.updateStatus(QStringLiteral("Retreiving and Saving LUT file \"%1\"…").arg(operation.lutFilename()));
    if (!downloadLUT(operation))
        return false;
    // Reached only after a successful download; a failed look returns earlier without the pause,
    // and an empty sleeper skips it.
    if (const KLCSleeper sleeper = operation.sleeper())
        sleeper(KLCLUTServicePause);
    operation.updateStatus(QStringLiteral("Idle"));
    return true;
}

// Fetches the base address just for its cookies. The status is not examined, so even a 404 page
// may supply them and only a transport error fails the step; an answer without cookies passes too.
bool KLCLUTServiceMaker::loadCookie(KLCLUTCreatorOperation& operation)
{
    kpLog(QStringLiteral("DEBUG: ------ loadCookie -------"));
    const QUrl url(cookieAddress());
    kpLog(QStringLiteral("DEBUG: requesting URL %1").arg(url.toString()));
    kpLog(QStringLiteral("DEBUG: sending cookie request %1").arg(describeRequest("GET", url)));
    const Answer answer = send(*tNetwork, QNetworkRequest(url), "GET", QByteArray(), mTimeoutMilliseconds);
    if (answerFailed(answer, operation, false))
        return false;
    QList<QNetworkCookie> cookies;
    QStringList headerLines;
    for (const auto& [name, value] : answer.headers) {
        if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) {
            QStringList names;
            // Qt joins repeated Set-Cookie headers into one value separated by line feeds, so each
            // line is parsed by itself. Only the cookie names go to the log, not their values.
            for (const QByteArray& line : value.split('\n')) {
                const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(line);
                for (const QNetworkCookie& cookie : parsed)
                    names.append(QString::fromLatin1(cookie.name()));
                cookies.append(parsed);
            }
            headerLines.append(QStringLiteral("%1: %2").arg(QString::fromLatin1(name), names.join(QStringLiteral(", "))));
        } else {
            headerLines.append(QStringLiteral("%1: %2").arg(QString::fromLatin1(name), QString::fromLatin1(value)));
        }
    }
    kpLog(QStringLiteral("RESPONSE HEADERS: \n%1").arg(headerLines.join(QLatin1Char('\n'))));
    kpLog(QStringLiteral("How many Cookies: %1").arg(cookies.size()));
    for (const QNetworkCookie& cookie : cookies)
        kpLog(QStringLiteral("Cookie %1 expires %2")
                  .arg(QString::fromLatin1(cookie.name()), cookie.isSessionCookie()
                                                               ? QStringLiteral("at the end of the session")
                                                               : cookie.expirationDate().toString(Qt::ISODate)));
    operation.setCookies(cookies);
    return true;
}

// Posts the look as the single form field "look". The body is built in memory first, so an
// unreadable file fails the step before anything is sent.
bool KLCLUTServiceMaker::uploadFile(KLCLUTCreatorOperation& operation)
{
    kpLog(QStringLiteral("DEBUG: ------ uploadFile -------"));
    const QUrl url(uploadAddress());
    bool read = false;
    const QByteArray body = KLCLUTCreatorOperation::dataForPOSTWithDictionary(
        {{QStringLiteral("look"), QUrl::fromLocalFile(operation.lookFilename())}}, kBoundary,
        contentTypeForPath(operation.lookFilename()), &read);
    if (!read) {
        operation.setErrorMessage(QStringLiteral("ERROR: Couldn't read file \"%1\"").arg(operation.lookFilename()));
        kpLog(operation.errorMessage());
        return false;
    }
    QNetworkRequest request(url);
    if (!operation.cookies().isEmpty())
        request.setRawHeader("Cookie", cookieField(operation.cookies()));
    request.setRawHeader("Content-Type", QStringLiteral("multipart/form-data; boundary=%1").arg(kBoundary).toLatin1());
    kpLog(QStringLiteral("DEBUG: requesting URL %1").arg(url.toString()));
    kpLog(QStringLiteral("DEBUG: sending post %1").arg(describeRequest("POST", url)));
    const Answer answer = send(*tNetwork, request, "POST", body, mTimeoutMilliseconds);
    // Skipped when the exchange ended in an error without any status; answerFailed logs that error
    // itself.
    if (answer.status != 0 || answer.error == QNetworkReply::NoError)
        logResult(answer, url);
    return !answerFailed(answer, operation, true);
}

// Asks for the LUT and learns the archive's name from the JSON answer. The request names the
// format but not the look; the cookies are all it carries over from the earlier steps.
bool KLCLUTServiceMaker::getLutTest(KLCLUTCreatorOperation& operation)
{
    kpLog(QStringLiteral("DEBUG: ------ getLutTest -------"));
    const QUrl url(lutRequestAddress(operation.lutFormat()));
    QNetworkRequest request(url);
    if (!operation.cookies().isEmpty())
        request.setRawHeader("Cookie", cookieField(operation.cookies()));
    request.setRawHeader("X-Requested-With", "XMLHttpRequest");
    request.setRawHeader(
        "Content-Type",
        QStringLiteral("application/x-www-form-urlencoded, multipart/form-data; boundary=%1").arg(kBoundary).toLatin1());
    kpLog(QStringLiteral("DEBUG: requesting URL %1").arg(url.toString()));
    kpLog(QStringLiteral("DEBUG: sending post %1").arg(describeRequest("GET", url)));
    const Answer answer = send(*tNetwork, request, "GET", QByteArray(), mTimeoutMilliseconds);
    logResult(answer, url);
    if (answerFailed(answer, operation, true))
        return false;
    const std::optional<QString> name = archiveNameFromAnswer(answer.body);
    if (!name) {
        operation.setErrorMessage(kNoArchiveNameMessage);
        return false;
    }
    operation.setLutFilename(*name);
    return true;
}

// Streams the archive into a save file while checking it. The destination is replaced only by the
// commit at the end, so a failure on the way leaves an existing file there as it was.
bool KLCLUTServiceMaker::downloadLUT(KLCLUTCreatorOperation& operation)
{
    kpLog(QStringLiteral("DEBUG: ------ downloadLUT -------"));
    const QUrl url(downloadAddress(operation.lutFilename()), QUrl::StrictMode);
    // Without a destination the archive lands beside the look under the name the service gave it.
    const QString destination = operation.destinationFilename().isEmpty()
                                    ? QFileInfo(operation.lookFilename()).dir().filePath(operation.lutFilename())
                                    : operation.destinationFilename();
    kpLog(QStringLiteral("DEBUG: requesting URL %1").arg(url.toString()));
    kpLog(QStringLiteral("DEBUG: sending download request %1").arg(describeRequest("GET", url)));
    QSaveFile file(destination);
    QByteArray head;
    qint64 received = 0;
    bool notZip = false;
    bool writeFailed = false;
    const auto sink = [&](QNetworkReply& reply, const QByteArray& chunk) {
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An error page is refused before it is examined, so the failure names the status rather
        // than a missing zip archive.
        if (status < 200 || status > 299)
            return false;
        received += chunk.size();
        // Counts the bytes received instead of relying on the announced length. An archive of
        // exactly the maximum passes; one byte more ends the transfer and is reported as no zip
        // archive.
        if (received > mMaximumArchiveSize) {
            notZip = true;
            return false;
        }
        // Collects the first four bytes even when they arrive split, such as "PK" in one piece and
        // the rest in the next. Accepted are the signature of a first entry and that of an empty
        // archive's end record.
        if (head.size() < 4) {
            head += chunk.left(4 - head.size());
            if (head.size() == 4 && head != QByteArray("PK\x03\x04", 4) && head != QByteArray("PK\x05\x06", 4)) {
                notZip = true;
                return false;
            }
        }
        // Opened with the first accepted piece, so an answer refused at once creates no temporary
        // file.
        if (!file.isOpen() && !file.open(QIODevice::WriteOnly)) {
            writeFailed = true;
            return false;
        }
        if (file.write(chunk) != chunk.size()) {
            writeFailed = true;
            return false;
        }
        return true;
    };
    const Answer answer = send(*tNetwork, QNetworkRequest(url), "GET", QByteArray(), mTimeoutMilliseconds, sink);
    // Discards the temporary file and returns false, so that each failing check can return its
    // result directly.
    const auto fail = [&](const QString& message) {
        file.cancelWriting();
        operation.setErrorMessage(message);
        return false;
    };
    // The order of these checks matters. When the sink refuses data the abort leaves a cancelled
    // error in the answer, so the reason for the refusal (status, content or write failure) has to
    // be considered before the transport error.
    const bool statusRefused = answer.status != 0 && (answer.status < 200 || answer.status > 299);
    if (statusRefused && answerFailed(answer, operation, true))
        return fail(operation.errorMessage());
    if (notZip)
        return fail(kNoZipMessage);
    // Catches a connection lost or timed out after a good status, which would otherwise commit a
    // truncated archive.
    if (!writeFailed && answerFailed(answer, operation, true))
        return fail(operation.errorMessage());
    // An empty body never reaches the sink, and one of up to three bytes never completes the
    // signature check; both end here.
    if (!writeFailed && head.size() < 4)
        return fail(kNoZipMessage);
    // commit() moves the temporary file to the destination and reports write errors that surface
    // only then, so it comes after all the other checks.
    if (writeFailed || !(file.isOpen() || file.open(QIODevice::WriteOnly)) || !file.commit()) {
        const QString message = QStringLiteral("ERROR: Couldn't write file \"%1\"").arg(destination);
        kpLog(message);
        return fail(message);
    }
    return true;
}
