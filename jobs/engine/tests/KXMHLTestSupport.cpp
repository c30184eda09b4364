/*
 * Reads MHL histories back from disk and runs the command line programs that check them. The
 * external programs are started through one helper, which returns their combined output and, if
 * wanted, an exit status. Manifest and chain files are parsed here with an XML stream reader and
 * not with the code under test, and the digests come from Python and openssl, so a test compares
 * two independent results.
 */
#include "jobs/engine/tests/KXMHLTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>

namespace {
// The public fixtures beside the source tree (KORVANE_SHARED_FIXTURES overrides the folder).
QString kxMHLFixtureFolder()
{
    return qEnvironmentVariable("KORVANE_SHARED_FIXTURES", QStringLiteral(KORVANE_SHARED_FIXTURES_DIR)) +
           QStringLiteral("/ascmhl");
}

QString kxMHLRun(const QString& program, const QStringList& arguments, int* status)
{
    QProcess process;
    // Error messages are merged into the output, so a failing comparison shows what the program
    // complained about.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(120000);
    // A crash is reported as -1, which keeps it apart from an ordinary exit code. A null pointer
    // means the caller does not want the status.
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
    // An empty string stands for a valid file; otherwise the result is xmllint's own explanation.
    return status == 0 ? QString() : output;
}

QStringList KXMHLTestSupport::manifests(const QString& folder)
{
    // Sorted by name and returned with the folder in front. A folder without a history gives an
    // empty list.
    QStringList names = QDir(folder + QStringLiteral("/ascmhl")).entryList({QStringLiteral("*.mhl")}, QDir::Files, QDir::Name);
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
    // readNextStartElement returns false at the end of an enclosing element, not just at the end
    // of the file. The loop then steps past that end tag and goes on, so it stops only when the
    // document is exhausted or broken.
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (!reader.isStartElement()) {
            reader.readNext();
            continue;
        }
        if (reader.name() == QLatin1String("path")) {
            KXMHLManifestEntry entry;
            // The attribute has to be read first, because readElementText moves the reader on to
            // the closing tag.
            entry.size = reader.attributes().value(QStringLiteral("size")).toLongLong();
            entry.path = reader.readElementText();
            entries.append(entry);
        } else if (reader.name() == QLatin1String("md5") && !entries.isEmpty()) {
            // The digest belongs to the path read last, so this relies on path standing before md5
            // within a file's entry.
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
    QString sequence, path;
    while (!reader.atEnd()) {
        // The sequence number and path are remembered until the c4 element completes the entry,
        // giving lines such as "1 name.mhl c4...".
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

QString KXMHLTestSupport::pythonC4(const QString& file)
{
    // Takes the SHA-512 digest as one big-endian number and writes it in base 58, where the digit
    // 0 is "1" and 57 is "z"; the number 58 would become "21". Padding on the left with "1" to 88
    // digits keeps leading zeros, so with the prefix the result has 90 characters.
    const QString script = QStringLiteral(
        "import hashlib,sys\n"
        "a='123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz'\n"
        "n=int.from_bytes(hashlib.sha512(open(sys.argv[1],'rb').read()).digest(),'big')\n"
        "s=''\n"
        "while n:\n"
        "    n,r=divmod(n,58); s=a[r]+s\n"
        "print('c4'+s.rjust(88,'1'))\n");
    // The status is not asked for: if the script fails, its error text is returned and does not
    // match a digest.
    return kxMHLRun(QStringLiteral("python3"), {QStringLiteral("-c"), script, file}, nullptr).trimmed();
}

QString KXMHLTestSupport::opensslMD5(const QString& file)
{
    return kxMHLRun(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-md5"), QStringLiteral("-r"), file},
                    nullptr)
        .section(QLatin1Char(' '), 0, 0);
}

QString KXMHLTestSupport::toolPath()
{
    return QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/mhl");
}

// Runs the built mhl tool and returns its exit code, or -1 if it crashed. The output is optional.
int KXMHLTestSupport::runTool(const QStringList& arguments, QString* output)
{
    int status = 0;
    const QString text = kxMHLRun(toolPath(), arguments, &status);
    if (output)
        *output = text;
    return status;
}
