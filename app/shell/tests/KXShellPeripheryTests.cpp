// The crash reporter's library attachment, the about panel's texts, the update helper and banner
// against loopback servers, the image view, the debug menu's commands and the test hook on a
// session bus of its own.

#include "app/shell/KXAboutPanelController.h"
#include "app/shell/KXCrashReporter.h"
#include "app/shell/KXDebugMenuController.h"
#include "app/shell/KXImageView.h"
#include "app/shell/KXMainMenu.h"
#include "app/shell/KXTestHelper.h"
#include "app/shell/KXUpdateBannerController.h"
#include "app/shell/KXUpdriftHelper.h"
#include "datastore/KDBackupManager.h"
#include "jobs/engine/dispatch/KXHeraldTestMode.h"
#include "logging/KLUsageLogger.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/desktop/KPDesktopSignals.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPWorkspace.h"
#include "utilities/files/KUPathUtility.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// Runs the event loop in slices of about 5 ms until the condition holds or the time is up. The
// loopback servers live in this same thread, so a blocking wait would keep them from answering.
// The condition is asked once more at the end, so one that came true in the last slice still
// counts.
bool kxPeripherySpin(const std::function<bool()>& done, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QEventLoop loop;
        // The timer ends the loop even if no other event arrives, so the condition is asked again
        // regularly.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// A loopback HTTP server: every complete request is kept and answered with the status and page.
class KXPeripheryServer
{
public:
    KXPeripheryServer()
    {
        // Without a port the system picks a free one, which address() then reads, so no fixed port
        // can be taken already.
        mServer.listen(QHostAddress::LocalHost);
        QObject::connect(&mServer, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = mServer.nextPendingConnection();
            // A request may arrive in several pieces. The buffer is shared with the handler and so
            // lives as long as the connection needs it.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                // Until the blank line has arrived the headers are incomplete; the next readyRead
                // tries again with the longer buffer.
                const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                // The lower-case copy has the same length, so the position also fits the original.
                // 15 is the length of "content-length:", and a request without that header, such
                // as a GET, counts as having no body.
                const qsizetype at = buffer->toLower().indexOf("content-length:");
                const qint64 length =
                    at < 0 ? 0 : buffer->mid(at + 15, buffer->indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                // The 4 is the blank line's own length: with headers ending at 100 and a body of
                // 50, the request is complete at 154 bytes.
                if (buffer->size() - headerEnd - 4 < length)
                    return;
                // Stored before the answer goes out, so whoever has seen the response also finds
                // the request in the list.
                requests << *buffer;
                socket->write(QStringLiteral("HTTP/1.1 %1 X\r\nContent-Type: text/html\r\nContent-Length: %2\r\n"
                                             "Connection: close\r\n\r\n")
                                  .arg(status)
                                  .arg(page.size())
                                  .toLatin1() +
                              page);
                // The socket closes only after the bytes still waiting have been written, so the
                // page is not cut short.
                socket->disconnectFromHost();
            });
        });
    }
    // The path must begin with a slash, because it follows the port number directly.
    QString address(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(mServer.serverPort()).arg(path);
    }

    // Status and page are read when an answer is written, so a test may change them between
    // requests but must do so before sending the next one.
    int status = 200;
    QByteArray page = "ok";
    QList<QByteArray> requests;

private:
    // Declared last and so destroyed first: the sockets, which are its children, are gone before
    // the fields that their handlers use.
    QTcpServer mServer;
};

// Empty when there is no python3 on the path; the fixture's SetUp() skips on that.
QString kxPython()
{
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// With -c the arguments start at sys.argv[1]. Error output is appended to the result, so a Python
// traceback turns up in the text that the tests compare. The wait blocks without running this
// thread's event loop, so a script must not depend on the loopback server.
QByteArray kxRunPython(const QString& script, const QStringList& arguments)
{
    QProcess python;
    python.start(kxPython(), QStringList{QStringLiteral("-c"), script} + arguments);
    python.waitForFinished(60000);
    return python.readAllStandardOutput() + python.readAllStandardError();
}

// A library database with two rows, made by Python's sqlite3.
const QString kKXMakeLibraryScript =
    QStringLiteral("import sqlite3, sys\n"
                   "c = sqlite3.connect(sys.argv[1])\n"
                   "c.execute('create table ZVERSION (Z_PK integer primary key, ZNAME text)')\n"
                   "c.executemany('insert into ZVERSION (ZNAME) values (?)', [('A001',), ('A002',)])\n"
                   "c.commit()\n");

// The posted form read by email.parser: one line per part, "name<TAB>filename", and for the
// library part the rows that the zip, opened with the password, holds.
const QString kKXReadReportScript = QStringLiteral(
    "import email.parser, email.policy, io, sqlite3, sys, tempfile, zipfile, os\n"
    "raw = open(sys.argv[1], 'rb').read()\n"
    "body = raw[raw.index(b'\\r\\n\\r\\n') + 4:]\n"
    "head = raw[:raw.index(b'\\r\\n\\r\\n')].decode('latin-1')\n"
    "ctype = [l.split(':', 1)[1].strip() for l in head.split('\\r\\n') if l.lower().startswith('content-type:')][0]\n"
    "msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(b'Content-Type: ' + ctype.encode() + "
    "b'\\r\\n\\r\\n' + body)\n"
    "for part in msg.iter_parts():\n"
    "    name = part.get_param('name', header='content-disposition')\n"
    "    filename = part.get_filename() or ''\n"
    "    line = name + '\\t' + filename\n"
    "    if name == 'LIBRARY_ATTACHMENT':\n"
    "        z = zipfile.ZipFile(io.BytesIO(part.get_payload(decode=True)))\n"
    "        d = tempfile.mkdtemp()\n"
    "        member = z.namelist()[0]\n"
    "        z.extract(member, d, pwd=sys.argv[2].encode())\n"
    "        rows = sqlite3.connect(os.path.join(d, member)).execute('select ZNAME from ZVERSION order by "
    "Z_PK').fetchall()\n"
    "        line += '\\t' + ','.join(r[0] for r in rows)\n"
    "    print(line)\n");

// A crash reporter over a library of its own, posting to a loopback server.
class KXCrashReporterLibrary : public ::testing::Test
{
protected:
    // gtest runs TearDown() even after a skip here, so TearDown() must cope with a setup that
    // stopped at its first step.
    void SetUp() override
    {
        if (kxPython().isEmpty())
            GTEST_SKIP() << "python3 is not installed";
        KUPathUtility::setLibraryNameProvider([] { return QStringLiteral("Xandorack3"); });
        // Zips left by an earlier case would be counted by supportZips(), so the folder starts out
        // absent.
        QDir(KUPathUtility::applicationSupportFolder()).removeRecursively();
        QDir().mkpath(folder.path() + QStringLiteral("/Backup"));
        database = folder.path() + QStringLiteral("/Xandorack3.kxdb");
        // The database file has to exist before a report is sent, since its rows are what the
        // attached zip is checked for.
        kxRunPython(kKXMakeLibraryScript, {database});
        backups = std::make_unique<KDBackupManager>(database, folder.path() + QStringLiteral("/Backup"));
        // The provider hands out a plain pointer while the fixture keeps ownership, so it must be
        // taken away before the fixture goes.
        KXCrashReporter::setBackupManagerProvider([this] { return backups.get(); });
        defaults().setString(server.address(QStringLiteral("/crashreports/send.php")),
                             QStringLiteral("crashReportEndpoint"));
        auto presenter = std::make_unique<KPScriptedPresenter>();
        // The pointer is taken before the move, because install() receives the ownership.
        script = presenter.get();
        // The handler does nothing, so the tests judge the recorded calls themselves.
        script->setFailureHandler([](const QString&) {});
        KPPresenter::install(std::move(presenter));
    }
    // Presenter, providers and settings are shared by the whole process and would reach the next
    // test. The backup provider also captures this fixture and would be left pointing at a
    // destroyed object.
    void TearDown() override
    {
        KPPresenter::install(nullptr);
        KXCrashReporter::setBackupManagerProvider(nullptr);
        for (const QString& key : {KXIncludeLibraryInCrashReportKey, QStringLiteral("backupEncryptionPassword"),
                                   QStringLiteral("crashReportEndpoint")})
            defaults().removeObjectForKey(key);
        KUPathUtility::setLibraryNameProvider(nullptr);
    }
    static KPUserDefaults& defaults() { return KPUserDefaults::standardUserDefaults(); }
    // Sends one report and answers the parts of the form the server received.
    QStringList sendReport()
    {
        KXCrashReporterWindowController controller;
        controller.showReportWindow();
        // The server keeps the requests of earlier calls, so the new one is recognised by the
        // count growing by exactly one. Otherwise the result is empty, which the callers assert
        // against.
        const qsizetype before = server.requests.size();
        controller.sendReport();
        // Any state other than Sending ends the wait, success or not. EXPECT is used because
        // gtest's ASSERT macros cannot leave a function that returns a value.
        EXPECT_TRUE(kxPeripherySpin([&] { return controller.reporter().state() != KUCrashReporter::State::Sending; }));
        if (server.requests.size() != before + 1)
            return {};
        // The request holds binary zip data that cannot travel as a command line argument, so
        // Python gets a file's path instead.
        const QString path = folder.path() + QStringLiteral("/request");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(server.requests.last());
        // Closing flushes the buffered bytes; Python would otherwise read a shortened request.
        file.close();
        return QString::fromUtf8(kxRunPython(kKXReadReportScript,
                                             {path, defaults().stringForKey(QStringLiteral("backupEncryptionPassword"))}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The pattern also covers names with a number added before the extension. A support folder
    // that is missing, or is a plain file, gives an empty list.
    QStringList supportZips() const
    {
        return QDir(KUPathUtility::applicationSupportFolder())
            .entryList({QStringLiteral("crashReport*.kxdb.zip")}, QDir::Files, QDir::Name);
    }
    // Each line starts with the name of its form part, so comparing the beginning is enough to
    // find the library.
    static QStringList libraryParts(const QStringList& parts)
    {
        QStringList found;
        for (const QString& part : parts)
            if (part.startsWith(KXLibraryAttachmentField))
                found << part;
        return found;
    }

    // Declared before the backup manager, so the files are removed only after the manager has been
    // destroyed.
    QTemporaryDir folder;
    QString database;
    std::unique_ptr<KDBackupManager> backups;
    KXPeripheryServer server;
    // Owned by the installed presenter; not valid after TearDown() has installed nullptr.
    KPScriptedPresenter* script = nullptr;
};
} // namespace

TEST_F(KXCrashReporterLibrary, WithTheSettingOffNoLibraryTravels)
{
    // With a password in place, only the setting can be what keeps the library out.
    defaults().setString(QStringLiteral("secret"), QStringLiteral("backupEncryptionPassword"));
    const QStringList parts = sendReport();
    ASSERT_FALSE(parts.isEmpty());
    // Finding the description proves that the form was parsed, so the missing library part is not
    // merely the result of a failed read.
    EXPECT_TRUE(parts.join(QLatin1Char('\n')).contains(QStringLiteral("DESCRIPTION")));
    EXPECT_TRUE(libraryParts(parts).isEmpty());
    // The zip is not even made, rather than made and left unsent.
    EXPECT_TRUE(supportZips().isEmpty());
}

TEST_F(KXCrashReporterLibrary, WithTheSettingOnEachReportCarriesItsOwnEncryptedZip)
{
    defaults().setString(QStringLiteral("secret"), QStringLiteral("backupEncryptionPassword"));
    defaults().setBool(true, KXIncludeLibraryInCrashReportKey);
    QStringList names;
    // Two reports in a row can fall within the same second. The optional number in the pattern
    // below allows for that, and the names must differ all the same.
    for (int report = 0; report < 2; ++report) {
        const QStringList library = libraryParts(sendReport());
        // The size is asserted because the next line reads element 0.
        ASSERT_EQ(library.size(), 1);
        const QStringList fields = library[0].split(QLatin1Char('\t'));
        // Name, file name and rows: the third field is printed only once Python has opened the zip
        // with the password and queried the database in it.
        ASSERT_EQ(fields.size(), 3) << library[0].toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^crashReport\\d{4}-\\d{2}-\\d{2}_\\d{6}(-\\d+)?\\.kxdb\\.zip$"))
                        .match(fields[1])
                        .hasMatch())
            << fields[1].toStdString();
        // The two rows that the fixture wrote, in the order of their primary key.
        EXPECT_EQ(fields[2], QStringLiteral("A001,A002"));
        names << fields[1];
    }
    EXPECT_NE(names[0], names[1]);
    // Earlier zips stay beside the later ones.
    EXPECT_EQ(supportZips().size(), 2);
    // A successful attachment brings up no panel or alert.
    EXPECT_TRUE(script->calls().isEmpty());
}

TEST_F(KXCrashReporterLibrary, AFailedBackupSendsNoPartAndShowsItsError)
{
    defaults().setBool(true, KXIncludeLibraryInCrashReportKey);
    struct Case
    {
        const char* what;
        QString password;
        bool unwritableFolder;
    };
    // The first case lacks the password for the encryption, the second has one but nowhere to
    // write the zip.
    for (const Case& c : {Case{"no password", QString(), false}, Case{"unwritable folder", QStringLiteral("secret"), true}}) {
        SCOPED_TRACE(c.what);
        defaults().setString(c.password, QStringLiteral("backupEncryptionPassword"));
        const QString support = KUPathUtility::applicationSupportFolder();
        // Each case starts without the folder, so the second can put a file in its place.
        QDir(support).removeRecursively();
        if (c.unwritableFolder) {
            // A plain file where the support folder should be: nothing can be written below it.
            QDir().mkpath(QFileInfo(support).absolutePath());
            QFile file(support);
            // Opening for writing creates the empty file, which closes at the end of the block.
            file.open(QIODevice::WriteOnly);
        }
        // The recorded calls add up over both cases, so the wait below looks for a new one instead
        // of any.
        const qsizetype alertsBefore = script->calls().size();
        const QStringList parts = sendReport();
        // The report itself still goes out; only the attachment is dropped.
        ASSERT_FALSE(parts.isEmpty());
        EXPECT_TRUE(libraryParts(parts).isEmpty());
        // The alert may appear later than the end of sending, so it gets a wait of its own.
        ASSERT_TRUE(kxPeripherySpin([&] { return script->calls().size() > alertsBefore; }, 5000));
        EXPECT_EQ(script->calls().last().text, QStringLiteral("The library could not be attached to the report"));
        EXPECT_FALSE(script->calls().last().alert.informativeText.isEmpty());
        // QDir::removeRecursively() does nothing to a plain file, so without this line the
        // obstacle would stay in the way of the next test's support folder.
        QFile::remove(support);
    }
}

TEST(KXCrashReporter, TheToolsLogsAreListedBesideTheApplications)
{
    KXCrashReporter reporter;
    // The application's own name is taken from KUCrashReporter instead of being written out,
    // because it depends on the running program. The two tools follow it in this order.
    EXPECT_EQ(reporter.applicationNames(), (QStringList{KUCrashReporter().applicationNames().constFirst(),
                                                        QStringLiteral("kvncopy"), QStringLiteral("kvnarchive")}));
    const QString folder = KPFolders::diagnosticReportsDirectory();
    // On a fresh machine the reports folder may not exist yet, and the files below could not be
    // created.
    KPFolders::createDirectory(folder);
    QStringList written;
    for (const QString& tool : {QStringLiteral("kvncopy"), QStringLiteral("kvnarchive")}) {
        const QString path = folder + QLatin1Char('/') + tool +
                             QDateTime::currentDateTime().toString(QStringLiteral("_yyyy-MM-dd-HHmmss")) +
                             QStringLiteral("_host.crash");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("Process: tool\nThread 0 Crashed\n");
        written << path;
    }
    // The logs are all in place before the readers are loaded.
    reporter.loadCrashReportReaders();
    const QStringList listed = reporter.allCrashReportFilePaths();
    for (const QString& path : written) {
        // The folder is the real one and may hold other logs, so the test asks for its own files
        // instead of comparing the whole list, and removes them afterwards.
        EXPECT_TRUE(listed.contains(path)) << path.toStdString();
        QFile::remove(path);
    }
}

TEST(KXCrashReporterWindow, TheLibraryOfferStandsBeforeTheDescriptionWhileAPasswordIsSet)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("secret"), QStringLiteral("backupEncryptionPassword"));
    {
        // The block ends this controller before the password changes and a second one is built.
        KXCrashReporterWindowController controller;
        ASSERT_NE(controller.window(), nullptr);
        ASSERT_NE(controller.includeLibraryView(), nullptr);
        const QList<QWidget*> views = controller.visibleSubviews();
        const qsizetype description = views.indexOf(controller.userDescriptionView.data());
        // Greater than 0 rules out both a missing view (-1) and a first place, which would leave
        // no neighbour at description - 1.
        ASSERT_GT(description, 0);
        EXPECT_EQ(views[description - 1], controller.includeLibraryView());
        // A base window without the description view gets no library view.
        controller.userDescriptionView = nullptr;
        EXPECT_FALSE(controller.visibleSubviews().contains(controller.includeLibraryView()));
    }
    // An empty password withdraws the offer just as a missing one would be expected to: the view
    // exists but is not among the visible ones.
    defaults.setString(QString(), QStringLiteral("backupEncryptionPassword"));
    {
        KXCrashReporterWindowController controller;
        ASSERT_NE(controller.window(), nullptr);
        EXPECT_FALSE(controller.visibleSubviews().contains(controller.includeLibraryView()));
        // Showing the window must not bring the view back, so its real visibility is checked as
        // well.
        controller.showReportWindow();
        EXPECT_FALSE(controller.includeLibraryView()->isVisible());
    }
    defaults.removeObjectForKey(QStringLiteral("backupEncryptionPassword"));
}

TEST(KXAboutPanel, VersionAndYearFromTheBundleAndTheCalendar)
{
    // The text functions take their input as arguments and can be checked with fixed values; the
    // shared panel further down then uses the real bundle and today's date.
    EXPECT_EQ(KXAboutPanelController::versionLine({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.3")},
                                                   {QStringLiteral("CFBundleVersion"), QStringLiteral("1234")}}),
              QStringLiteral("version 2.3 (1234)"));
    EXPECT_EQ(KXAboutPanelController::copyrightWithYear(QStringLiteral("Copyright Korvane"), 2031),
              QStringLiteral("Copyright Korvane"));
    // Every occurrence of the placeholder is replaced, while the text without one above comes back
    // unchanged.
    EXPECT_EQ(KXAboutPanelController::copyrightWithYear(QStringLiteral("<CURRENTYEAR> and <CURRENTYEAR>"), 2031),
              QStringLiteral("2031 and 2031"));
    KXAboutPanelController* panel = KXAboutPanelController::sharedController();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(KXAboutPanelController::sharedController(), panel);
    EXPECT_TRUE(panel->version->text().startsWith(QStringLiteral("version ")));
    EXPECT_TRUE(panel->copyright->text().contains(QString::number(QDate::currentDate().year())));
    EXPECT_FALSE(panel->copyright->text().contains(QStringLiteral("<CURRENTYEAR>")));
    // The documents come from the program's resources; where there are none, nothing opens.
    QList<QUrl> opened;
    // Takes the place of the desktop's opener and reports success. It refers to the local list, so
    // it has to be taken out again before the test ends.
    KPWorkspace::setOpenURLHandler([&](const QUrl& url) {
        opened << url;
        return true;
    });
    QTemporaryDir resources;
    const QString folder = resources.path() + QLatin1Char('/') + KPBundle::mainBundle().name();
    QDir().mkpath(folder);
    // The temporary QFile creates an empty licence file. No acknowledgements file is made, which
    // is why the two calls below must open just one document.
    QFile(folder + QStringLiteral("/Xandorack-License.pdf")).open(QIODevice::WriteOnly);
    // The environment belongs to the whole process, so the old value is kept and put back after
    // the two calls.
    const QByteArray previous = qgetenv("KORVANE_RESOURCE_PATH");
    qputenv("KORVANE_RESOURCE_PATH", resources.path().toLocal8Bit());
    panel->openLicenseAgreement();
    panel->openAcknowledgements();
    qputenv("KORVANE_RESOURCE_PATH", previous);
    KPWorkspace::setOpenURLHandler(nullptr);
    ASSERT_EQ(opened.size(), 1);
    // The address shows that the lookup goes through the resource path and then a folder named
    // after the bundle.
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(folder + QStringLiteral("/Xandorack-License.pdf")));
}

namespace {
// Reads the stored counters instead of asking the logger. A missing entry also gives 0, so a
// result of 0 covers both "reset" and "never counted".
qint64 kxUptimeCount()
{
    const QVariantMap counters =
        KPUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("AnonymousUsageInfo")).toMap();
    return counters.value(KLUsageLogger::fullUsageKey(KPBundle::mainBundle().bundleIdentifier(), KXUptimeUsageKey)).toLongLong();
}
} // namespace

TEST(KXUpdriftHelper, CountsMinutesAndHandsTheCountersOverOnlyWhenAllowed)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Minutes counted by earlier tests would be added to the 60 expected below.
    KLUsageLogger::sharedUsageLogger().resetUsageInformation();
    // Created before the helper, so that the hour below passes at once instead of in real time.
    KPTestClock clock;
    {
        KXUpdriftHelper helper;
        // None of the three settings was stored here; they read as true once the helper has been
        // constructed.
        EXPECT_TRUE(defaults.boolForKey(KXSendUsageStatisticsKey));
        EXPECT_TRUE(defaults.boolForKey(KXUpdateSendsSystemProfileKey));
        EXPECT_TRUE(defaults.boolForKey(KXUpdateChecksAutomaticallyKey));
        helper.awakeFromNib();
        // 3600 seconds at one count a minute make the 60 checked next.
        clock.advance(60.0 * 60);
        EXPECT_EQ(kxUptimeCount(), 60);

        // Without the profile: nothing, and the counters stay.
        EXPECT_TRUE(helper.feedParametersForUpdater(false).isEmpty());
        EXPECT_EQ(kxUptimeCount(), 60);
        // The user said no: nothing travels, the counters stay.
        defaults.setBool(false, KXSendUsageStatisticsKey);
        EXPECT_TRUE(helper.feedParametersForUpdater(true).isEmpty());
        EXPECT_EQ(kxUptimeCount(), 60);
        // Removing the stored "no" lets the default of true apply again, so the next call is
        // allowed to hand over the counters.
        defaults.removeObjectForKey(KXSendUsageStatisticsKey);

        const QVariantList rows = helper.feedParametersForUpdater(true);
        bool uptimeSent = false;
        bool identifierSent = false;
        // Each row is a map with a key and a value. Their order is not assumed, and |= keeps a
        // match once it has been found.
        for (const QVariant& row : rows) {
            const QVariantMap map = row.toMap();
            // The stored key is built with the bundle identifier, so only its ending is compared,
            // together with the 60 minutes.
            uptimeSent |= map.value(QStringLiteral("key")).toString().endsWith(KXUptimeUsageKey) &&
                          map.value(QStringLiteral("value")).toLongLong() == 60;
            identifierSent |= map.value(QStringLiteral("key")).toString() == QLatin1String("identifier");
        }
        EXPECT_TRUE(uptimeSent);
        EXPECT_TRUE(identifierSent);
        // Handing the counters over sets them back to zero, so the same minutes do not go out
        // twice.
        EXPECT_EQ(kxUptimeCount(), 0);
    }
    // The helper's end stops the count.
    clock.advance(120.0);
    // Two more minutes have passed, so a count that was still running would give 2.
    EXPECT_EQ(kxUptimeCount(), 0);
}

namespace {
// Points the feed setting at a loopback server that answers with a small news page. The feed lies
// two folders deep, which makes visible how the banner's address is derived from it. TearDown()
// undoes the settings and the opener that a test may have changed.
class KXUpdateBanner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults().setString(server.address(QStringLiteral("/downloads/xandorack/feed.xml")), KXUpdateFeedURLKey);
        server.page = "<html><body><h1>News</h1><a href=\"https://example.com/more\">More</a></body></html>";
    }
    void TearDown() override
    {
        defaults().removeObjectForKey(KXUpdateFeedURLKey);
        defaults().removeObjectForKey(KXDontShowNewsAgainKey);
        // A test's handler refers to a list in that test's body, which no longer exists at this
        // point.
        KPWorkspace::setOpenURLHandler(nullptr);
    }
    static KPUserDefaults& defaults() { return KPUserDefaults::standardUserDefaults(); }

    KXPeripheryServer server;
};
} // namespace

TEST_F(KXUpdateBanner, TheAddressComesFromTheFeedWithTheVersionEncoded)
{
    // The file name and its folder are dropped, so /a/b/feed.xml leads to /a/. The ampersand
    // becomes %26, otherwise "x" would start a second query parameter. FullyEncoded is needed to
    // see this, since the usual text form shows the space decoded.
    EXPECT_EQ(KXUpdateBannerController::requestURLForFeed(QUrl(QStringLiteral("https://h/a/b/feed.xml")),
                                                          QStringLiteral("1.0 beta&x"))
                  .toString(QUrl::FullyEncoded),
              QStringLiteral("https://h/a/updatebanner.php?version=1.0%20beta%26x"));
    // A feed at the root has no folder to drop, so the banner's page lies at the root too.
    EXPECT_EQ(KXUpdateBannerController::requestURLForFeed(QUrl(QStringLiteral("https://h/feed.xml")), QStringLiteral("3.2"))
                  .toString(QUrl::FullyEncoded),
              QStringLiteral("https://h/updatebanner.php?version=3.2"));
    // A relative address has no server to ask, so the result is an invalid URL.
    EXPECT_FALSE(
        KXUpdateBannerController::requestURLForFeed(QUrl(QStringLiteral("feed.xml")), QStringLiteral("3.2")).isValid());
}

TEST_F(KXUpdateBanner, OptedOutOrWithoutAFeedNothingIsAsked)
{
    // The feed is still set here, so the opt-out alone must stop the banner; it is removed again
    // before the missing feed is tried.
    defaults().setBool(true, KXDontShowNewsAgainKey);
    EXPECT_EQ(KXUpdateBannerController::showNews(QStringLiteral("debug")), nullptr);
    defaults().removeObjectForKey(KXDontShowNewsAgainKey);
    defaults().setString(QString(), KXUpdateFeedURLKey);
    EXPECT_EQ(KXUpdateBannerController::showNews(QStringLiteral("debug")), nullptr);
    // The condition never holds, so this simply lets 200 ms pass in which a stray request could
    // reach the server.
    kxPeripherySpin([] { return false; }, 200);
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(KXUpdateBanner, ShownOnlyWhenTheServerAnswersBelow400)
{
    for (const int status : {404, 200}) {
        SCOPED_TRACE(status);
        // Set before the banner asks, because the server reads the status when it answers.
        server.status = status;
        const auto banner = KXUpdateBannerController::showNews(QStringLiteral("1.0 beta"));
        ASSERT_NE(banner, nullptr);
        // Waits for the response and not for the window, which never appears in the 404 round.
        ASSERT_TRUE(kxPeripherySpin([&] { return banner->didReceiveResponse(); }));
        EXPECT_EQ(banner->statusCode(), status);
        EXPECT_EQ(banner->window()->isVisible(), status == 200);
        ASSERT_FALSE(server.requests.isEmpty());
        // The feed in /downloads/xandorack/ leads to a page in /downloads/, and the space in the
        // version arrives as %20.
        EXPECT_TRUE(server.requests.last().startsWith("GET /downloads/updatebanner.php?version=1.0%20beta HTTP/1.1"));
        // Closed before the next round, so each banner is judged on its own.
        banner->close();
    }
}

TEST_F(KXUpdateBanner, ALinkOpensOutsideAndTheBannerKeepsItsPage)
{
    QList<QUrl> opened;
    KPWorkspace::setOpenURLHandler([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const auto banner = KXUpdateBannerController::showNews(QStringLiteral("3.2"));
    ASSERT_NE(banner, nullptr);
    // A visible window means that the answer has arrived, so the page's text can be read and kept
    // for the comparison below.
    ASSERT_TRUE(kxPeripherySpin([&] { return banner->window()->isVisible(); }));
    const QString page = banner->webView->toPlainText();
    EXPECT_TRUE(page.contains(QStringLiteral("News")));
    // The signal that a click would cause is sent directly, which spares finding the link's
    // position on the screen.
    emit banner->webView->anchorClicked(QUrl(QStringLiteral("https://example.com/more")));
    // The banner's own address is not handed to the desktop: the list below still holds only the
    // clicked link.
    banner->navigate(banner->requestURL());
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/more"))});
    EXPECT_EQ(banner->webView->toPlainText(), page);
    EXPECT_EQ(server.requests.size(), 1);
    banner->close();
}

namespace {
// Two PNG images and a text file in a folder of the case's own.
struct KXImageFiles
{
    KXImageFiles()
    {
        for (const QString& name : {QStringLiteral("a.png"), QStringLiteral("b.png")}) {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            image.save(folder.filePath(name));
        }
        // The content cannot be decoded as a picture, which gives the view a path that exists but
        // yields no image. The file is closed, and so written out, when the constructor ends.
        QFile text(folder.filePath(QStringLiteral("notes.txt")));
        text.open(QIODevice::WriteOnly);
        text.write("not an image");
    }
    QString path(const QString& name) const { return folder.filePath(name); }
    QTemporaryDir folder;
};

// The enter event comes first, as in a real drag, where the target decides whether it accepts the
// data. sendEvent() returns only after the view has handled the event, so the caller can check the
// result at once. The data stays the caller's to delete.
void kxDrop(QWidget* view, QMimeData* data)
{
    QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    QDropEvent drop(QPointF(4, 4), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drop);
}

// The key goes straight to the view, so neither keyboard focus nor a visible window is needed.
void kxPress(QWidget* view, int key, const QString& text)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(view, &event);
}
} // namespace

TEST(KXImageView, DropsPathsAndTheDeleteKeys)
{
    KXImageFiles files;
    KXImageView view;
    view.resize(64, 64);
    QList<QVariant> announced;
    // The observation is declared after the view and the list, so it is destroyed before both.
    const KPKeyValueObservation observation =
        kpObserve(&view, QStringLiteral("imageFileURL"), KPKeyValueObservingOptionNew,
                  [&](const QString&, KPObject*, const KPKeyValueChange& change) { announced << change.newValue; });

    // Two dropped files: the first one's image and location.
    auto* two = new QMimeData;
    two->setUrls({QUrl::fromLocalFile(files.path(QStringLiteral("a.png"))),
                  QUrl::fromLocalFile(files.path(QStringLiteral("b.png")))});
    kxDrop(&view, two);
    EXPECT_TRUE(view.hasImage());
    EXPECT_EQ(view.fileURL(), QUrl::fromLocalFile(files.path(QStringLiteral("a.png"))));
    // The URL and the path are two forms of one location and must change together.
    EXPECT_EQ(view.imageFilePath(), files.path(QStringLiteral("a.png")));
    delete two;

    // An image without a file changes the image, not the location.
    auto* picture = new QMimeData;
    QImage blue(4, 4, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // Only picture data and no URLs, so there is no new location to take over.
    picture->setImageData(blue);
    kxDrop(&view, picture);
    EXPECT_EQ(view.image().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(view.fileURL(), QUrl::fromLocalFile(files.path(QStringLiteral("a.png"))));
    delete picture;

    // Another key leaves both alone.
    kxPress(&view, Qt::Key_A, QStringLiteral("a"));
    EXPECT_TRUE(view.hasImage());
    EXPECT_TRUE(view.fileURL().isValid());

    // Backspace and Delete both clear, and observers hear of it even on an empty view.
    for (const int key : {int(Qt::Key_Backspace), int(Qt::Key_Delete)}) {
        // The second round acts on a view that the first has already emptied, and must still
        // announce exactly one change.
        const qsizetype before = announced.size();
        // Real key events carry the control character as their text, so it is supplied here for
        // both keys.
        kxPress(&view, key, key == Qt::Key_Delete ? QStringLiteral("\x7f") : QStringLiteral("\b"));
        EXPECT_FALSE(view.hasImage());
        EXPECT_TRUE(view.fileURL().isEmpty());
        ASSERT_EQ(announced.size(), before + 1);
        EXPECT_FALSE(announced.last().toUrl().isValid());
    }

    // A file that is no image: no image, the location kept.
    view.setImageFilePath(files.path(QStringLiteral("notes.txt")));
    EXPECT_FALSE(view.hasImage());
    // Read through its key, the path names the text file although no picture could be loaded from
    // it.
    EXPECT_EQ(view.valueForKey(QStringLiteral("imageFilePath")).toString(), files.path(QStringLiteral("notes.txt")));
    // Setting the URL through its key does the same work as a drop: the picture is loaded and the
    // observers are told.
    view.setValueForKey(QUrl::fromLocalFile(files.path(QStringLiteral("b.png"))), QStringLiteral("imageFileURL"));
    EXPECT_TRUE(view.hasImage());
    EXPECT_EQ(announced.last().toUrl(), QUrl::fromLocalFile(files.path(QStringLiteral("b.png"))));
}

namespace {
// Only the titles on the bar itself, in their order, without the entries inside the menus.
QStringList kxMenuTitles(const QMenuBar* bar)
{
    QStringList titles;
    for (const QAction* action : bar->actions())
        titles << action->text();
    return titles;
}
} // namespace

TEST(KXDebugMenu, InstalledOnlyWhenTheBuildAsksForIt)
{
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show);
        // Overrides the build's own choice for the whole process, until std::nullopt is passed
        // after the loop.
        KXDebugMenuController::setShowDebugMenuForTesting(show);
        QWidget window;
        new QVBoxLayout(&window);
        kxInstallMainMenu(&window);
        const QMenuBar* bar = window.findChild<QMenuBar*>(QStringLiteral("mainMenu"));
        // The bar is found by its object name and asserted, because kxMenuTitles() would
        // dereference a null pointer.
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(kxMenuTitles(bar).contains(QStringLiteral("Debug")), show);
    }
    KXDebugMenuController::setShowDebugMenuForTesting(std::nullopt);

    KXDebugMenuController controller;
    // The caller owns the menu, so the smart pointer deletes it together with its actions.
    std::unique_ptr<QMenu> menu(controller.debugMenu());
    QStringList titles;
    for (const QAction* action : menu->actions())
        titles << action->text();
    // Comparing the whole list also fixes the order, on which the check by position below relies.
    EXPECT_EQ(titles, (QStringList{"Generate Dummy Thumbnails", "Crash", "Log Timing", "Save Timing log as CSV…",
                                   "Recreate Collection View Stacks", "Tangent Wave Simulator…", "Export Current Timeline…",
                                   "Export Current Filter Chain…", "Generate RenderJob for Selected Clips…",
                                   "Create dummy files for selected versions…", "Transcode selected versions…",
                                   "Request Random Frames in Current Version", "Delete all Jobs",
                                   "Toggel Transparent Window", "Show update window"}));
    // The transcode wizard's class is registered: its item is usable.
    EXPECT_TRUE(menu->actions()[10]->isEnabled());
}

TEST(KXDebugMenu, TogglingTwiceReturnsToFullOpacity)
{
    QWidget window;
    KXDebugMenuController controller;
    controller.setMainWindow(&window);
    controller.toggleTransparentWindow();
    // Half of 255 is no whole step, so the stored value is slightly off 0.5. Full opacity is a
    // whole step, which is why it can be compared exactly below.
    EXPECT_NEAR(window.windowOpacity(), 0.5, 0.01); // stored in steps of 1/255
    EXPECT_TRUE(controller.isTransparent());
    controller.toggleTransparentWindow();
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
    EXPECT_FALSE(controller.isTransparent());
}

TEST(KXDebugMenu, DummyFilesAreWrittenInBlocksBelowTheChosenFolderOnly)
{
    // 76 blocks of 131072 make 9961472 bytes, and the remaining 38528 of the 10000000 go out in a
    // last, shorter write.
    QList<qint64> expected(76, 131072);
    expected << 38528;
    EXPECT_EQ(KXDebugMenuController::randomFileWriteSizes(10000000, 131072), expected);
    // A size below one block gives a single short write, and a size of 0 gives no write at all.
    EXPECT_EQ(KXDebugMenuController::randomFileWriteSizes(200, 131072), QList<qint64>{200});
    EXPECT_TRUE(KXDebugMenuController::randomFileWriteSizes(0, 131072).isEmpty());

    QTemporaryDir root;
    const QString chosen = root.filePath(QStringLiteral("chosen"));
    QDir().mkpath(chosen);
    QStringList sequence;
    for (int frame = 1; frame <= 5; ++frame)
        sequence << QStringLiteral("A001/clip.%1.dpx").arg(frame, 4, 10, QLatin1Char('0'));
    // The three kinds of resource: a sequence with five frames, a single file without a frame
    // list, and a sequence whose list is empty. A missing list means that the path itself is the
    // file, whereas an empty one means that there is nothing to write.
    const QList<KXDebugMenuController::DummyResource> resources = {
        {QStringLiteral("A001/clip.####.dpx"), 1000, sequence},
        {QStringLiteral("B001/clip.mov"), 10000000, std::nullopt},
        {QStringLiteral("C001/empty.####.dpx"), 1000, QStringList()},
    };
    // Five frames, one single file and none for the empty sequence make 6.
    EXPECT_EQ(KXDebugMenuController::createDummyFiles(chosen, resources), 6);
    for (const QString& path : sequence)
        EXPECT_EQ(QFileInfo(chosen + QLatin1Char('/') + path).size(), 200);
    EXPECT_EQ(QFileInfo(chosen + QStringLiteral("/B001/clip.mov")).size(), 10000000);
    // The empty sequence does not even leave its folder behind.
    EXPECT_FALSE(QFileInfo::exists(chosen + QStringLiteral("/C001")));

    // A library path that leaves the chosen folder writes and removes nothing.
    const QString outside = root.filePath(QStringLiteral("x"));
    // Seen from the chosen folder this file is "../x". It exists beforehand, so overwriting or
    // deleting it would show.
    QFile keep(outside);
    keep.open(QIODevice::WriteOnly);
    keep.write("keep me");
    keep.close();
    EXPECT_EQ(KXDebugMenuController::createDummyFiles(chosen, {{QStringLiteral("../x"), 64, std::nullopt}}), 0);
    QFile kept(outside);
    kept.open(QIODevice::ReadOnly);
    EXPECT_EQ(kept.readAll(), "keep me");
}

TEST(KXDebugMenu, CancellingAPanelKeepsTheRememberedFolder)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // A folder remembered from before, which the panel must start in and which a cancelled panel
    // must not change.
    defaults.setString(QStringLiteral("/data/timings"), KXSaveTimingCSVPathKey);
    auto presenter = std::make_unique<KPScriptedPresenter>();
    KPScriptedPresenter* script = presenter.get();
    KPPresenter::install(std::move(presenter));
    KXDebugMenuController controller;
    // The answer is queued before the command runs, because the command asks for it while it is
    // running.
    script->answerSavePanel({KPModalResponseCancel, {}});
    controller.saveTimingAsCSV();
    EXPECT_EQ(defaults.stringForKey(KXSaveTimingCSVPathKey), QStringLiteral("/data/timings"));
    ASSERT_EQ(script->calls().size(), 1);
    EXPECT_EQ(script->calls()[0].saveOptions.title, QStringLiteral("Save Timing CSV File"));
    EXPECT_EQ(script->calls()[0].saveOptions.directory, QStringLiteral("/data/timings"));
    EXPECT_EQ(script->calls()[0].saveOptions.nameFieldStringValue, QStringLiteral("timing.csv"));
    script->answerSavePanel({KPModalResponseOK, {QStringLiteral("/data/other/timing.csv")}});
    controller.saveTimingAsCSV();
    // Only the folder of the chosen file is remembered, without "timing.csv".
    EXPECT_EQ(defaults.stringForKey(KXSaveTimingCSVPathKey), QStringLiteral("/data/other"));
    // The open panel of the dummy files, cancelled, writes nothing.
    script->answerOpenPanel({KPModalResponseCancel, {}});
    controller.createDummyFilesForSelectedClips();
    // The command needs a place to write below, so its panel offers folders and no files.
    EXPECT_FALSE(script->calls().last().openOptions.canChooseFiles);
    EXPECT_TRUE(script->calls().last().openOptions.canChooseDirectories);
    // This also ends the life of the presenter that script points to, so it comes after the last
    // use of the recorded calls.
    KPPresenter::install(nullptr);
    defaults.removeObjectForKey(KXSaveTimingCSVPathKey);
}

TEST(KXDebugMenu, ARenderJobIsStoredOrItsFailureShown)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    QTemporaryDir folder;
    auto presenter = std::make_unique<KPScriptedPresenter>();
    KPScriptedPresenter* script = presenter.get();
    script->setFailureHandler([](const QString&) {});
    KPPresenter::install(std::move(presenter));
    KXDebugMenuController controller;
    const QString path = folder.filePath(QStringLiteral("renderJob.kvnRenderJob"));
    script->answerSavePanel({KPModalResponseOK, {path}});
    controller.generateRenderBundleForSelectedClips();
    // At least one call, not exactly one, because a failed write adds an alert after the save
    // panel.
    ASSERT_GE(script->calls().size(), 1);
    const KPSavePanelOptions& options = script->calls()[0].saveOptions;
    EXPECT_EQ(options.title, QStringLiteral("Save RenderJob"));
    EXPECT_EQ(options.allowedFileTypes, QStringList{QStringLiteral("kvnRenderJob")});
    EXPECT_EQ(options.nameFieldStringValue, QStringLiteral("renderJob"));
    // The folder is remembered in either case; a bundle that could not be written says so.
    EXPECT_EQ(defaults.stringForKey(KXSaveStubPathKey), folder.path());
    // The job is a folder with RenderJob.plist inside. Both outcomes are accepted, but they must
    // agree: a stored job brings no further call, a missing one exactly one alert.
    if (QFileInfo(path + QStringLiteral("/RenderJob.plist")).exists()) {
        EXPECT_EQ(script->calls().size(), 1);
    } else {
        ASSERT_EQ(script->calls().size(), 2);
        EXPECT_EQ(script->calls()[1].text, QStringLiteral("failed to store render job!"));
        EXPECT_EQ(script->calls()[1].alert.buttons, QStringList{QStringLiteral("OK")});
    }
    KPPresenter::install(nullptr);
    defaults.removeObjectForKey(KXSaveStubPathKey);
}

namespace {
// Sends a request as the test driver would, from a bus connection of its own.
void kxSendTestRequest(const QVariantMap& request)
{
    // A named connection of its own, so the request reaches the helper over the bus like that of
    // another program.
    QDBusConnection driver = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("kxTestDriver"));
    // A signal has no reply, so the sender cannot tell when it was handled; kxSettled() and the
    // waits in the child make up for that.
    QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/com/korvane/TestEnvironment"),
                                                      KXTestEnvironmentInterface, KXTestEnvironmentChangeRequest);
    message << request;
    driver.send(message);
}

// Waits until a marker request sent now has been handled: what was sent before it has had its
// turn (the checks that something happened wait for it themselves).
bool kxSettled(KPUserDefaults& defaults)
{
    const QString identifier = KPBundle::mainBundle().bundleIdentifier();
    // One more than the stored number, so the mark of an earlier call cannot end the wait: if 4 is
    // stored, 5 is sent.
    const qint64 marker = defaults.integerForKey(QStringLiteral("kxTestMarker")) + 1;
    // D-Bus keeps the order of messages from one sender. Once this request has taken effect, those
    // sent earlier over the same connection have been delivered too.
    kxSendTestRequest({{QStringLiteral("KTTRequestTargetBundleIdentifier"), identifier},
                       {QStringLiteral("KTTestRequestType"), QStringLiteral("KTSetUserDefaultsRequest")},
                       {QStringLiteral("KTSetUserDefaultsKey"), QStringLiteral("kxTestMarker")},
                       {QStringLiteral("KTSetUserDefaultsValue"), marker}});
    return kxPeripherySpin([&] { return defaults.integerForKey(QStringLiteral("kxTestMarker")) == marker; }, 10000);
}
} // namespace

// On the session bus of dbus-run-session: the requests as a driver sends them.
KORVANE_TEST_CHILD(kxTestHookRequests)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Collects the log statements, which are the only visible trace of an unsupported request.
    auto appender = std::make_shared<KUUnitTestAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    KXTestHelper helper;
    // Every return value becomes the exit code of this process: 2 to 9 name the step that failed
    // and 0 means that all went well. The test that starts the child checks for 0.
    if (!helper.isListening())
        return 2;
    const QString identifier = KPBundle::mainBundle().bundleIdentifier();
    const QString key = QStringLiteral("kxHookedSetting");
    // The registered and the stored value differ, so removing the setting can be told from leaving
    // it alone.
    defaults.registerDefaults({{key, QStringLiteral("registered")}});
    defaults.setString(QStringLiteral("stored"), key);

    // Another program's request, or one without a target, changes nothing and logs nothing.
    for (const QVariantMap& request :
         {QVariantMap{{QStringLiteral("KTTRequestTargetBundleIdentifier"), QStringLiteral("com.example.other")},
                      {QStringLiteral("KTTestRequestType"), QStringLiteral("KTSetUserDefaultsRequest")},
                      {QStringLiteral("KTSetUserDefaultsKey"), key}},
          QVariantMap{{QStringLiteral("KTTestRequestType"), QStringLiteral("KTBogusRequest")}}})
        kxSendTestRequest(request);
    // The first request has no value, so acting on it would have removed "stored" and brought back
    // "registered".
    if (!kxSettled(defaults) || defaults.stringForKey(key) != QLatin1String("stored"))
        return 3;
    // The second request has an unknown type, so handling it in spite of the missing target would
    // have left this message.
    if (appender->containsLogMessageContainingString(QStringLiteral("Request not supported")))
        return 4;

    // A request without a value removes the stored one: the registered default applies again.
    kxSendTestRequest({{QStringLiteral("KTTRequestTargetBundleIdentifier"), identifier},
                       {QStringLiteral("KTTestRequestType"), QStringLiteral("KTSetUserDefaultsRequest")},
                       {QStringLiteral("KTSetUserDefaultsKey"), key}});
    // The removal arrives over the bus some time later. The stored settings are checked first,
    // then the value that shines through from the registered ones.
    if (!kxPeripherySpin([&] { return !defaults.persistentDomain().contains(key); }, 10000) ||
        defaults.stringForKey(key) != QLatin1String("registered"))
        return 5;

    // An unsupported type: logged once, nothing else.
    kxSendTestRequest({{QStringLiteral("KTTRequestTargetBundleIdentifier"), identifier},
                       {QStringLiteral("KTTestRequestType"), QStringLiteral("KTBogusRequest")}});
    if (!kxPeripherySpin(
            [&] { return appender->containsLogMessageContainingString(QStringLiteral("Request not supported")); }, 10000))
        return 6;
    // Gives a second message time to appear before the messages are counted.
    kxSettled(defaults);
    if (appender->receivedLogStatements().filter(QStringLiteral("Request not supported: KTBogusRequest")).size() != 1)
        return 7;

    // The herald switch: every desktop notification also goes out as "KTHeraldNotification".
    QVariantMap mirrored;
    // Listens before the switch is turned on and stays in scope to the end, so the mirrored
    // notification cannot be missed.
    const auto herald =
        KPDesktopSignals::listenForSessionSignal(KXHeraldTestMode::signalInterface, KXHeraldTestMode::signalName,
                                                 [&](const QVariantMap& arguments) { mirrored = arguments; });
    kxSendTestRequest({{QStringLiteral("KTTRequestTargetBundleIdentifier"), identifier},
                       {QStringLiteral("KTTestRequestType"), QStringLiteral("KTPostNotificationRequest")},
                       {QStringLiteral("KTPostNotificationName"), QStringLiteral("KTPostHeraldNotifications")}});
    // The switch also travels over the bus; a notification posted before it arrives would not be
    // mirrored.
    if (!kxPeripherySpin([] { return KXHeraldTestMode::isEnabled(); }, 10000))
        return 8;
    KXHeraldTestMode::postNotification(QStringLiteral("Copy finished"), QStringLiteral("A001 is safe"),
                                       QStringLiteral("Test"));
    // The third argument of postNotification() comes back under "name".
    if (!kxPeripherySpin([&] { return !mirrored.isEmpty(); }, 10000) ||
        mirrored.value(QStringLiteral("title")).toString() != QLatin1String("Copy finished") ||
        mirrored.value(QStringLiteral("name")).toString() != QLatin1String("Test"))
        return 9;
    // The early returns above leave the subscription alone, because the process ends with them.
    KULogger::sharedLogger().unsubscribe(appender);
    return 0;
}

TEST(KXTestHelper, RequestsOnTheSessionBus)
{
    // The runner starts a session bus just for the child, so the requests neither need nor disturb
    // the user's own.
    const QString runner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (runner.isEmpty())
        GTEST_SKIP() << "dbus-run-session is not installed";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child is this same test program; the variable names the routine it is to run in place of
    // the tests.
    environment.insert(QStringLiteral("KORVANE_TEST_CHILD"), QStringLiteral("kxTestHookRequests"));
    child.setProcessEnvironment(environment);
    // Both output streams are joined, so the message for a wrong exit code below shows everything
    // the child printed.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(runner, {QStringLiteral("--"), QCoreApplication::applicationFilePath()});
    // The child has six waits of up to 10 seconds each, 60 in all, so it can report its own
    // failure well before this limit.
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    // dbus-run-session passes on the exit code of the program it ran, so the number of the failed
    // step arrives here.
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}
