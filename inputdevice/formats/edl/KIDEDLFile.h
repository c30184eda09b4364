#pragma once

#include "inputdevice/formats/edl/KIDEDLScanner.h"
#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class KIDEDLFile;

// One video event of an EDL: its number as written, clip name, reel and source points as
// absolute frames. The out index is the first frame after the event, as the list writes it,
// unless the user default "edlInOutPointInclusive" is off: then it is the event's last frame.
// An event whose timecodes do not scan has no indexes and is never matched.
class KIDEDLEvent : public KPObject
{
    KP_OBJECT(KIDEDLEvent)
public:
    static inline const QString inOutPointInclusiveKey = QStringLiteral("edlInOutPointInclusive");

    std::shared_ptr<KIDEDLFile> edl() const { return mEDL.lock(); }
    QString identifier() const { return mScanned.numberText; }
    QString name() const { return mScanned.effectiveName(); }
    QString shortReel() const { return mScanned.reel; }
    QString type() const { return mScanned.type; }
    qint32 line() const { return mScanned.line; }
    bool hasReadableTimecodes() const { return mScanned.hasReadableTimecodes(); }
    std::optional<qint64> tcInIndexWithFps(double fps, bool drop) const;
    std::optional<qint64> tcOutIndexWithFps(double fps, bool drop) const;
    // The out index with the inclusive setting given rather than read.
    std::optional<qint64> tcOutIndexWithFps(double fps, bool drop, bool inclusive) const;
    // "<file> - <number> <clip name or reel>", for lists.
    QString displayName() const;
    const KIDEDLScannedEvent& scanned() const { return mScanned; }

    QVariant valueForKey(const QString& key) const override;

private:
    friend class KIDEDLFile;
    std::weak_ptr<KIDEDLFile> mEDL;
    KIDEDLScannedEvent mScanned;
};

using KIDEDLEventRef = std::shared_ptr<KIDEDLEvent>;

// A CMX 3600 EDL read for the EDL import (its events refer to it weakly: whoever keeps the events
// keeps the file): its rate (below 1 when it states none), drop flag,
// file name and video events (audio-only events are left out). A file that cannot be read has
// no events and a log line.
class KIDEDLFile : public KPObject
{
    KP_OBJECT(KIDEDLFile)
public:
    static std::shared_ptr<KIDEDLFile> fileWithPath(const QString& path);
    void initWithPath(const QString& path);

    QString path() const { return mPath; }
    QString filename() const { return mFilename; }
    QString title() const { return mTitle; }
    float fps() const { return mFps; }
    bool drop() const { return mDrop; }
    QList<KIDEDLEventRef> events() const { return mEvents; }
    bool isReadable() const { return mReadable; }

private:
    QString mPath;
    QString mFilename;
    QString mTitle;
    float mFps = 0;
    bool mDrop = false;
    bool mReadable = false;
    QList<KIDEDLEventRef> mEvents;
};

using KIDEDLFileRef = std::shared_ptr<KIDEDLFile>;
