/*
 * Exercises a pane that downloads an XML model over HTTP and hands its nodes on by entity. The
 * pane's sync step is replaced by a recorder, and a python3 child process serves the document, so
 * a test can compare what the pane received with what the server was asked for. The address
 * travels through a user default, which has to be set before download() runs. Further tests cover
 * element naming, the default address, and answers that yield no document.
 */
#include "app/info/KXGenericInfoViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPManagedObject.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libxml/tree.h>

namespace {

// Records the nodes handed over per entity, with the text of their uid child.
class KXRecordingGenericInfo : public KXGenericInfoViewController
{
public:
    void processSyncForObjects(const std::vector<_xmlNode*>& nodes, const QString& entityName) override
    {
        for (xmlNodePtr node : nodes) {
            // This gathers the text of the whole subtree, so anything an entity added to the node
            // would be appended to the uid. The result is a copy owned by the caller, hence the
            // xmlFree below.
            xmlChar* text = xmlNodeGetContent(node);
            seen[entityName].append(QString::fromUtf8(reinterpret_cast<const char*>(text)));
            xmlFree(text);
            // Tried again for each node until one lookup succeeds, after which later nodes cannot
            // replace the match.
            if (!found)
                found = fetchObject(node, entityName);
        }
    }
    QMap<QString, QStringList> seen;
    std::shared_ptr<KPManagedObject> found;
};

// Python's HTTP server over a folder on a free loopback port; its request log is kept.
struct KXGenericTestServer
{
    // If python3 is missing or fails to start, port stays 0, and the caller must test for that
    // before building an address.
    explicit KXGenericTestServer(const QString& root)
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            return;
        process.setProgram(python);
        // Port 0 lets the system pick a free port. Without -u Python would buffer its output into
        // the pipe, and the line naming the port might not arrive in time.
        process.setArguments({QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                              QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), root});
        process.start();
        if (!process.waitForStarted(5000))
            return;
        const QRegularExpression serving(QStringLiteral("port (\\d+)"));
        // Ends once a port is read, or when 5 seconds pass without output. A line ending in "port
        // 45123" sets port to 45123.
        while (port == 0 && process.waitForReadyRead(5000)) {
            const auto match = serving.match(QString::fromUtf8(process.readAllStandardOutput()));
            if (match.hasMatch())
                port = match.captured(1).toInt();
        }
    }
    ~KXGenericTestServer()
    {
        // The server runs until it is killed, and waiting lets the process end before the QProcess
        // member is destroyed.
        process.kill();
        process.waitForFinished(5000);
    }
    QStringList requestedPaths()
    {
        // Gives QProcess time to collect pending log output. Python logs requests to standard
        // error, and reading drains it, so a second call returns just the later requests.
        process.waitForReadyRead(200);
        QStringList paths;
        const QRegularExpression request(QStringLiteral("\"GET ([^ ]+) HTTP"));
        auto matches = request.globalMatch(QString::fromUtf8(process.readAllStandardError()));
        while (matches.hasNext())
            paths.append(matches.next().captured(1));
        return paths;
    }
    QProcess process;
    int port = 0;
};

// Holds the address setting for one scope. Destruction removes the key instead of restoring an
// earlier value, so the default address applies again for the other tests.
struct KXGenericServerURL
{
    explicit KXGenericServerURL(const QString& url)
    {
        KPUserDefaults::standardUserDefaults().setString(url, KXGenericInformationServerURLKey);
    }
    ~KXGenericServerURL() { KPUserDefaults::standardUserDefaults().removeObjectForKey(KXGenericInformationServerURLKey); }
};

} // namespace

TEST(KXGenericInfo, ElementNamesFromEntityNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"VideoClip", "video-clip"},
        {"ActivityJob", "activity-job"},
        {"Folder", "folder"},
    };
    for (const auto& [entity, element] : cases)
        EXPECT_EQ(KXGenericInfoViewController::elementNameForEntityName(QString::fromLatin1(entity)),
                  QString::fromLatin1(element));
}

TEST(KXGenericInfo, TheLayoutHoldsTheDownloadButtonAndTheAddressIsASetting)
{
    const auto pane = KXGenericInfoViewController::create();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->downloadButton, nullptr);
    // Passes as long as no address is stored, which is why the tests that set one remove it again.
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(KXGenericInformationServerURLKey),
              QStringLiteral("http://127.0.0.1:3000/.complete_model"));
}

TEST(KXGenericInfo, AHostileDocumentReadsNothingElseAndLeavesTheLibraryUnchanged)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QFile secret(root.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET");
    secret.close();

    KXGenericTestServer server(root.path());
    if (server.port == 0)
        GTEST_SKIP() << "no local HTTP server could be started (python3 http.server)";
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port);
    // Offers three outside references: an external DTD, a remote entity and a local file. If the
    // local one were expanded, the clip's text would read "clip-1SECRET" instead of "clip-1".
    const QString document =
        QStringLiteral(
            "<?xml version=\"1.0\"?>\n"
            "<!DOCTYPE model SYSTEM \"%1/model.dtd\" [\n"
            "  <!ENTITY remote SYSTEM \"%1/remote.xml\">\n"
            "  <!ENTITY local SYSTEM \"file://%2\">\n"
            "]>\n"
            "<model><video-clip><uid>clip-1</uid>&local;&remote;</video-clip><folder><uid>f</uid></folder></model>\n")
            .arg(base, secret.fileName());
    QFile model(root.filePath(QStringLiteral(".complete_model")));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write(document.toUtf8());
    model.close();

    KXLibraryFixture fixture;
    auto clip = fixture.context->insertNewObjectForEntityForName(QStringLiteral("VideoClip"));
    clip->setValueForKey(QStringLiteral("clip-1"), QStringLiteral("uid"));
    // Saved before the download, so that the hasChanges() check at the end reflects the download
    // alone.
    ASSERT_TRUE(fixture.context->save());

    KXGenericServerURL url(base + QStringLiteral("/.complete_model"));
    KXRecordingGenericInfo pane;
    pane.setManagedObjectContext(fixture.context);
    pane.download();

    ASSERT_EQ(pane.seen.value(QStringLiteral("VideoClip")).size(), 1);
    EXPECT_EQ(pane.seen.value(QStringLiteral("VideoClip")).front(), QStringLiteral("clip-1"));
    EXPECT_EQ(pane.seen.value(QStringLiteral("Folder")).size(), 1);
    // The uid in the document matches the stored clip, so the lookup must return this very object.
    EXPECT_EQ(pane.found, clip);
    EXPECT_FALSE(fixture.context->hasChanges());
    // The server's own log is the evidence here: a fetch of model.dtd or remote.xml would add a
    // second path.
    EXPECT_EQ(server.requestedPaths(), QStringList{QStringLiteral("/.complete_model")});
}

TEST(KXGenericInfo, AnUnreachableOrEmptyAnswerReportsNothing)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    // Listening and closing again yields a port number that was just free, so a connection to it
    // should be refused.
    probe.close();
    KXLibraryFixture fixture;
    for (const QString& address : {QStringLiteral("http://127.0.0.1:%1/.complete_model").arg(closedPort),
                                   QStringLiteral("file:///etc/hostname"), QStringLiteral("not a url")}) {
        KXGenericServerURL url(address);
        KXRecordingGenericInfo pane;
        pane.setManagedObjectContext(fixture.context);
        EXPECT_EQ(pane.completeModelFromAppServer(), nullptr) << address.toStdString();
        pane.download();
        EXPECT_TRUE(pane.seen.isEmpty());
    }
    EXPECT_FALSE(fixture.context->hasChanges());
    // Input that is not well formed gives null, not a partial tree.
    EXPECT_EQ(KXGenericInfoViewController::parseModelDocument("<unclosed>"), nullptr);
}
