/*
 * Supports the XML tests with a store opened on a fixture model, a runner for command-line tools
 * and an identifier check. The fixture derives the database path from a temporary folder, opens
 * the manager on it and then registers a context. The check runs a Python script through the tool
 * runner, so it needs python3 on the search path.
 */
#include "datastore/tests/KDXMLTestSupport.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"
#include "logging/KULogger.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

KP_REGISTER_CLASS(KDXMLTestObject, KDManagedObject);

QString kdXMLTestModelPath()
{
    return QStringLiteral(KORVANE_TEST_SOURCE_DIR "/tests/fixtures/KDXMLTestModel.mom");
}

KDXMLStoreFixture::KDXMLStoreFixture()
{
    log = std::make_shared<KUUnitTestAppender>(3);
    // Subscribed before the manager is made, so that lines logged while the store opens are
    // collected too.
    KULogger::sharedLogger().subscribe(log);
    folder = KPFolders::makeTemporaryFolder(QStringLiteral("xmlgenerate"));
    dataBasePath = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    manager = std::make_unique<KDModelManager>(dataBasePath, kdXMLTestModelPath());
    context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
}

KDXMLStoreFixture::~KDXMLStoreFixture()
{
    KULogger::sharedLogger().unsubscribe(log);
}

bool kdXMLToolAvailable(const QString& tool)
{
    return !QStandardPaths::findExecutable(tool).isEmpty();
}

bool kdXMLRunTool(const QString& tool, const QStringList& arguments, const QByteArray& input, QByteArray* output,
                  int* exitCode, QByteArray* errors)
{
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty())
        return false;
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForStarted(30000))
        return false;
    process.write(input);
    // Gives the tool its end of file; one that reads its input to the end would otherwise wait
    // until the time limit below.
    process.closeWriteChannel();
    if (!process.waitForFinished(600000))
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    if (errors)
        *errors = process.readAllStandardError();
    // A crash is reported as -1 and the function still returns true: the result says that the tool
    // ran to an end, not that it succeeded.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return true;
}

QByteArray kdXMLCheckIdentifiers(const QString& path)
{
    // An id is recorded before the ref of the same element is looked up. The ids 1, 2 and then ref
    // 1 give "ok", while ref 2 ahead of id 2 prints "ref before its id 2". Elements with the tag
    // stats are skipped.
    static const QByteArray script = R"(
import sys, xml.etree.ElementTree as ET
seen = set()
for event, element in ET.iterparse(sys.argv[1], events=('start',)):
    if element.tag == 'stats':
        continue
    i = element.get('id'); r = element.get('ref')
    if i is not None:
        if i in seen:
            print('duplicate id', i); sys.exit(1)
        seen.add(i)
    if r is not None and r not in seen:
        print('ref before its id', r); sys.exit(1)
print('ok')
)";
    QByteArray output;
    int exitCode = -1;
    if (!kdXMLRunTool("python3", {"-c", QString::fromUtf8(script), path}, {}, &output, &exitCode))
        return "python3 did not run";
    return output.trimmed();
}
