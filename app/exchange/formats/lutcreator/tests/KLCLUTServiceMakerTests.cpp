/*
 * Checks the LUT creator that works through a web service, by running it against a local mock and
 * comparing the requests the mock received, the status texts, the log and the files left on disk.
 * The fixture makes temporary folders for looks and archives, and start() launches the mock with a
 * named scenario and returns a recording creator aimed at its port. Tests that walk a table of
 * scenarios start a fresh mock for each row instead. The remaining tests need no service: they
 * call the address, answer, content type and multipart functions directly, and the last one looks
 * the creator up by its role.
 */
#include "app/exchange/formats/lutcreator/KLCLUTCreator.h"
#include "app/exchange/formats/lutcreator/KLCLUTMaker.h"
#include "app/exchange/formats/lutcreator/tests/KLCLUTServiceTestSupport.h"
#include "grading/model/tests/KGLogCapture.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The body builder and the Python reader in the multipart test are given this same value; they
// have to agree for the parts to be found.
const QString kBoundary = QStringLiteral("___supercalifragilisticexpialidocious_boundary___");

// Holds what a service test shares: one temporary folder with separate places for looks and
// archives, and a mock that stays idle until a test starts it.
class KLCLUTServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Where the mock cannot run, the tests are skipped with its reason rather than failed.
        // GTEST_SKIP returns from here, so the folders are not made and the test body does not
        // run.
        QString why;
        if (!KLCMockService::available(&why))
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(mFolder.isValid());
        mLooks = QDir(mFolder.path()).filePath(QStringLiteral("looks"));
        mOut = QDir(mFolder.path()).filePath(QStringLiteral("luts"));
        ASSERT_TRUE(QDir().mkpath(mLooks) && QDir().mkpath(mOut));
    }

    // The mock with the scenario and a creator pointed at it.
    std::unique_ptr<KLCRecordingCreator> start(const QString& scenario, int timeoutSeconds = 60)
    {
        // An EXPECT is used because the ASSERT macros return without a value, which a function
        // that returns a creator cannot do. The test therefore goes on after a failed start.
        const int port = mMock.start(mFolder.path(), scenario);
        EXPECT_GT(port, 0) << "the mock did not start";
        return std::make_unique<KLCRecordingCreator>(QStringLiteral("127.0.0.1:%1").arg(port), timeoutSeconds);
    }
    // Writes a look file and returns its path, whereas out() below only forms a path and creates
    // nothing, so a file found there was written by the creator.
    QString look(const QString& name) { return klcWriteLook(mLooks, name); }
    QString out(const QString& name) const { return QDir(mOut).filePath(name); }

    // Declared before mMock, so it is destroyed after it: the mock, which is started with this
    // folder, goes first.
    QTemporaryDir mFolder;
    QString mLooks;
    QString mOut;
    KLCMockService mMock;
};

// Follows a whole successful run of three looks from the requests through the saved files to the
// status texts and the log.
TEST_F(KLCLUTServiceTest, ThreeLooksEachTakeTheFourExchangesInOrderWithTheirOwnCookies)
{
    const auto creator = start(QStringLiteral("normal"));
    const QStringList looks = {look(QStringLiteral("My_Look.xml")), look(QStringLiteral("Day_Night.xml")),
                               look(QStringLiteral("Third.xml"))};
    const QStringList destinations = {out(QStringLiteral("a.zip")), out(QStringLiteral("b.zip")),
                                      out(QStringLiteral("c.zip"))};
    // Set up before the run so that the lines logged during write() are there to be searched at
    // the end.
    KGLogCapture log;
    ASSERT_TRUE(creator->write(looks, destinations));
    EXPECT_EQ(creator->creator->status(), QString());

    const QList<QJsonObject> requests = mMock.requests();
    // Three looks with four exchanges each. This has to be an ASSERT, since the loop below indexes
    // into the list.
    ASSERT_EQ(requests.size(), 12) << mMock.steps().join(QLatin1Char(' ')).toStdString();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Cuts out the four requests of one look; for i = 1 these are requests 4 to 7. The looks
        // must therefore run one after another, as interleaved requests would break the step order
        // checked next.
        const QList<QJsonObject> look = requests.mid(i * 4, 4);
        EXPECT_EQ(look[0].value("step").toString(), "cookie");
        EXPECT_EQ(look[1].value("step").toString(), "upload");
        EXPECT_EQ(look[2].value("step").toString(), "lut");
        EXPECT_EQ(look[3].value("step").toString(), "download");
        for (const QJsonObject& request : look)
            EXPECT_TRUE(request.value("problems").toArray().isEmpty())
                << QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString();
        // Every look fetches its own cookies; they go with the upload and the LUT request only.
        const QString cookie = QStringLiteral("fe_typo_user=mock%1; lutsession=s3cret").arg(i + 1);
        // The mock numbers its cookies, so the looks are expected to send mock1, mock2 and mock3.
        // Cookies carried over from an earlier look would show up here as a wrong number.
        EXPECT_TRUE(look[0].value("cookie").isNull());
        EXPECT_EQ(look[1].value("cookie").toString(), cookie);
        EXPECT_EQ(look[2].value("cookie").toString(), cookie);
        EXPECT_TRUE(look[3].value("cookie").isNull());
        QFile sent(looks[i]);
        ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
        // Compares the hash of the file on disk with the one the mock reports, which shows that
        // the look was sent byte for byte.
        EXPECT_EQ(look[1].value("sha256").toString(),
                  QString::fromLatin1(QCryptographicHash::hash(sent.readAll(), QCryptographicHash::Sha256).toHex()));
        EXPECT_EQ(look[1].value("filename").toString(), QFileInfo(looks[i]).fileName());
        EXPECT_EQ(look[1].value("partType").toString(), "application/xml");
        EXPECT_TRUE(look[2].value("query").toString().endsWith("&format=iridas&look=LCC"));
        // The archive names count up from 123, so the third look must ask for LOOK_125.zip. This
        // ties each download to the answer given for its own look.
        EXPECT_EQ(look[3].value("path").toString(),
                  QStringLiteral("/fileadmin/adapps/luts/release/zip/LOOK_%1.zip").arg(123 + i));
        QFile archive(destinations[i]);
        ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
        EXPECT_TRUE(archive.read(4) == QByteArray("PK\x03\x04", 4));
    }
    // One pause of 1.1 seconds is recorded for each look that was made.
    EXPECT_EQ(creator->pauses(), QList<std::chrono::microseconds>(3, std::chrono::microseconds(1'100'000)));
    EXPECT_EQ(creator->stepTexts.mid(0, 5),
              (QStringList{QStringLiteral("Contacting ARRI server…"),
                           QStringLiteral("Uploading Look file \"My_Look.xml\" to ARRI server…"),
                           QStringLiteral("Waiting for LUT file My_Look.xml…"),
                           QStringLiteral("Retreiving and Saving LUT file \"LOOK_123.zip\"…"), QStringLiteral("Idle")}));
    // Five texts for each of the three looks; only those of the first are compared word for word
    // above.
    EXPECT_EQ(creator->stepTexts.size(), 15);
    const QString text = log.text();
    for (const char* line :
         {"DEBUG: ------ loadCookie -------", "DEBUG: ------ uploadFile -------", "DEBUG: ------ getLutTest -------",
          "DEBUG: ------ downloadLUT -------", "How many Cookies: 2", "DEBUG: sending download request"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    EXPECT_FALSE(text.contains(QLatin1String("s3cret"))) << "a cookie value reached the log";
    EXPECT_FALSE(text.contains(QLatin1String("mock1"))) << "a cookie value reached the log";
}

// The steps that the service's answers change, each against a scenario of the mock.
TEST_F(KLCLUTServiceTest, RunsGoOnWithoutCookiesAndTheFirstFailureLeavesTheNextLookToBeMade)
{
    // The result column serves twice: it is the expected return value of write() and also tells
    // whether the first look's archive exists. The status is empty where the run succeeds.
    struct Row
    {
        const char* scenario;
        bool result;
        const char* status;
    };
    const Row rows[] = {
        {"nocookies", true, ""},
        {"cookie404", true, ""},
        {"upload500", false, "The LUT service answered 500 Internal Server Error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scenario);
        // A new folder and mock for each row keep the request list free of earlier rows, so the
        // counts below belong to one scenario.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        KLCMockService mock;
        const int port = mock.start(folder.path(), row.scenario);
        ASSERT_GT(port, 0);
        KLCRecordingCreator creator(QStringLiteral("127.0.0.1:%1").arg(port));
        const QString first = look(QStringLiteral("one.xml"));
        const QString second = look(QStringLiteral("two.xml"));
        // The scenario is part of the name because the output folder is shared by the rows;
        // otherwise an archive from an earlier row would satisfy the exists checks.
        const QString a = out(QStringLiteral("%1-a.zip").arg(row.scenario));
        const QString b = out(QStringLiteral("%1-b.zip").arg(row.scenario));
        EXPECT_EQ(creator.write({first, second}, {a, b}), row.result);
        EXPECT_EQ(creator.creator->status(), QLatin1String(row.status));
        EXPECT_EQ(QFile::exists(a), row.result);
        EXPECT_TRUE(QFile::exists(b)) << "the second look is made whatever became of the first";
        for (const QJsonObject& request : mock.requests()) {
            const QString step = request.value("step").toString();
            if (step == "upload" || step == "lut") {
                // Only upload500 hands out cookies. In the other two rows the upload and LUT
                // requests must go out without any, which is what lets the run continue.
                EXPECT_EQ(request.value("cookie").isNull(), QLatin1String(row.scenario) != "upload500");
            }
        }
        // In upload500 the first look stops after its cookie and upload requests and the second
        // takes all four, which makes 6. The other rows take 2 × 4 = 8.
        EXPECT_EQ(mock.steps().size(), QLatin1String(row.scenario) == "upload500" ? 6 : 8);
    }
}

// Each row makes the service refuse or misbehave at one point, and the look must then fail with
// that exact status and leave no file in either folder.
TEST_F(KLCLUTServiceTest, RefusalsFailTheLookAndWriteNothing)
{
    struct Row
    {
        const char* scenario;
        const char* error;
    };
    // The name= rows have the mock answer with the given archive name: a path out of the folder, a
    // subfolder, a bare extension and a query are all refused before any download is saved.
    const Row rows[] = {
        {"name=../../evil.zip", "The LUT service gave no usable archive name"},
        {"name=a/b.zip", "The LUT service gave no usable archive name"},
        {"name=.zip", "The LUT service gave no usable archive name"},
        {"name=x.zip?y", "The LUT service gave no usable archive name"},
        {"otherform", "The LUT service gave no usable archive name"},
        {"lut404", "The LUT service answered 404 Not Found"},
        {"html200", "The LUT service sent no zip archive"},
        {"download503", "The LUT service answered 503 Service Unavailable"},
        {"login401", "The LUT service asks for a login, which is not supported"},
        {"oversize", "The LUT service sent no zip archive"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scenario);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        KLCMockService mock;
        const int port = mock.start(folder.path(), row.scenario);
        ASSERT_GT(port, 0);
        KLCRecordingCreator creator(QStringLiteral("127.0.0.1:%1").arg(port));
        // The oversized download is 2 MiB against a limit of 1 MiB here (256 MiB otherwise).
        std::dynamic_pointer_cast<KLCLUTServiceMaker>(creator.creator->maker())->setMaximumArchiveSize(1024 * 1024);
        const QString lookPath = klcWriteLook(mLooks, QStringLiteral("look.xml"));
        // Taken after the look is written. The destination passed below is empty, which would put
        // the archive beside the look, so it is this folder that would show a stray or partial
        // file.
        const QStringList looksBefore = klcFilesUnder(mLooks);
        EXPECT_FALSE(creator.onWorker(
            [&](KLCLUTCreator& c) { return c.writeLUTForLook(lookPath, QStringLiteral("iridas"), QString()); }));
        EXPECT_EQ(creator.creator->status(), QLatin1String(row.error));
        EXPECT_EQ(klcFilesUnder(mOut), QStringList());
        EXPECT_EQ(klcFilesUnder(mLooks), looksBefore);
        // Successful looks record a pause; a failed one must not.
        EXPECT_TRUE(creator.pauses().isEmpty());
    }
}

TEST_F(KLCLUTServiceTest, AnAnswerSlowerThanTheTimeOutFailsTheLook)
{
    // The creator gives up after 2 seconds instead of the fixture's usual 60, which keeps the test
    // short.
    const auto creator = start(QStringLiteral("slow"), 2);
    const QString lookPath = look(QStringLiteral("look.xml"));
    EXPECT_FALSE(creator->write({lookPath}, {out(QStringLiteral("slow.zip"))}));
    EXPECT_FALSE(creator->creator->status().isEmpty());
    EXPECT_EQ(klcFilesUnder(mOut), QStringList());
    // The run ends while waiting for the answer to the LUT request, so no download is attempted.
    EXPECT_EQ(mMock.steps(), (QStringList{"cookie", "upload", "lut"}));
}

TEST_F(KLCLUTServiceTest, AnEmptyDestinationIsTheLooksFolderAndTheCheckedName)
{
    const auto creator = start(QStringLiteral("normal"));
    // The upper-case extension is deliberate: the content type is matched by exact case, so the
    // part is sent as application/octet-stream below and the look is still made.
    const QString lookPath = look(QStringLiteral("look.XML"));
    EXPECT_TRUE(creator->onWorker(
        [&](KLCLUTCreator& c) { return c.writeLUTForLook(lookPath, QStringLiteral("iridas"), QString()); }));
    // With no destination given, the name comes from the service's answer and the folder from the
    // look, so look.XML yields LOOK_123.zip next to it.
    EXPECT_TRUE(QFile::exists(QDir(mLooks).filePath(QStringLiteral("LOOK_123.zip"))));
    const QList<QJsonObject> requests = mMock.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[1].value("partType").toString(), "application/octet-stream");
    EXPECT_TRUE(requests[1].value("problems").toArray().isEmpty());
}

TEST_F(KLCLUTServiceTest, ListsOfDifferentLengthsSendNothingAndEmptyListsSucceedAtOnce)
{
    const auto creator = start(QStringLiteral("normal"));
    const QString lookPath = look(QStringLiteral("look.xml"));
    KGLogCapture log;
    // One look against no destinations: the lengths are compared before anything is sent, so the
    // mock sees no request.
    EXPECT_FALSE(creator->write({lookPath}, {}));
    EXPECT_TRUE(log.text().contains(QLatin1String("ERROR: lookFiles != destinationFiles!")));
    EXPECT_TRUE(creator->write({}, {}));
    EXPECT_EQ(mMock.steps(), QStringList());
    EXPECT_TRUE(creator->stepTexts.isEmpty());
    // The busy flag is forced on with nothing running; updateStatus() works it out again from the
    // running count, finds 0 and clears it.
    creator->creator->setBusy(true);
    creator->creator->updateStatus();
    EXPECT_FALSE(creator->creator->busy());
    EXPECT_TRUE(log.text().contains(QLatin1String("DEBUG: 0 running")));
}

TEST_F(KLCLUTServiceTest, AHostWithMoreThanAHostAndPortIsRefusedAndNothingIsSent)
{
    // The mock really listens, and the first three hosts below contain its port, so the empty step
    // list at the end shows that they were refused and not merely unreachable.
    const int port = mMock.start(mFolder.path(), QStringLiteral("normal"));
    ASSERT_GT(port, 0);
    const QString lookPath = look(QStringLiteral("look.xml"));
    // User details, a scheme and a path are each refused even around a good host and port. A lone
    // slash has no host, and 99999 lies above the highest port, 65535.
    for (const QString& host :
         {QStringLiteral("user:pw@127.0.0.1:%1").arg(port), QStringLiteral("http://127.0.0.1:%1").arg(port),
          QStringLiteral("127.0.0.1:%1/path").arg(port), QStringLiteral("/"), QStringLiteral("127.0.0.1:99999")}) {
        SCOPED_TRACE(host.toStdString());
        KLCRecordingCreator creator(host);
        EXPECT_FALSE(creator.creator->isAvailable());
        EXPECT_EQ(creator.creator->unavailableReason(), KLCBadHostMessage);
        EXPECT_EQ(creator.creator->makerDescription(), QStringLiteral("Not available: ") + KLCBadHostMessage);
        // Calling write() in spite of isAvailable() being false must fail too, with the same
        // reason as its status.
        EXPECT_FALSE(creator.write({lookPath}, {out(QStringLiteral("x.zip"))}));
        EXPECT_EQ(creator.creator->status(), KLCBadHostMessage);
    }
    EXPECT_EQ(mMock.steps(), QStringList());
    EXPECT_EQ(klcFilesUnder(mOut), QStringList());
}

TEST(KLCLUTServiceMaker, PlainHTTPGoesToLoopbackHostsOnly)
{
    const struct
    {
        const char* host;
        const char* base;
    } rows[] = {
        {"127.0.0.1:8123", "http://127.0.0.1:8123/fileadmin/adapps/luts/release/"},
        {"127.4.5.6", "http://127.4.5.6/fileadmin/adapps/luts/release/"},
        {"localhost", "http://localhost/fileadmin/adapps/luts/release/"},
        {"[::1]:8123", "http://[::1]:8123/fileadmin/adapps/luts/release/"},
        {"lut.example", "https://lut.example/fileadmin/adapps/luts/release/"},
        {"10.0.0.5:8443", "https://10.0.0.5:8443/fileadmin/adapps/luts/release/"},
        {"[2001:db8::1]", "https://[2001:db8::1]/fileadmin/adapps/luts/release/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.host);
        const KLCLUTServiceMaker maker{QLatin1String(row.host)};
        ASSERT_TRUE(maker.isAvailable());
        EXPECT_EQ(maker.cookieAddress(), QLatin1String(row.base));
        EXPECT_EQ(maker.uploadAddress(), QLatin1String(row.base) + "index.php");
        EXPECT_EQ(maker.downloadAddress(QStringLiteral("LOOK_123.zip")), QLatin1String(row.base) + "zip/LOOK_123.zip");
    }
    // The whole query is compared, including the order of its fields and the empty dim and bits,
    // so any change to the request shows up here.
    EXPECT_EQ(KLCLUTServiceMaker(QStringLiteral("lut.example")).lutRequestAddress(QStringLiteral("iridas")),
              QStringLiteral("https://lut.example/fileadmin/adapps/luts/release/?&_=1310562680221&preset=lookupload&"
                             "model=alexa&camera=SUP3.x&src=logc&inrange=extended&dst=video&outrange=extended&"
                             "colorspace=rec709&video=photometric&3d=3d&dim=&bits=&format=iridas&look=LCC"));
    // Covers an empty host, user details, port 0, a missing port, a leading hyphen, a space, an
    // unclosed bracket, brackets around something other than an IPv6 address, and a path.
    for (const char* bad : {"", "user@host", "host:0", "host:", "-host", "host name", "[::1", "[nothost]", "a/b"})
        EXPECT_FALSE(KLCServiceHost::parse(QLatin1String(bad))) << bad;
}

TEST(KLCLUTServiceMaker, TakesOnlyAPlainZipNameFromTheAnswer)
{
    // The answer must be a JSON object whose file is a string of the form zip/name.zip. JSON reads
    // \/ as a plain slash, so the first two rows have the same form.
    const struct
    {
        const char* answer;
        const char* name; // null: refused
    } rows[] = {
        {R"({"file":"zip\/LOOK_123.zip"})", "LOOK_123.zip"},
        {R"({"file":"zip/My-Look_2.v1.zip"})", "My-Look_2.v1.zip"},
        {R"({"file":"zip\/..\/..\/evil.zip"})", nullptr},
        {R"({"file":"zip\/a\/b.zip"})", nullptr},
        {R"({"file":"zip\/.zip"})", nullptr},
        {R"({"file":"zip\/x.zip?y"})", nullptr},
        {R"({"file":"zip\/LOOK.tar"})", nullptr},
        {R"({"file":"LOOK_123.zip"})", nullptr},
        {R"({"file":7})", nullptr},
        {"zip/LOOK_123.zip", nullptr},
        {"", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        const std::optional<QString> name = KLCLUTServiceMaker::archiveNameFromAnswer(QByteArray(row.answer));
        if (row.name)
            EXPECT_EQ(name.value_or(QString()), QLatin1String(row.name));
        else
            EXPECT_FALSE(name.has_value());
    }
    // 197 letters and ".zip" make 201 characters, which is refused; mid(1) drops one letter, and
    // 200 are accepted. The limit therefore lies exactly at 200.
    const QString longName = QString(197, QLatin1Char('a')) + QStringLiteral(".zip");
    EXPECT_FALSE(KLCLUTServiceMaker::archiveNameFromAnswer(QStringLiteral("{\"file\":\"zip/%1\"}").arg(longName).toUtf8()));
    EXPECT_TRUE(
        KLCLUTServiceMaker::archiveNameFromAnswer(QStringLiteral("{\"file\":\"zip/%1\"}").arg(longName.mid(1)).toUtf8()));
}

TEST(KLCLUTServiceMaker, ChoosesTheContentTypeByTheExactExtension)
{
    // Case matters, so .XML falls back to application/octet-stream, and a dot in a folder name, as
    // in /a.xml/look, is not taken for an extension.
    const struct
    {
        const char* path;
        const char* type;
    } rows[] = {{"/a/look.xml", "application/xml"},
                {"/a/look.XML", "application/octet-stream"},
                {"/a/b.jpg", "image/jpg"},
                {"/a/c.m4v", "video/x-m4v"},
                {"/a/noextension", "application/octet-stream"},
                {"/a.xml/look", "application/octet-stream"}};
    for (const auto& row : rows)
        EXPECT_EQ(KLCLUTServiceMaker::contentTypeForPath(QLatin1String(row.path)), QLatin1String(row.type)) << row.path;
}

TEST(KLCLUTCreatorOperation, BuildsTheMultipartBodyLineByLine)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = QDir(folder.path()).filePath(QStringLiteral("My Look.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the bytes contain a zero, at which a plain C string would end: 8
    // + 2 + 1 + 1 + 9 = 21. The line break and 0xff inside show that file content passes through
    // unchanged.
    const QByteArray bytes("<adicam>\r\n\x00\xff</adicam>", 21);
    file.write(bytes);
    file.close();
    bool ok = false;
    const QByteArray body =
        KLCLUTCreatorOperation::dataForPOSTWithDictionary({{QStringLiteral("title"), QStringLiteral("Tag über Nacht")},
                                                           {QStringLiteral("look"), QUrl::fromLocalFile(path)},
                                                           {QStringLiteral("count"), 7}},
                                                          kBoundary, QStringLiteral("application/xml"), &ok);
    EXPECT_TRUE(ok);
    // Parts follow in the order given, not sorted by name. The number 7 is neither text nor a
    // file, so its part is only a boundary and an empty line, and ok still stays true.
    const QByteArray expected = "--" + kBoundary.toUtf8() + "\r\n" + "Content-Disposition: form-data; name=\"title\"\r\n\r\n" +
                                QStringLiteral("Tag über Nacht").toUtf8() + "\r\n" + "--" + kBoundary.toUtf8() + "\r\n" +
                                "Content-Disposition: form-data; name=\"look\"; filename=\"My Look.xml\"\r\n" +
                                "Content-Type: application/xml\r\n\r\n" + bytes + "\r\n" + "--" + kBoundary.toUtf8() +
                                "\r\n" + "\r\n" + "--" + kBoundary.toUtf8() + "--\r\n";
    EXPECT_EQ(body, expected);

    // Read back by an independent multipart reader: each part's name, file name, type and size.
    QProcess python;
    // The boundary is passed as an argument and the body through standard input, since an argument
    // could not carry its zero byte.
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, email.parser, email.policy\n"
             "body = sys.stdin.buffer.read()\n"
             "m = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(\n"
             "    b'Content-Type: multipart/form-data; boundary=' + sys.argv[1].encode() + b'\\r\\n\\r\\n' + body)\n"
             "for p in m.iter_parts():\n"
             "    data = p.get_payload(decode=True) or b''\n"
             "    print(p.get_param('name', header='content-disposition'),\n"
             "          p.get_param('filename', header='content-disposition'), p.get_content_type(), len(data))\n"),
         kBoundary});
    ASSERT_TRUE(python.waitForStarted(10000));
    python.write(body);
    // The script reads until the end of its input, so without closing the channel it would wait
    // and waitForFinished would time out.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    // Sizes are counted in bytes: the title has 14 characters but 15 bytes, because ü takes two in
    // UTF-8. Parts without a Content-Type are reported as text/plain, the default for mail parts.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              // A value of another kind leaves a part with neither headers nor bytes.
              QStringLiteral("title None text/plain %1\nlook My Look.xml application/xml 21\nNone None text/plain 0\n")
                  .arg(QStringLiteral("Tag über Nacht").toUtf8().size()))
        << python.readAllStandardError().toStdString();

    // A file name cannot end its line or its part.
    const QString odd = QDir(folder.path()).filePath(QStringLiteral("a\"b\r\nc.xml"));
    ASSERT_TRUE(QFile::copy(path, odd));
    // The quote becomes %22 and the carriage return and line feed are dropped, so a"b, line break,
    // c.xml arrives as a%22bc.xml. This call also leaves out the ok pointer, which is optional.
    EXPECT_TRUE(KLCLUTCreatorOperation::dataForPOSTWithDictionary({{QStringLiteral("look"), QUrl::fromLocalFile(odd)}},
                                                                  kBoundary, QStringLiteral("application/xml"))
                    .contains("; filename=\"a%22bc.xml\"\r\nContent-Type: application/xml\r\n"));

    // No file exists at this path. ok is still true from the first call, so the false below can
    // only come from this one.
    KLCLUTCreatorOperation::dataForPOSTWithDictionary({{QStringLiteral("look"), QUrl::fromLocalFile(path + "-gone")}},
                                                      kBoundary, QStringLiteral("application/xml"), &ok);
    EXPECT_FALSE(ok);
}

} // namespace

TEST(KLCLUTCreator, IsTheClassOfTheLookLUTCreatorRole)
{
    // The registry hands out a shared object by role, without the caller naming the class. The
    // casts check that it offers the interface callers use and that it is the creator tested here.
    const KPObjectRef instance = KUExtensionRegistry::sharedInstanceForRole(KXLookLUTCreatorRole);
    ASSERT_TRUE(instance);
    EXPECT_TRUE(std::dynamic_pointer_cast<KXLookLUTCreating>(instance));
    EXPECT_TRUE(std::dynamic_pointer_cast<KLCLUTCreator>(instance));
}
