#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What a manifest lists, read back for the tests.
struct KXMHLManifestEntry
{
    QString path;
    qint64 size = -1;
    QString md5;
    QString action; // the md5 element's action
};

// A card folder "A001" in a fresh temporary folder with three files: one in a sub-folder, one with
// blanks and brackets and one with markup characters; lines holds their input lines.
struct KXMHLCard
{
    KXMHLCard();
    ~KXMHLCard();
    QString base;
    QString card;
    QStringList lines;
};

// The schemas of the ASC MHL 2.0 fixtures, the tool's input and checks of written histories,
// shared by the tool's tests and the job engine's.
namespace KXMHLTestSupport {
QString manifestSchema();
QString chainSchema();
// xmllint --noout --schema; empty on success, else its output.
QString schemaErrors(const QString& schema, const QString& file);
// The manifests of a folder's history, in name order.
QStringList manifests(const QString& folder);
QList<KXMHLManifestEntry> manifestEntries(const QString& manifest);
// The chain's entries as "sequencenr path c4" lines.
QStringList chainEntries(const QString& folder);
// "c4" and the base58 SHA-512 of the file, computed by python3.
QString pythonC4(const QString& file);
QString opensslMD5(const QString& file);
void writeFile(const QString& path, const QByteArray& bytes);
// "MD5(" path ")= " and the file's digest by openssl.
QString inputLine(const QString& path);
// The lines written to "input.txt" in the folder; its path.
QString writeInput(const QString& folder, const QStringList& lines);
// Checks the folder's history: the given number of schema-valid manifests named by generation,
// and a schema-valid chain listing each with its C4 computed by python3.
void expectValidHistory(const QString& folder, int generations);
// Runs the built mhl tool; its exit status.
int runTool(const QStringList& arguments, QString* output = nullptr);
QString toolPath();
} // namespace KXMHLTestSupport
