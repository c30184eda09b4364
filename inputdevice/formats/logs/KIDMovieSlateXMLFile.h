#pragma once

#include "platform/core/KPObject.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// One shot of a MovieSlate log. Keys: "timecodeInFrame" and "timecodeOutFrame" (integers,
// absolute frames on the clip's timecode scale), "fileName", "dateCreated" (date), "cam",
// "scene", "take", "roll", "filter" (strings), "circledTake" (boolean), "pictureRating" (number),
// "comments" (list of strings), "fps" (number). A value the log does not give is absent.
class KIDMovieSlateXMLClip : public KPObject
{
    KP_OBJECT(KIDMovieSlateXMLClip)
public:
    QVariant value(const QString& key) const { return mValues.value(key); }
    void setValue(const QString& key, const QVariant& value);
    QVariant timecodeInFrame() const { return value(QStringLiteral("timecodeInFrame")); }
    QVariant timecodeOutFrame() const { return value(QStringLiteral("timecodeOutFrame")); }
    QString fileName() const { return value(QStringLiteral("fileName")).toString(); }
    QDateTime dateCreated() const { return value(QStringLiteral("dateCreated")).toDateTime(); }
    QStringList comments() const { return value(QStringLiteral("comments")).toStringList(); }
    // File name, scene and take as far as given, for lists ("displayName").
    QString displayName() const;

    QVariant valueForKey(const QString& key) const override;

private:
    QVariantMap mValues;
};

using KIDMovieSlateXMLClipRef = std::shared_ptr<KIDMovieSlateXMLClip>;

// A MovieSlate XML log. An entry is any element holding a "fileName" child or a child whose name
// begins with "timecodeIn"; its values are child element texts (or attributes of the entry of that
// name). Frames come from "timecodeInFrame"/"timecodeOutFrame", or else from the timecode texts
// "timecodeIn"/"timecodeOut" ("HH:MM:SS:FF", ";" before the frames for drop frame) at the entry's
// "fps", else the nearest enclosing element's, else 24. Unknown elements are skipped; a file that
// cannot be read yields no entries (and a log line).
class KIDMovieSlateXMLFile : public KPObject
{
    KP_OBJECT(KIDMovieSlateXMLFile)
public:
    KIDMovieSlateXMLFile() = default;
    explicit KIDMovieSlateXMLFile(const QString& path) { initWithPath(path); }
    void initWithPath(const QString& path);

    QString path() const { return mPath; }
    QList<KIDMovieSlateXMLClipRef> clips() const { return mClips; }

    // The absolute frame of a timecode text at a rate; null when the text is not a timecode.
    static QVariant framesFromTimecodeText(const QString& text, double fps);

private:
    QString mPath;
    QList<KIDMovieSlateXMLClipRef> mClips;
};
