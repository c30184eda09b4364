/*
 * Sets up a clip of one movie file and answers its names, format and size from the path, its frame
 * count from the header info.
 */
#include "mediafiles/XBMovieClip.h"

#include "platform/core/KPPathString.h"
#include "extensions/files/KUFileManagerVDF.h"
#include "mediafiles/XBHeaderInfo.h"
#include "mediafiles/XBLog.h"

bool XBMovieClip::initWithPath(const QString& path)
{
    XBClip::initWithPath(path);
    if (path.isNull()) {
        XB_LOG_ERROR(QStringLiteral("File path must not be nil"));
        return false;
    }
    loadMetadata();
    // Header info that is already there after loadMetadata() is kept; createHeaderInfo() runs only
    // when there is none.
    if (!headerInfo())
        createHeaderInfo();
    return true;
}

quint64 XBMovieClip::clipSize() const
{
    return KUFileManagerVDF::filesizeVDF(path());
}

QString XBMovieClip::shortMovieIdentifier() const
{
    return kpLastPathComponent(path());
}

QString XBMovieClip::clipNameFromFilename() const
{
    return kpStringByDeletingPathExtension(kpLastPathComponent(path()));
}

QUrl XBMovieClip::URIIdentifier() const
{
    const QString p = identifier();
    return p.isEmpty() ? QUrl() : QUrl::fromLocalFile(p);
}

QString XBMovieClip::fileFormat() const
{
    return kpPathExtension(path());
}

QVariant XBMovieClip::frameCount() const
{
    const auto info = headerInfo();
    return info ? info->frameCount() : QVariant();
}

qint32 XBMovieClip::duration() const
{
    // An invalid frame count, as when there is no header info, becomes a duration of 0.
    return qint32(frameCount().toLongLong());
}
