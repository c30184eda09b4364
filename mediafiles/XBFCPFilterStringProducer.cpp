/*
 * Loads the text template of a filter and turns binary filter data into the text forms embedded in
 * project XML. Templates, the encoder program and its data blobs are all found through
 * pathForResource(). One encoding runs the external xxencode program on a temporary file, the
 * other works in memory; the template is the shared state and is guarded by a mutex.
 */
#include "mediafiles/XBFCPFilterStringProducer.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/ipc/KPTask.h"
#include "mediafiles/XBLog.h"
#include "mediafiles/XBUUCoding.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

// Construction succeeds even when no template can be loaded; the template then stays unset.
XBFCPFilterStringProducer::XBFCPFilterStringProducer(const QString& templateName)
{
    const QString path = pathForResource(templateName, QStringLiteral("txt"));
    if (path.isEmpty()) {
        XB_LOG_ERROR(kpFormat("Can't init KXFilterStringProducer with template %@", templateName));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // Invalid bytes become replacement characters and a leading byte-order mark is dropped, so
    // either makes the round trip below differ.
    QString text = QString::fromUtf8(bytes);
    // Text that is not UTF-8 counts as unreadable.
    if (text.toUtf8() != bytes)
        return;
    setFilterTemplate(text);
}

// The first hit wins: main bundle, then the base library, then the rest. A main-bundle resource
// thus overrides a library's one of the same name.
QString XBFCPFilterStringProducer::pathForResource(const QString& name, const QString& type)
{
    const QString main = KPBundle::mainBundle().pathForResource(name, type);
    if (!main.isEmpty())
        return main;
    const KPBundle* own = KPBundle::bundleNamed(QStringLiteral("XandorackBase"));
    const QString base = own ? own->pathForResource(name, type) : QString();
    if (!base.isEmpty())
        return base;
    // The producers of higher libraries ship their templates among their own resources.
    for (const KPBundle* bundle : KPBundle::allBundles()) {
        const QString path = bundle->pathForResource(name, type);
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

// Returns a null string after logging whenever a step fails.
QString XBFCPFilterStringProducer::fcpxXMLEncodedXXStringFromData(const QByteArray& data)
{
    const QString program = pathForResource(QStringLiteral("xxencode"), QString());
    if (program.isEmpty()) {
        XB_LOG_ERROR_FUNCTION(QStringLiteral("xxencode not found"));
        return QString();
    }
    QByteArray blobs[2];
    const char* const blobNames[2] = {"fcpx_filter_data_prefix", "fcpx_filter_data_suffix"};
    for (int i = 0; i < 2; ++i) {
        QFile file(pathForResource(QString::fromLatin1(blobNames[i]), QStringLiteral("dat")));
        if (!file.open(QIODevice::ReadOnly)) {
            XB_LOG_ERROR_FUNCTION(kpFormat("Filter data %s not found", blobNames[i]));
            return QString();
        }
        blobs[i] = file.readAll();
    }
    const QByteArray all = blobs[0] + data + blobs[1];
    // Removed with its contents on return, so it has to outlive the xxencode run.
    QTemporaryDir folder(QDir(KPFolders::temporaryDirectory()).absoluteFilePath(QStringLiteral("xxencode-XXXXXX")));
    if (!folder.isValid()) {
        XB_LOG_ERROR_FUNCTION(QStringLiteral("Couldn't make a temporary folder for xxencode"));
        return QString();
    }
    const QString input = folder.filePath(QStringLiteral("allData.dat"));
    // The file appears under its name only on commit(), which must precede the launch.
    QSaveFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(all) != all.size() || !file.commit()) {
        XB_LOG_ERROR_FUNCTION(kpFormat("Couldn't write %@", input));
        return QString();
    }
    KPTask task(program, {QStringLiteral("-x"), input, QStringLiteral("allData.dat")});
    KPError error;
    if (!task.launch(&error)) {
        XB_LOG_ERROR_FUNCTION(kpFormat("Couldn't start xxencode: %@", error.localizedFailureReason()));
        return QString();
    }
    QStringList lines;
    QByteArray line;
    KPTask::Stream stream;
    while (task.readLine(&line, &stream, 60000))
        lines.append(QString::fromUtf8(line));
    const int status = task.waitUntilExit();
    // The loop below reads up to index 189, hence at least 190 lines.
    if (status != 0 || lines.size() < 190) {
        XB_LOG_ERROR_FUNCTION(kpFormat("xxencode failed (status %i, %li lines)", status, qlonglong(lines.size())));
        return QString();
    }
    QString result;
    // Uses 186 lines, each without its leading length character. With the usual 60 characters per
    // line that makes 11160, and 11140 after the final cut.
    for (qsizetype i = 4; i <= 189; ++i)
        result += lines.at(i).mid(1);
    result.replace(QLatin1Char('+'), QLatin1Char('*'));
    // left() with a negative count returns the whole string; qMax makes a result shorter than 20
    // characters come out empty instead.
    return result.left(qMax<qsizetype>(0, result.size() - 20));
}

QString XBFCPFilterStringProducer::fcpXMLEncodedUUStringFromData(const QByteArray& data)
{
    // The data is archived twice, so a reader has to unarchive twice after decoding.
    const QByteArray inner = KPKeyedArchiver::archivedDataWithRootObject(data);
    const QByteArray outer = KPKeyedArchiver::archivedDataWithRootObject(inner);
    return XBUUCoding::encode(outer, false);
}

// The copy is made while the lock is held, so the caller can use it freely afterwards.
QString XBFCPFilterStringProducer::filterTemplate() const
{
    std::lock_guard<std::mutex> lock(mTemplateMutex);
    return mFilterTemplate;
}

void XBFCPFilterStringProducer::setFilterTemplate(const QString& filterTemplate)
{
    std::lock_guard<std::mutex> lock(mTemplateMutex);
    mFilterTemplate = filterTemplate;
}
