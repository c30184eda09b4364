/*
 * Drives both report windows through their controllers, with real widgets and real HTTP requests
 * to a server on the loopback address. A sending test writes the server's address into the user
 * defaults, sends, and lets waitFor() run the event loop until the reporter has finished; then it
 * checks the widgets, the received requests and, for crash reports, the usage counters and unsent
 * logs. Delays are stepped with KPTestClock and not waited for. Counters can hold earlier counts,
 * so they are compared with a reading taken before.
 */
#include "logging/KLUsageLogger.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "utilities/reporting/KUCrashReporter.h"
#include "utilities/reporting/KUBugReporter.h"
#include "utilities/reporting/ui/KUBugReporterWindowController.h"
#include "utilities/reporting/ui/KUCrashReporterWindowController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A loopback HTTP server that answers each complete request with its status, or holds the
// answer back while held.
class ReportServer
{
public:
    // Listens on a free port picked by the system, so runs side by side do not collide; address()
    // asks for the port afterwards.
    ReportServer()
    {
        mServer.listen(QHostAddress::LocalHost);
        QObject::connect(&mServer, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = mServer.nextPendingConnection();
            // A request can arrive in several pieces, so each connection gathers its bytes in its
            // own buffer, which goes when the socket is destroyed.
            auto* buffer = new QByteArray;
            QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                // Lower-cased for the search, as header names may come in any case; 15 is the
                // length of "content-length:".
                const qsizetype at = buffer->toLower().indexOf("content-length:");
                const qsizetype length = buffer->mid(at + 15, buffer->indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                // The 4 stands for the blank line's bytes. With headerEnd at 200 and a length of
                // 50 the request is complete at 254 bytes.
                if (buffer->size() - headerEnd - 4 < length)
                    return;
                // Recorded even while held, so a test can wait for the arrival and look at the
                // window before answering. The buffer is not emptied: one connection carries one
                // request, and the answer closes it.
                requests << *buffer;
                mPending << socket;
                if (!held)
                    answer();
            });
        });
    }
    QString address() const
    {
        return QStringLiteral("http://127.0.0.1:%1/bugreports/sendbugreport.php").arg(mServer.serverPort());
    }
    void answer()
    {
        // The list is emptied before the first write, so no socket is answered twice.
        // disconnectFromHost() still sends what is waiting to be written. status is read here and
        // not on arrival, so a held request gets the status of the moment.
        for (QTcpSocket* socket : std::exchange(mPending, {})) {
            socket->write(QStringLiteral("HTTP/1.1 %1 %2\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
                              .arg(status)
                              .arg(status == 200 ? QStringLiteral("OK") : QStringLiteral("Internal Server Error"))
                              .toLatin1());
            socket->disconnectFromHost();
        }
    }

    int status = 200;
    bool held = false;
    QList<QByteArray> requests;

private:
    QTcpServer mServer;
    QList<QTcpSocket*> mPending;
};

// Runs the event loop in 5 ms slices, which lets the sockets and signals work, for up to about 20
// s of real time. The condition is asked once more at the end, so the result is its latest value.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// A missing counter, or a missing table, reads as 0.
quint64 usageCount(const QString& key)
{
    const QVariantMap counters =
        KPUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("AnonymousUsageInfo")).toMap();
    return counters.value(KLUsageLogger::fullUsageKey(KPBundle::mainBundle().bundleIdentifier(), key)).toULongLong();
}

QString writeCrashLog()
{
    const QString folder = KPFolders::diagnosticReportsDirectory();
    // Emptied first, so that exactly one log is there to be found.
    QDir(folder).removeRecursively();
    KPFolders::createDirectory(folder);
    // A new name each time: files once sent stay sent.
    static int serial = 0;
    const QString path = folder + QLatin1Char('/') + KPBundle::mainBundle().name() +
                         QStringLiteral("_2030-01-01-0000%1_host.crash").arg(++serial, 2, 10, QLatin1Char('0'));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("Process: crashed\nThread 0 Crashed\n");
    return path;
}

// A crash window ready to be shown, with one unsent log and the server as its endpoint. The
// members are destroyed in reverse order, so the controller goes before the server and the clock.
struct ReportFixture
{
    ReportFixture()
    {
        KPUserDefaults::standardUserDefaults().setString(server.address(), QStringLiteral("crashReportEndpoint"));
        writeCrashLog();
        appender = std::make_shared<KUUnitTestAppender>(3);
        KULogger::sharedLogger().subscribe(appender);
        controller = std::make_unique<KUCrashReporterWindowController>();
    }
    ~ReportFixture() { KULogger::sharedLogger().unsubscribe(appender); }

    KUCrashReporter& reporter() { return controller->reporter(); }
    // Needs showReportWindow() first, since the outlets are null until the window has loaded. The
    // text reaches the reporter through textChanged. A failed assertion leaves just this helper;
    // the test goes on.
    void send()
    {
        controller->reportSummaryTextView->setPlainText(QStringLiteral("It stopped while offloading A001."));
        controller->sendReport();
        ASSERT_TRUE(waitFor([&] { return reporter().state() != KUCrashReporter::State::Sending; }));
    }
    // A new reporter is asked each time, so the answer does not come from anything the window's
    // reporter remembers.
    int unsentCrashLogs() { return int(KUCrashReporter().unsentCrashReportFilePaths().size()); }

    KPTestClock clock;
    ReportServer server;
    std::shared_ptr<KUUnitTestAppender> appender;
    std::unique_ptr<KUCrashReporterWindowController> controller;
};

const QString kSent = QStringLiteral("Report sent, Thank you for your feedback!");
const QString kFailed = QStringLiteral("Sending failed, please check your internet connection and try again!");

} // namespace

TEST(KUCrashReporterWindow, SentReportThanksMarksAndClosesLater)
{
    ReportFixture f;
    const quint64 before = usageCount(QStringLiteral("termination.crash.send.success"));
    QStringList progress;
    // Collects the texts as they change, because the steps in between are gone by the time the
    // send has finished. Declared after progress and f, so it is destroyed before them.
    const auto watch =
        kpObserve(&f.reporter(), QStringLiteral("progressText"), 0,
                  [&](const QString&, KPObject*, const KPKeyValueChange&) { progress << f.reporter().progressText(); });
    f.controller->showReportWindow();
    ASSERT_EQ(f.unsentCrashLogs(), 1);
    f.send();
    EXPECT_EQ(f.reporter().state(), KUCrashReporter::State::Sent);
    EXPECT_EQ(f.controller->mSendProgressTextField->text(), kSent);
    EXPECT_EQ(usageCount(QStringLiteral("termination.crash.send.success")), before + 1);
    EXPECT_EQ(f.unsentCrashLogs(), 0);
    ASSERT_EQ(f.server.requests.size(), 1);
    EXPECT_TRUE(f.server.requests[0].contains("name=\"CRASH_REPORT\""));
    EXPECT_TRUE(f.server.requests[0].contains("It stopped while offloading A001."));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), QStringLiteral("Sending report"));
    // Fits, for example, "Sending report, 1.5 KB of 2 KB transmitted". One such text is enough, as
    // the steps depend on how the upload is split.
    const QRegularExpression transmitted(
        QStringLiteral("^Sending report, \\d+(\\.\\d+)? (bytes|KB|MB) of \\d+(\\.\\d+)? (bytes|KB|MB) transmitted$"));
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [&](const QString& text) {
        return transmitted.match(text).hasMatch();
    })) << progress.join(QStringLiteral(" | ")).toStdString();

    // Ordered out 1.75 s later on the test clock.
    EXPECT_TRUE(f.controller->window()->isVisible());
    // 1.7 s lies just before the closing and 1.7 + 0.06 = 1.76 s just after it.
    f.clock.advance(1.7);
    EXPECT_TRUE(f.controller->window()->isVisible());
    f.clock.advance(0.06);
    EXPECT_FALSE(f.controller->window()->isVisible());
}

// Two kinds of failure have to look the same to the user: an answer with status 500, and no server
// at all. Neither may mark the log as sent.
TEST(KUCrashReporterWindow, ErrorStatusAndRefusedConnectionFail)
{
    for (const bool refused : {false, true}) {
        ReportFixture f;
        f.server.status = 500;
        if (refused) {
            // Listening and closing again yields a port that was free a moment ago, so the
            // connection is refused. The controller exists already, so the test counts on the
            // address being read after construction.
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost);
            const quint16 port = closed.serverPort();
            closed.close();
            KPUserDefaults::standardUserDefaults().setString(
                QStringLiteral("http://127.0.0.1:%1/bugreports/sendbugreport.php").arg(port),
                QStringLiteral("crashReportEndpoint"));
        }
        const quint64 before = usageCount(QStringLiteral("termination.crash.send.failed"));
        f.controller->showReportWindow();
        f.send();
        EXPECT_EQ(f.reporter().state(), KUCrashReporter::State::Failed) << refused;
        EXPECT_EQ(f.controller->mSendProgressTextField->text(), kFailed);
        EXPECT_EQ(f.controller->mSendButton->text(), QStringLiteral("Try again"));
        EXPECT_TRUE(f.controller->mSendButton->isEnabled());
        EXPECT_EQ(f.unsentCrashLogs(), 1) << "nothing is marked as sent";
        EXPECT_EQ(usageCount(QStringLiteral("termination.crash.send.failed")), before + 1);
        if (!refused) {
            // The log line may come after the state has changed, so it is waited for; the filter
            // below then checks that it was written once.
            ASSERT_TRUE(waitFor([&] {
                return f.appender->containsLogMessageContainingString(
                    QStringLiteral("Received response while sending crash report - 500"));
            }));
            const QStringList lines =
                f.appender->receivedLogStatements().filter(QStringLiteral("Received response while sending crash report"));
            EXPECT_EQ(lines.size(), 1);
            // The retry carries the crash reports again, and succeeds.
            f.server.status = 200;
            f.send();
            EXPECT_EQ(f.reporter().state(), KUCrashReporter::State::Sent);
            ASSERT_EQ(f.server.requests.size(), 2);
            EXPECT_TRUE(f.server.requests[1].contains("name=\"CRASH_REPORT\""));
            EXPECT_EQ(f.unsentCrashLogs(), 0);
        }
    }
}

// Begins with the note hidden and the details shown: five of the six sections, 456 high.
TEST(KUCrashReporterWindow, StackingTogglingAndSendWhileUploading)
{
    ReportFixture f;
    f.controller->showReportWindow();
    QWidget* window = f.controller->window();
    window->move(100, 200);
    const int top = window->geometry().top();
    auto checkStacked = [&] {
        const QList<QWidget*> visible = f.controller->visibleSubviews();
        int bottom = window->height();
        for (QWidget* view : visible) {
            EXPECT_TRUE(view->isVisibleTo(window));
            // QRect::bottom() is y + height - 1, hence the 1: a view at y 408 with height 48 has
            // bottom 455 and ends at 456. Walking upwards, bottom reaches 0 when the heights fill
            // the window without a gap.
            EXPECT_EQ(view->geometry().bottom() + 1, bottom);
            EXPECT_EQ(view->x(), 0);
            bottom = view->y();
        }
        EXPECT_EQ(bottom, 0);
        EXPECT_EQ(window->geometry().top(), top);
    };
    checkStacked();
    EXPECT_FALSE(f.controller->visibleSubviews().contains(f.controller->mStartupNoteView));
    EXPECT_TRUE(f.controller->visibleSubviews().contains(f.controller->mReportDetailsView));
    EXPECT_EQ(f.controller->allSubviews().size(), 6);

    // Toggling twice: the height comes back, what the user wrote stays.
    const int height = window->height();
    // setText() does not emit textEdited, so the test emits it to stand in for typing. The address
    // goes the other way, from the reporter to the field; the description's setPlainText() emits
    // its own signal.
    f.controller->mReporterNameField->setText(QStringLiteral("Dana"));
    emit f.controller->mReporterNameField->textEdited(QStringLiteral("Dana"));
    f.reporter().setReporterEmailAddress(QStringLiteral("dana@example.com"));
    f.controller->reportSummaryTextView->setPlainText(QStringLiteral("Card B012 would not mount."));
    f.controller->toggleReportDetails();
    EXPECT_EQ(window->height(), height - f.controller->mReportDetailsView->height());
    checkStacked();
    f.controller->toggleReportDetails();
    EXPECT_EQ(window->height(), height);
    checkStacked();
    EXPECT_EQ(f.controller->reportSummaryTextView->toPlainText(), QStringLiteral("Card B012 would not mount."));
    EXPECT_EQ(f.controller->mReporterNameField->text(), QStringLiteral("Dana"));
    EXPECT_EQ(f.controller->mReporterEmailField->text(), QStringLiteral("dana@example.com"));

    // The application's name stands in both places of the note; the title names it too.
    const QString name = KPBundle::mainBundle().name();
    EXPECT_EQ(f.controller->mStartupNoteTextField->text().count(name), 2);
    EXPECT_FALSE(f.controller->mStartupNoteTextField->text().contains(QStringLiteral("<<ApplicationName>>")));
    EXPECT_EQ(window->windowTitle(), name + QStringLiteral(" Bug Reporter"));

    // While the upload runs, preparing the window again keeps Send disabled.
    f.server.held = true;
    f.controller->sendReport();
    ASSERT_TRUE(waitFor([&] { return !f.server.requests.isEmpty(); }));
    EXPECT_FALSE(f.controller->mSendButton->isEnabled());
    f.controller->toggleReportDetails();
    EXPECT_FALSE(f.controller->mSendButton->isEnabled());
    f.server.answer();
    ASSERT_TRUE(waitFor([&] { return f.reporter().state() == KUCrashReporter::State::Sent; }));
    EXPECT_EQ(f.server.requests.size(), 1);
}

TEST(KUBugReporterWindow, OpeningTypesAndAttachments)
{
    KUBugReporterWindowController controller;
    KUBugReporter& reporter = controller.reporter();
    controller.showReportWindow();
    const QString bugTemplate = controller.mDefaultBugReportTextView->toPlainText();
    ASSERT_FALSE(bugTemplate.isEmpty());
    EXPECT_EQ(controller.mReportDescriptionTextView->toPlainText(), bugTemplate);
    controller.mReportDescriptionTextView->setPlainText(QStringLiteral("The card reader dropped off."));
    // The type is "Bug Report" already: the second opening leaves an empty description.
    controller.showReportWindow();
    EXPECT_EQ(reporter.reportDescription(), QString());
    controller.mReportDescriptionTextView->setPlainText(QStringLiteral("Please add LTO-9."));
    // setCurrentIndex() emits no activated, so the signal of a user's choice is sent by hand. The
    // change of type replaces the text typed above with the other template.
    controller.mReportTypePopUp->setCurrentIndex(1);
    emit controller.mReportTypePopUp->activated(1);
    EXPECT_EQ(reporter.reportType(), QStringLiteral("Feature Request"));
    EXPECT_EQ(controller.mReportDescriptionTextView->toPlainText(), controller.mDefaultFeatureRequestTextView->toPlainText());

    // "~/Desktop/log.txt" is the file in the home's desktop folder; a folder is left out.
    QDir(QDir::homePath()).mkpath(QStringLiteral("Desktop/logs"));
    QFile log(QDir::homePath() + QStringLiteral("/Desktop/log.txt"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("run log\n");
    log.close();
    reporter.setReportType(KUBugReporter::kBugReport);
    // The form's TITLE is expected to be the application's name and " Bug Report", not the title
    // set here.
    reporter.setReportTitle(QStringLiteral("My own title"));
    reporter.setReportAttachment(QStringLiteral("~/Desktop/log.txt"));
    KUReportForm form = reporter.reportForm();
    const QUrl attachment = kuFormValue(form, QStringLiteral("ATTACHMENT")).toUrl();
    EXPECT_EQ(attachment.toLocalFile(), QDir::homePath() + QStringLiteral("/Desktop/log.txt"));
    EXPECT_TRUE(KUReporter::generateHTTPBody(form).contains("name=\"ATTACHMENT\"; filename=\"log.txt\""));
    EXPECT_EQ(kuFormValue(form, QStringLiteral("TITLE")).toString(),
              KPBundle::mainBundle().name() + QStringLiteral(" Bug Report"));
    // A folder adds no ATTACHMENT field at all, not an empty one, as the list of names shows.
    reporter.setReportAttachment(QStringLiteral("~/Desktop/logs"));
    EXPECT_FALSE(kuFormValue(reporter.reportForm(), QStringLiteral("ATTACHMENT")).isValid());
    QStringList names;
    for (const KUReportField& field : reporter.reportForm())
        names << field.name;
    EXPECT_EQ(names, (QStringList{"NAME", "EMAIL", "TITLE", "TYPE", "VERSION", "DESCRIPTION"}));
}

// The mail URL carries the report in its query, where & parts fields, # begins the fragment, %
// begins an escape and + is read back as a space. The texts hold all of these and letters outside
// ASCII, and Python's own parser is the independent judge of the encoding.
TEST(KUBugReporterWindow, MailTextSurvivesTheMailAddress)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    KUBugReporterWindowController controller;
    KUBugReporter& reporter = controller.reporter();
    controller.showReportWindow();
    reporter.setReporterName(QStringLiteral("Dana & Lee"));
    reporter.setReporterEmailAddress(QStringLiteral("dit@example.com"));
    reporter.setReportTitle(QStringLiteral("Verify = slow? #2 + more"));
    reporter.setReportDescription(QStringLiteral("Copies of A001 & A002 took 3× longer.\nÄrger über 100%"));
    QUrl opened;
    // Catches the URL in place of starting a mail program; true reports that it was opened. The
    // opener refers to a local variable and is set for the whole class, so it is taken out right
    // after the call.
    KUReporter::setURLOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    controller.showReportInMail();
    KUReporter::setURLOpener(nullptr);
    EXPECT_FALSE(controller.window()->isVisible());
    ASSERT_TRUE(opened.isValid());
    QProcess python;
    // The encoded form is passed, so Python undoes the escapes, and json.dumps() writes plain
    // ASCII, which keeps the console's encoding out of the result.
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, json, urllib.parse as p\n"
                        "u = p.urlsplit(sys.argv[1]); q = p.parse_qs(u.query, keep_blank_values=True)\n"
                        "print(json.dumps({'to': p.unquote(u.path), 'subject': q['subject'][0], 'body': q['body'][0]}))"),
         QString::fromLatin1(opened.toEncoded())});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QJsonObject parsed = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(parsed.value(QStringLiteral("subject")).toString(),
              KPBundle::mainBundle().name() + QStringLiteral(" Bug Report"));
    EXPECT_EQ(parsed.value(QStringLiteral("body")).toString(), reporter.bugReport());
    EXPECT_TRUE(reporter.bugReport().startsWith(
        QStringLiteral("---------------------------------------------------------------------------\n"
                       "This Email was generated by the Xandorack Bug Reporter.\n")));
    EXPECT_TRUE(reporter.bugReport().contains(QStringLiteral("Reporter:\tDana & Lee, dit@example.com\n\n")));
}

// A new controller for each status, both over the same server, so the second pass starts without
// the first one's failed state.
TEST(KUBugReporterWindow, SendsAndFailsOnAnErrorStatus)
{
    KPTestClock clock;
    ReportServer server;
    KPUserDefaults::standardUserDefaults().setString(server.address(), QStringLiteral("bugReportEndpoint"));
    for (const int status : {500, 200}) {
        server.status = status;
        KUBugReporterWindowController controller;
        KUBugReporter& reporter = controller.reporter();
        controller.showReportWindow();
        controller.sendReport();
        // Checked without waiting: the controls have to change within sendReport() itself.
        EXPECT_FALSE(controller.mSendButton->isEnabled());
        EXPECT_FALSE(controller.mOpenInMailClientButton->isEnabled());
        EXPECT_EQ(controller.mSendProgressTextField->text(), QStringLiteral("Sending data..."));
        ASSERT_TRUE(waitFor([&] { return reporter.state() != KUBugReporter::State::Sending; }));
        if (status == 500) {
            EXPECT_EQ(reporter.state(), KUBugReporter::State::Failed);
            EXPECT_EQ(controller.mSendProgressTextField->text(),
                      QStringLiteral("Sending failed, please check your\ninternet connection and try again!"));
            EXPECT_EQ(controller.mSendButton->text(), QStringLiteral("Try again"));
            EXPECT_TRUE(controller.mOpenInMailClientButton->isEnabled());
        } else {
            EXPECT_EQ(reporter.state(), KUBugReporter::State::Sent);
            EXPECT_EQ(controller.mSendProgressTextField->text(),
                      QStringLiteral("Report sent,\nThank you for your feedback!"));
            clock.advance(1.76);
            EXPECT_FALSE(controller.window()->isVisible());
        }
    }
    // One request for each pass: the failed one was not repeated on its own.
    EXPECT_EQ(server.requests.size(), 2);
}
