#pragma once

#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class KDManagedObjectContext;

// The rate of an "edlFpsIndex" choice: 0 23.976, 1 24, 2 25, 3 29.97, 4 30, 5 50, 6 59.94, 7 60,
// 8 23.976 drop, 9 29.97 drop, 10 59.94 drop; none outside the table.
struct KXEDLRate
{
    double fps = 0;
    bool drop = false;
};
std::optional<KXEDLRate> kxEDLRateForFpsIndex(qint64 index);

// The settings of the library-wide EDL panel (user defaults of the same names).
struct KXEDLPanelSettings
{
    bool matchTimecode = true;
    bool matchClipname = false;
    bool matchReelname = true;
    bool outPointInclusive = true;
    bool stripFileExtension = true;
    bool addHandles = true;
    qint64 handlesFrames = 10;
    qint64 edlFpsIndex = 0;

    static QStringList keys();
    static KXEDLPanelSettings fromUserDefaults();
    // Registers the defaults when "matchTimecode" is absent.
    static void initUserDefaults();
    // The settings a new pass follows (all but the handles).
    bool sameMatching(const KXEDLPanelSettings& other) const;
};

// What a pass knows of a library clip, read once per pass in a background context.
struct KXEDLClipSnapshot
{
    KPManagedObjectID objectID;
    QString name;
    QString reelName;
    std::optional<qint64> startFrame;
    std::optional<qint64> endFrameInclusive;
    qint64 duration = 0;
};

// One event's result: its frames (none when its timecodes do not scan) and the clips found
// (indices into the snapshot).
struct KXEDLPanelMatch
{
    std::optional<qint64> inPoint;
    std::optional<qint64> outPoint;
    std::vector<qsizetype> clips;
};

// A version cut to an event with handles.
struct KXEDLVersionCut
{
    qint64 inPoint = 0;
    qint64 outPointInclusive = 0;
    qint64 handlesIn = 0;
    qint64 handlesOut = 0;
    bool clipped = false;
};

// The panel's matching, without widgets: every test is a plain comparison (names and reels
// ignoring letter case, never patterns), an event whose inclusive out precedes its in or whose
// timecodes do not scan matches nothing.
namespace KXEDLPanelMatching {
// The blocks the panel lists: those whose "type" holds a "V" or that have none.
QList<QVariantMap> listedBlocks(const QList<QVariantMap>& blocks);
// The in and inclusive out frames of a block at the rate.
std::optional<std::pair<qint64, qint64>> blockFrames(const QVariantMap& block, const KXEDLRate& rate, bool outPointInclusive);
bool clipMatches(const KXEDLClipSnapshot& clip, const QVariantMap& block, qint64 in, qint64 out,
                 const KXEDLPanelSettings& settings);
// Every block against every clip; stops early (with the results so far) once mayRun answers false.
QList<KXEDLPanelMatch> match(const QList<QVariantMap>& blocks, const std::vector<KXEDLClipSnapshot>& clips,
                             const KXEDLPanelSettings& settings, const KXEDLRate& rate,
                             const std::function<bool()>& mayRun = {});
// Every video clip of the context (locked by the caller).
std::vector<KXEDLClipSnapshot> snapshot(KDManagedObjectContext* context);
KXEDLVersionCut cut(qint64 edlIn, qint64 edlOut, qint64 clipStart, qint64 frameCount, const KXEDLPanelSettings& settings);
// "Created with EDL <title>" and its handles text.
QString commentText(const QString& title, const KXEDLVersionCut& cut, const KXEDLPanelSettings& settings);
// The text on a line of its own after an existing comment, else the text.
QString appendedComment(const QString& existing, const QString& text);
} // namespace KXEDLPanelMatching
