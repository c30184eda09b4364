#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>

// An EDL in the CMX 3600 layout read for the library-wide EDL panel: title, rate, drop flag and
// one block per event line. A block is a dictionary with "index" (integer), "shortReel", "type",
// "tcIn" and "tcOut" ("HH:MM:SS.FF"), "name", "longReel" and "niceReel"; a key is set only when
// its value was read, "index", "tcIn", "tcOut" and "niceReel" always. A block whose timecodes do
// not scan holds empty "tcIn" and "tcOut", "unreadable" true and the file's "line".
class KXEDL : public KPObject
{
    KP_OBJECT(KXEDL)
public:
    static inline const QString indexKey = QStringLiteral("index");
    static inline const QString shortReelKey = QStringLiteral("shortReel");
    static inline const QString typeKey = QStringLiteral("type");
    static inline const QString tcInKey = QStringLiteral("tcIn");
    static inline const QString tcOutKey = QStringLiteral("tcOut");
    static inline const QString nameKey = QStringLiteral("name");
    static inline const QString longReelKey = QStringLiteral("longReel");
    static inline const QString niceReelKey = QStringLiteral("niceReel");
    static inline const QString unreadableKey = QStringLiteral("unreadable");
    static inline const QString lineKey = QStringLiteral("line");

    // Null (and an error entry) when the file cannot be read.
    static std::shared_ptr<KXEDL> initWithURL(const QUrl& url);
    static QVariantMap blockDictionaryWithNumber(qint64 number, const QString& reel, const QString& type,
                                                 const QString& timecodeIn, const QString& timecodeOut,
                                                 const QString& clipFilename, const QString& longReel);

    QString name() const { return mName; }
    void setName(const QString& name) { mName = name; }
    bool hasName() const { return mHasName; }
    QString filename() const { return mFilename; }
    void setFilename(const QString& filename) { mFilename = filename; }
    float fps() const { return mFps; }
    void setFps(float fps) { mFps = fps; }
    bool drop() const { return mDrop; }
    void setDrop(bool drop) { mDrop = drop; }
    QList<QVariantMap> clips() const { return mClips; }

private:
    QString mName;
    bool mHasName = false;
    QString mFilename;
    float mFps = 0;
    bool mDrop = false;
    QList<QVariantMap> mClips;
};

using KXEDLRef = std::shared_ptr<KXEDL>;
