/*
 * Loads an EDL through KIDEDLScanner and offers its video events as objects that give frame
 * indices, a display name and values by key. Loading clears the event list, scans the file, stores
 * title, rate and drop flag, then wraps each video event with a link back to its file. Events keep
 * the scanned timecode fields and compute frame numbers only when asked, at the rate the caller
 * passes.
 */
#include "inputdevice/formats/edl/KIDEDLFile.h"

#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"

#include <QFileInfo>

KP_REGISTER_CLASS(KIDEDLEvent, KPObject);
KP_REGISTER_CLASS(KIDEDLFile, KPObject);

namespace {
void kidLogEDLError(const QString& message)
{
    KULogger::logMessage(message, 0, QStringLiteral("error"), QStringLiteral("KorvaneInputDevice"),
                         QVariantMap{{QStringLiteral("class"), QStringLiteral("KIDEDLFile")}}, false);
}
} // namespace

std::optional<qint64> KIDEDLEvent::tcInIndexWithFps(double fps, bool drop) const
{
    // Without source timecodes, or with a rate below one frame per second, there is no index to
    // give.
    if (!mScanned.source || fps < 1)
        return std::nullopt;
    const auto& n = *mScanned.source;
    return KIDEDLScanner::frameIndex(n[0], n[1], n[2], n[3], fps, drop);
}

std::optional<qint64> KIDEDLEvent::tcOutIndexWithFps(double fps, bool drop) const
{
    // Reads the user's in/out setting on each call, so a changed preference applies without
    // reloading the EDL.
    return tcOutIndexWithFps(fps, drop, KPUserDefaults::standardUserDefaults().boolForKey(inOutPointInclusiveKey));
}

std::optional<qint64> KIDEDLEvent::tcOutIndexWithFps(double fps, bool drop, bool inclusive) const
{
    if (!mScanned.source || fps < 1)
        return std::nullopt;
    const auto& n = *mScanned.source;
    // The first four fields are the in point, the last four the out point. For an out timecode at
    // frame 100 the result is 100 when inclusive, otherwise 99, the frame before it.
    return KIDEDLScanner::frameIndex(n[4], n[5], n[6], n[7], fps, drop) - (inclusive ? 0 : 1);
}

QString KIDEDLEvent::displayName() const
{
    const auto file = edl();
    // Gives "cut.edl - " and the identifier, then the event's name, or its short reel if the name
    // is blank. The file part is dropped when the link to the file yields nothing.
    QString text = (file ? file->filename() + QStringLiteral(" - ") : QString()) + identifier();
    if (!name().trimmed().isEmpty())
        text += QStringLiteral(" ") + name().trimmed();
    else if (!shortReel().isEmpty())
        text += QStringLiteral(" ") + shortReel();
    return text;
}

QVariant KIDEDLEvent::valueForKey(const QString& key) const
{
    if (key == QLatin1String("identifier"))
        return identifier();
    if (key == QLatin1String("name"))
        return name();
    if (key == QLatin1String("shortReel"))
        return shortReel();
    if (key == QLatin1String("type"))
        return type();
    if (key == QLatin1String("displayName"))
        return displayName();
    if (key == QLatin1String("filename")) {
        const auto file = edl();
        return file ? file->filename() : QString();
    }
    return KPObject::valueForKey(key);
}

std::shared_ptr<KIDEDLFile> KIDEDLFile::fileWithPath(const QString& path)
{
    // The shared pointer must exist before initWithPath runs, because the events take their link
    // to the file from it.
    auto file = std::make_shared<KIDEDLFile>();
    file->initWithPath(path);
    return file;
}

void KIDEDLFile::initWithPath(const QString& path)
{
    mPath = path;
    mFilename = QFileInfo(path).fileName();
    mEvents.clear();
    QString error;
    const std::optional<KIDEDLScan> scan = KIDEDLScanner::scanFile(path, &error);
    // A failed scan is logged and leaves the file unreadable with an empty event list.
    mReadable = scan.has_value();
    if (!scan) {
        kidLogEDLError(QStringLiteral("Couldn't read EDL (%1) from %2").arg(error, path));
        return;
    }
    mTitle = scan->title;
    mFps = scan->fps;
    mDrop = scan->drop;
    // The events point back at their file; a file made without a shared owner gives none.
    const std::shared_ptr<KIDEDLFile> self = std::dynamic_pointer_cast<KIDEDLFile>(weak_from_this().lock());
    for (const KIDEDLScannedEvent& scanned : scan->events) {
        if (!scanned.isVideo())
            continue;
        // An unreadable timecode is only logged; the event is still added.
        if (!scanned.hasReadableTimecodes())
            kidLogEDLError(QStringLiteral("EDL %1 line %2: unreadable timecode in event %3")
                               .arg(mFilename)
                               .arg(scanned.line)
                               .arg(scanned.numberText));
        auto event = std::make_shared<KIDEDLEvent>();
        event->mEDL = self;
        event->mScanned = scanned;
        mEvents.append(event);
    }
}
