/*
 * Converts a scanned EDL file into dictionaries for display and matching. initWithURL lets
 * KIDEDLScanner do the parsing, copies title, rate and drop flag, and turns the events into blocks
 * through blockDictionaryWithNumber, in the scanner's order. An event with unreadable timecodes is
 * logged and kept as a marked block, while a failed scan yields no object at all.
 */
#include "app/exchange/formats/KXEDL.h"

#include "inputdevice/formats/edl/KIDEDLScanner.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"

#include <QFileInfo>

KP_REGISTER_CLASS(KXEDL, KPObject);

namespace {
// The array holds two timecodes in a row, in at 0 and out at 4, so from must be 0 or 4. With {1,
// 0, 0, 0, 1, 0, 5, 12} and from 4 the text is "01:00:05.12".
QString kxTimecodeText(const std::array<int, 8>& n, int from)
{
    return QString::asprintf("%02i:%02i:%02i.%02i", n[from], n[from + 1], n[from + 2], n[from + 3]);
}

void kxLogEDL(const QString& message)
{
    KULogger::logMessage(message, 0, QStringLiteral("error"), QStringLiteral("xandorack"),
                         QVariantMap{{QStringLiteral("class"), QStringLiteral("KXEDL")}}, false);
}
} // namespace

std::shared_ptr<KXEDL> KXEDL::initWithURL(const QUrl& url)
{
    auto edl = std::make_shared<KXEDL>();
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    edl->mFilename = QFileInfo(path).fileName();
    QString error;
    const std::optional<KIDEDLScan> scan = KIDEDLScanner::scanFile(path, &error);
    if (!scan) {
        kxLogEDL(QStringLiteral("Couldn't decode EDL (%1) from %2").arg(error, url.toString()));
        return nullptr;
    }
    edl->mName = scan->title;
    edl->mHasName = scan->hasTitle;
    edl->mFps = scan->fps;
    edl->mDrop = scan->drop;
    for (const KIDEDLScannedEvent& event : scan->events) {
        const QString in = event.source ? kxTimecodeText(*event.source, 0) : QString();
        const QString out = event.source ? kxTimecodeText(*event.source, 4) : QString();
        QVariantMap block =
            blockDictionaryWithNumber(event.number, event.reel, event.type, in, out, event.effectiveName(), event.longReel);
        // The mark lets readers tell a failed timecode from a real one without parsing the empty
        // texts; KXEDLPanelMatching::blockFrames tests it first.
        if (!event.source) {
            block.insert(unreadableKey, true);
            block.insert(lineKey, event.line);
            kxLogEDL(QStringLiteral("EDL %1 line %2: unreadable timecode in event %3")
                         .arg(edl->mFilename)
                         .arg(event.line)
                         .arg(event.numberText));
        }
        edl->mClips.append(block);
    }
    return edl;
}

// Empty reel, type, name and long reel leave their keys out, so a reader can test for presence.
// The timecodes are inserted even when empty.
QVariantMap KXEDL::blockDictionaryWithNumber(qint64 number, const QString& reel, const QString& type,
                                             const QString& timecodeIn, const QString& timecodeOut,
                                             const QString& clipFilename, const QString& longReel)
{
    QVariantMap block;
    block.insert(indexKey, number);
    if (!reel.isEmpty())
        block.insert(shortReelKey, reel);
    if (!type.isEmpty())
        block.insert(typeKey, type);
    block.insert(tcInKey, timecodeIn);
    block.insert(tcOutKey, timecodeOut);
    if (!clipFilename.isEmpty())
        block.insert(nameKey, clipFilename);
    if (!longReel.isEmpty())
        block.insert(longReelKey, longReel);
    block.insert(niceReelKey, KIDEDLScanner::niceReel(longReel, reel));
    return block;
}
