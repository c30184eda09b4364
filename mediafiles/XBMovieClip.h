#pragma once

#include "mediafiles/rendering/KRPlayingEssentials.h"
#include "mediafiles/XBClip.h"

#include <QUrl>

// A clip of one movie file. Its metadata comes through the shared cache; subclasses read it
// (createMetadata) and choose the header info (createHeaderInfo).
class XBMovieClip : public XBClip, public KRPlayingEssentials
{
    KP_OBJECT(XBMovieClip)
public:
    // No clip (and "File path must not be nil" logged) without a path.
    bool initWithPath(const QString& path) override;

    // The file's size, read anew on every call.
    quint64 clipSize() const override;
    QString identifier() const override { return path(); }
    QString shortMovieIdentifier() const;
    QString clipNameFromFilename() const;
    // The file URL of the path (spaces and "#" kept in its local path); empty without a path.
    QUrl URIIdentifier() const override;
    QString name() const override { return clipNameFromFilename(); }
    QString fileFormat() const override;
    qint32 playingCateogory() const override { return 1; }
    QVariant frameCount() const override;
    qint32 duration() const override;
    QVariant inPoint() const override { return -1; }
    QVariant outPointInclusive() const override { return -1; }
    QString movieFilePath() const { return path(); }
    QString filePathForMovie() const { return path(); }

    qint32 headerType() const override { return XBClip::headerType(); }
    QString codec() const override { return XBClip::codec(); }
    QVariant fps() const override { return XBClip::fps(); }
    QVariant pixelWidth() const override { return XBClip::pixelWidth(); }
    QVariant pixelHeight() const override { return XBClip::pixelHeight(); }
    QString importPluginIdentifier() const override { return XBFile::importPluginIdentifier(); }
};
