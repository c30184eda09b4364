#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One slice event of an archive run: a slice opens (start, resume) or closes (pause: the tape is
// full; end) on a tape at a block.
struct KXArchiveSliceEvent
{
    enum Type : qint32 { Start = 0, Pause = 1, Resume = 2, End = 3 };
    qint32 eventType = Start;
    QString tapeIdentifier;
    quint64 blockNumber = 0;
    bool operator==(const KXArchiveSliceEvent&) const = default;
};

using KXArchiveSliceEvents = QList<KXArchiveSliceEvent>;

Q_DECLARE_METATYPE(KXArchiveSliceEvent)
Q_DECLARE_METATYPE(KXArchiveSliceEvents)
