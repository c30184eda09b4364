#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a manifest lists, read back for the tests.
struct KXMHLManifestEntry
{
    QString path;
    qint64 size = -1;
    QString md5;
};

// The schemas of the ASC MHL 2.0 fixtures and checks of written histories.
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
// Runs the built mhl tool; its exit status.
int runTool(const QStringList& arguments, QString* output = nullptr);
QString toolPath();
} // namespace KXMHLTestSupport
