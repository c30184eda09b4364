/*
 * Gives the tests a throwaway card folder and checks MHL histories with outside programs instead
 * of the tool's own code. kxMHLRun starts each program and hands back its text: xmllint for
 * schemas, openssl for MD5, python3 for C4, and the mhl tool itself. The readers turn manifests
 * and the chain file into lists, and expectValidHistory compares their names, order and digests.
 * Files have to be written before their input lines are made, since the digests are read from
 * disk.
 */
#include "tools/mhl/tests/KXMHLTestSupport.h"

#include "platform/core/KPFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {
// The schemas lie in the tool's test fixtures, with their source and licence.
QString kxMHLFixtureFolder()
{
    return QStringLiteral(KORVANE_MHL_FIXTURES_DIR "/ascmhl");
}

// The arguments go to the program without a shell, so blanks and brackets in paths need no
// quoting.
QString kxMHLRun(const QString& program, const QStringList& arguments, int* status)
{
    QProcess process;
    // xmllint writes its findings to stderr, so the channels are merged to get them into the
    // returned text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}
} // namespace

QString KXMHLTestSupport::manifestSchema()
{
    return kxMHLFixtureFolder() + QStringLiteral("/ASCMHL.xsd");
}

QString KXMHLTestSupport::chainSchema()
{
    return kxMHLFixtureFolder() + QStringLiteral("/ASCMHLDirectory.xsd");
}

QString KXMHLTestSupport::schemaErrors(const QString& schema, const QString& file)
{
    int status = 0;
    const QString output =
        kxMHLRun(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, file}, &status);
    return status == 0 ? QString() : output;
}

QStringList KXMHLTestSupport::manifests(const QString& folder)
{
    QStringList names = QDir(folder + QStringLiteral("/ascmhl")).entryList({QStringLiteral("*.mhl")}, QDir::Files, QDir::Name);
    // entryList gives bare names, so the folder is put back in front; without a history the list
    // is empty.
    for (QString& name : names)
        name = folder + QStringLiteral("/ascmhl/") + name;
    return names;
}

QList<KXMHLManifestEntry> KXMHLTestSupport::manifestEntries(const QString& manifest)
{
    QFile file(manifest);
    QList<KXMHLManifestEntry> entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    QXmlStreamReader reader(&file);
    // readNextStartElement is also false at an end tag, so only atEnd tells that the document is
    // over or broken.
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (!reader.isStartElement()) {
            reader.readNext();
            continue;
        }
        if (reader.name() == QLatin1String("path")) {
            KXMHLManifestEntry entry;
            // Attributes are taken before readElementText, which moves the reader on to the end
            // tag. A missing size reads as 0, not as the struct's -1.
            entry.size = reader.attributes().value(QStringLiteral("size")).toLongLong();
            entry.path = reader.readElementText();
            entries.append(entry);
        } else if (reader.name() == QLatin1String("md5") && !entries.isEmpty()) {
            // The digest belongs to the path read last, so a path has to come before its md5; an
            // md5 before the first path is passed over.
            entries.last().action = reader.attributes().value(QStringLiteral("action")).toString();
            entries.last().md5 = reader.readElementText();
        }
    }
    return entries;
}

QStringList KXMHLTestSupport::chainEntries(const QString& folder)
{
    QFile file(folder + QStringLiteral("/ascmhl/ascmhl_chain.xml"));
    QStringList entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    QXmlStreamReader reader(&file);
    // Both keep their values between elements until a c4 element completes the entry and joins
    // them with its own text.
    QString sequence, path;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("hashlist"))
            sequence = reader.attributes().value(QStringLiteral("sequencenr")).toString();
        else if (reader.name() == QLatin1String("path"))
            path = reader.readElementText();
        else if (reader.name() == QLatin1String("c4"))
            entries.append(sequence + QLatin1Char(' ') + path + QLatin1Char(' ') + reader.readElementText());
    }
    return entries;
}

// Reads the SHA-512 digest as one big-endian number and divides it down to base58 digits, last
// digit first. 512 bits need up to 88 digits, so a shorter result is filled up on the left with 1,
// the alphabet's zero; with the prefix an id has 90 characters.
QString KXMHLTestSupport::pythonC4(const QString& file)
{
    const QString script = QStringLiteral("import hashlib,sys\n"
                                          "a='123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz'\n"
                                          "n=int.from_bytes(hashlib.sha512(open(sys.argv[1],'rb').read()).digest(),'big')\n"
                                          "s=''\n"
                                          "while n:\n"
                                          "    n,r=divmod(n,58); s=a[r]+s\n"
                                          "print('c4'+s.rjust(88,'1'))\n");
    return kxMHLRun(QStringLiteral("python3"), {QStringLiteral("-c"), script, file}, nullptr).trimmed();
}

QString KXMHLTestSupport::opensslMD5(const QString& file)
{
    // With -r the digest comes first, so cutting at the first blank works even if the path holds
    // blanks.
    return kxMHLRun(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-md5"), QStringLiteral("-r"), file},
                    nullptr)
        .section(QLatin1Char(' '), 0, 0);
}

QString KXMHLTestSupport::toolPath()
{
    return QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/mhl");
}

int KXMHLTestSupport::runTool(const QStringList& arguments, QString* output)
{
    int status = 0;
    const QString text = kxMHLRun(toolPath(), arguments, &status);
    if (output)
        *output = text;
    return status;
}

void KXMHLTestSupport::writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT leaves only this function; the caller goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QString KXMHLTestSupport::inputLine(const QString& path)
{
    // Both values go in with one arg call, so a %2 inside the path is not replaced.
    return QStringLiteral("MD5(%1)= %2").arg(path, opensslMD5(path));
}

QString KXMHLTestSupport::writeInput(const QString& folder, const QStringList& lines)
{
    const QString path = folder + QStringLiteral("/input.txt");
    QFile file(path);
    // ASSERT needs a void function, so this one, which returns the path, uses EXPECT.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    for (const QString& line : lines)
        file.write(line.toUtf8() + '\n');
    return path;
}

void KXMHLTestSupport::expectValidHistory(const QString& folder, int generations)
{
    const QStringList manifests = KXMHLTestSupport::manifests(folder);
    // The counts are asserted first because the loop indexes both lists up to generations.
    ASSERT_EQ(manifests.size(), generations);
    const QStringList chain = chainEntries(folder);
    ASSERT_EQ(chain.size(), generations);
    for (int i = 0; i < generations; ++i) {
        EXPECT_EQ(schemaErrors(manifestSchema(), manifests[i]), QString());
        const QString name = QFileInfo(manifests[i]).fileName();
        // Generations count from 1 with four digits: i = 0 in folder A001 expects the prefix
        // 0001_A001_. The padding keeps name order equal to generation order up to 9999.
        EXPECT_TRUE(
            name.startsWith(QStringLiteral("%1_%2_").arg(i + 1, 4, 10, QLatin1Char('0')).arg(QFileInfo(folder).fileName())))
            << name.toStdString();
        EXPECT_TRUE(name.endsWith(QStringLiteral("Z.mhl"))) << name.toStdString();
        EXPECT_EQ(chain[i], QStringLiteral("%1 %2 %3").arg(i + 1).arg(name, pythonC4(manifests[i])));
    }
    EXPECT_EQ(schemaErrors(chainSchema(), folder + QStringLiteral("/ascmhl/ascmhl_chain.xml")), QString());
}

KXMHLCard::KXMHLCard()
{
    base = KPFolders::makeTemporaryFolder(QStringLiteral("mhl"));
    card = base + QStringLiteral("/A001");
    KXMHLTestSupport::writeFile(card + QStringLiteral("/Clips/A001C001.mov"), QByteArray(5000, 'a'));
    KXMHLTestSupport::writeFile(card + QStringLiteral("/take (2).mov"), QByteArray("take two"));
    KXMHLTestSupport::writeFile(card + QStringLiteral("/Notes/a&b <c>.txt"), QByteArray("markup"));
    lines = {KXMHLTestSupport::inputLine(card + QStringLiteral("/Clips/A001C001.mov")),
             KXMHLTestSupport::inputLine(card + QStringLiteral("/take (2).mov")),
             KXMHLTestSupport::inputLine(card + QStringLiteral("/Notes/a&b <c>.txt"))};
}

KXMHLCard::~KXMHLCard()
{
    QDir(base).removeRecursively();
}
