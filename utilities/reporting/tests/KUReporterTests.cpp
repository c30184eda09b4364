/*
 * Checks the path of a report from form fields to a finished request. The first tests cover the
 * encodings, as multipart body and as mail address, and then a real POST to a server inside this
 * process. The later ones build crash report forms and look into the archives they attach, and
 * drive the bug reporter into its failed state. User defaults and the diagnostic reports folder
 * are shared by the whole process, so tests that count crash files clear that folder first.
 */
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "utilities/reporting/KUBugReporter.h"
#include "utilities/reporting/KUCrashReporter.h"
#include "utilities/reporting/KUSystemInfo.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>
#include <unzip.h>

namespace {

TEST(KUReporter, MultipartBody)
{
    // An empty form is just the closing boundary.
    EXPECT_EQ(KUReporter::generateHTTPBody({}), QByteArray("--0xKh3mLbOuNdArY--\r\n"));
    EXPECT_EQ(KUReporter::generateHTTPBody({{"NAME", QString("abc")}}),
              QByteArray("--0xKh3mLbOuNdArY\r\nContent-Disposition: form-data; name=\"NAME\"\r\n\r\nabc\r\n"
                         "--0xKh3mLbOuNdArY--\r\n"));
    // Backslashes in text values come out as forward slashes.
    EXPECT_TRUE(KUReporter::generateHTTPBody({{"P", QString("C:\\logs\\a.txt")}}).contains("\r\n\r\nC:/logs/a.txt\r\n"));

    const QString path = KPFolders::makeTemporaryFolder("rep") + "/RunLogs.zip";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the data holds a zero byte, at which a plain C string would end:
    // 3 + 1 + 5 = 9 bytes.
    file.write("ZIP\0BYTES", 9);
    // Closing flushes the bytes to disk before the body is built from the file's path.
    file.close();
    const QByteArray body = KUReporter::generateHTTPBody({{"RUN_LOGS_ATTACHMENT", QUrl::fromLocalFile(path)}});
    EXPECT_EQ(body, QByteArray("--0xKh3mLbOuNdArY\r\nContent-Disposition: form-data; name=\"RUN_LOGS_ATTACHMENT\"; "
                               "filename=\"RunLogs.zip\"\r\nContent-Type: application/octet-stream\r\n\r\n") +
                        QByteArray("ZIP\0BYTES", 9) + "\r\n--0xKh3mLbOuNdArY--\r\n");
    // A location that is no local file gives an empty part.
    EXPECT_EQ(KUReporter::generateHTTPBody({{"X", QUrl("https://example.com/a")}}),
              QByteArray("--0xKh3mLbOuNdArY\r\n\r\n--0xKh3mLbOuNdArY--\r\n"));
}

TEST(KUReporter, MailMessageIsEncodedAsUtf8)
{
    // The text holds characters with a meaning in a URL. Left unencoded, '&' would start another
    // field and '#' would end the query, cutting the message short.
    const QUrl url = KUReporter::mailURL("a & b = c?\nGrüße #1", "Bug: ü", "support@example.com");
    const QByteArray text = url.toEncoded();
    EXPECT_TRUE(text.startsWith("mailto:support@example.com?subject=Bug%3A%20%C3%BC&body=")) << text.constData();
    EXPECT_TRUE(text.endsWith("a%20%26%20b%20%3D%20c%3F%0AGr%C3%BC%C3%9Fe%20%231")) << text.constData();
    QUrl opened;
    KUReporter::setURLOpener([&](const QUrl& u) {
        opened = u;
        return true;
    });
    KUReporter().openMessageInMailClient("body", "subject", "a@b.c");
    // The opener is shared by all reporters and refers to a local variable of this test, so it
    // must be reset before the test returns.
    KUReporter::setURLOpener(nullptr);
    EXPECT_EQ(opened.scheme(), QStringLiteral("mailto"));
}

// Keeps what the reporter's callbacks deliver, so a test can tell success, failure and no callback
// at all apart.
class RecordingReporter : public KUReporter
{
public:
    int status = 0;
    bool finished = false;
    KPError failure;

protected:
    void didReceiveResponse(int code, const QString&) override { status = code; }
    void didFinishLoading() override { finished = true; }
    void didFailWithError(const KPError& error) override { failure = error; }
};

TEST(KUReporter, PostsToALoopbackServer)
{
    QTcpServer server;
    // No port is given, so the system picks a free one; the address below asks the server for it.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray request;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&, socket] {
            // A request can arrive in several pieces. They are gathered until the headers are
            // complete and the announced number of body bytes has come.
            request += socket->readAll();
            const qsizetype headerEnd = request.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            // Header names may be in any case, so the search runs on a lower-case copy; its
            // positions also fit the original, as the length is unchanged. The 15 skipped next is
            // the length of "content-length:".
            const qsizetype lengthAt = request.toLower().indexOf("content-length:");
            const qsizetype length = request.mid(lengthAt + 15, request.indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toLongLong();
            // The 4 is the blank line's "\r\n\r\n", which belongs to neither headers nor body.
            if (request.size() - headerEnd - 4 < length)
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
        });
    });
    RecordingReporter reporter;
    const KUReportForm form{{"NAME", QString("abc")}, {"DESCRIPTION", QString("it broke")}};
    reporter.sendHTTPData(form, QStringLiteral("http://127.0.0.1:%1/bugreports/sendbugreport.php").arg(server.serverPort()));
    // Sending only starts here; the reply needs the event loop below, which serves both the server
    // and the reporter.
    ASSERT_TRUE(reporter.isSending());
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!reporter.isSending())
            loop.quit();
    });
    poll.start(10);
    // Ends the wait after 20 seconds, so a lost reply fails the expectations instead of hanging
    // the run.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(reporter.finished);
    EXPECT_EQ(reporter.status, 200);
    EXPECT_EQ(reporter.receivedData(), QByteArray("ok"));
    EXPECT_TRUE(request.startsWith("POST /bugreports/sendbugreport.php HTTP/1.1\r\n"));
    EXPECT_TRUE(request.contains("Content-Type: multipart/form-data; boundary=0xKh3mLbOuNdArY\r\n"));
    EXPECT_TRUE(request.endsWith("\r\n\r\n" + KUReporter::generateHTTPBody(form)));

    // Plain http is accepted for the loopback server above but refused for another host, with an
    // error. Text that is no address is refused too, but without calling the error callback.
    RecordingReporter plain;
    plain.sendHTTPData(form, "http://example.com/report");
    EXPECT_FALSE(plain.isSending());
    EXPECT_FALSE(plain.failure.isNull());
    RecordingReporter invalid;
    invalid.sendHTTPData(form, "not a url");
    EXPECT_FALSE(invalid.isSending());
    EXPECT_TRUE(invalid.failure.isNull());
}

TEST(KUSystemInfo, VersionCodes)
{
    const struct
    {
        std::optional<QString> version;
        // "10.10.3" must give 1010 and "10.12" the fallback, since no row is a prefix of it.
        // "10.1.5" also falls back, because no row is just "10.1".
        qint32 code;
    } cases[] = {{"10.9.5", 109}, {"10.10.3", 1010}, {"10.11", 1011}, {"10.12", 3000},
                 {"10.1.5", 3000}, {std::nullopt, 3000}, {"Debian GNU/Linux 12", 3000}};
    for (const auto& c : cases)
        EXPECT_EQ(KUSystemInfo::versionCodeForProductVersion(c.version), c.code) << c.version.value_or("none").toStdString();
    EXPECT_EQ(KUSystemInfo::sharedInfo().osVersion(), 3000);
}

// Supplies its own description, which must win over the text passed to buildForm().
class HostReporter : public KUCrashReporter
{
protected:
    KUReportForm messageData() const override { return {{"DESCRIPTION", QString("from the host")}}; }
};

// Names of the archive's entries in stored order. The list is empty when the archive cannot be
// opened, so a missing file shows up as a failed comparison.
QStringList zipEntries(const QString& path)
{
    QStringList out;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return out;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
        out.append(QString::fromUtf8(name));
    }
    unzClose(zip);
    return out;
}

// Crash reports that other tests of this program left behind are cleared first, so that the
// counts below are this test's alone when the whole program runs in one process.
void kuClearCrashReports()
{
    QDir(KPFolders::diagnosticReportsDirectory()).removeRecursively();
}

TEST(KUCrashReporter, FormFields)
{
    kuClearCrashReports();
    KUCrashReporter reporter;
    reporter.setReporterName("Dana");
    const KUReportForm form = reporter.buildForm("what happened");
    EXPECT_EQ(kuFormValue(form, "NAME").toString(), QStringLiteral("Dana"));
    EXPECT_FALSE(kuFormValue(form, "EMAIL").isValid());
    EXPECT_FALSE(kuFormValue(form, "CRASH_REPORT").isValid());
    EXPECT_FALSE(kuFormValue(form, "CRASH_REPORTS_ATTACHMENT").isValid());
    // The counts are present even when they are zero, while the report text and its attachment are
    // left out altogether.
    EXPECT_EQ(kuFormValue(form, "CRASH_REPORTS_COUNT_ALL").toString(), QStringLiteral("0"));
    EXPECT_EQ(kuFormValue(form, "CRASH_REPORTS_COUNT_ATTACHED").toString(), QStringLiteral("0"));
    EXPECT_EQ(kuFormValue(form, "DESCRIPTION").toString(), QStringLiteral("what happened"));
    // The reporter's name and the time of the reading must be in the user defaults once the form
    // is built.
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey("crashReporterName"), QStringLiteral("Dana"));
    EXPECT_FALSE(KPUserDefaults::standardUserDefaults().stringForKey("lastLogReadingTime").isEmpty());

    const QUrl profile = kuFormValue(form, "SYSTEM_PROFILE_ATTACHMENT").toUrl();
    ASSERT_TRUE(profile.isLocalFile());
    EXPECT_TRUE(profile.toLocalFile().startsWith(KPFolders::temporaryDirectory()));
    EXPECT_EQ(zipEntries(profile.toLocalFile()), QStringList{"system_profile.spx"});
    // The profile describes the user's machine, so neither the group nor others may read the
    // archive. Masking leaves just those two bits, which must both be clear.
    EXPECT_EQ(QFileInfo(profile.toLocalFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_EQ(zipEntries(kuFormValue(form, "PREFERENCES_ATTACHMENT").toUrl().toLocalFile()).size(), 1);

    HostReporter host;
    EXPECT_EQ(kuFormValue(host.buildForm("user text"), "DESCRIPTION").toString(), QStringLiteral("from the host"));
}

TEST(KUCrashReporter, ArchiveThatCannotBeReplacedIsLeftOut)
{
    kuClearCrashReports();
    const QString folder = KPFolders::diagnosticReportsDirectory();
    KPFolders::createDirectory(folder);
    QFile crash(folder + "/KorvaneUtilitiesTests_2030-01-01-000000_host.crash");
    ASSERT_TRUE(crash.open(QIODevice::WriteOnly));
    crash.write("crash text\n");
    // The text must be on disk before buildForm() reads the folder.
    crash.close();
    // A non-empty folder in the archive's place cannot be removed.
    const QString blocker = KPFolders::temporaryDirectory() + "/CrashReports.zip";
    QDir().mkpath(blocker + "/inside");
    KUCrashReporter reporter;
    const KUReportForm form = reporter.buildForm(QString());
    EXPECT_FALSE(kuFormValue(form, "CRASH_REPORTS_ATTACHMENT").isValid());
    // Losing the archive does not lose the report: it is still counted as attached, and its text
    // goes into the form itself.
    EXPECT_EQ(kuFormValue(form, "CRASH_REPORTS_COUNT_ATTACHED").toString(), QStringLiteral("1"));
    EXPECT_EQ(kuFormValue(form, "CRASH_REPORT").toString(), QStringLiteral("crash text\n"));
    EXPECT_EQ(kuFormValue(form, "DESCRIPTION").toString(), QStringLiteral(""));
    // The folder must go, or later tests in this process could not write their archive there.
    QDir(blocker).removeRecursively();
    kuClearCrashReports();
}

} // namespace

// No address book here: the name is the first field of the login's comment, the address empty.
TEST(KUCrashReporter, AutofillTakesTheLoginsFullName)
{
    KUCrashReporter reporter;
    // Both values are set beforehand to show that autofill replaces them, the address included.
    reporter.setReporterName(QStringLiteral("someone"));
    reporter.setReporterEmailAddress(QStringLiteral("someone@example.com"));
    reporter.autofillUserInfo();
    const passwd* entry = getpwuid(getuid());
    ASSERT_TRUE(entry);
    // The login's comment is a comma-separated list: "Full Name,Room 1" gives "Full Name". The
    // login name stands in when the first field is empty.
    QString expected =
        QString::fromLocal8Bit(entry->pw_gecos ? entry->pw_gecos : "").section(QLatin1Char(','), 0, 0).trimmed();
    if (expected.isEmpty())
        expected = QString::fromLocal8Bit(entry->pw_name);
    EXPECT_EQ(reporter.reporterName(), expected);
    EXPECT_EQ(reporter.reporterEmailAddress(), QString());
}

// An endpoint that is no address posts nothing and calls nothing back: the report fails
// instead of leaving Send disabled for good.
TEST(KUBugReporter, NoEndpointFailsTheSend)
{
    KPUserDefaults::standardUserDefaults().setString(QString(), QStringLiteral("bugReportEndpoint"));
    KUBugReporter reporter;
    reporter.showReportWindow();
    reporter.sendReport();
    // No event loop has run since sendReport(), so the failure has to be set before that call
    // returns.
    EXPECT_EQ(reporter.state(), KUBugReporter::State::Failed);
    EXPECT_TRUE(reporter.sendEnabled());
    EXPECT_EQ(reporter.sendButtonTitle(), QStringLiteral("Try again"));
    EXPECT_FALSE(reporter.isSending());
}
