#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What the matcher knows of one clip: its files' names (last path components), its timecode
// range and its shooting date (after dateUTCByIgnoringTimeZone, in whole seconds).
struct KXClipMatchKeys
{
    QStringList fileNames;
    std::optional<qint64> startFrame;
    std::optional<qint64> endFrameInclusive;
    std::optional<qint64> shootingSeconds;
};

// What it knows of one log entry.
struct KXClipMatchCandidate
{
    QString fileName;
    std::optional<qint64> inFrame;
    std::optional<qint64> dateSeconds;
};

// The enabled criteria; all enabled ones must hold, and with none enabled nothing matches and no
// two clips are duplicates. Matching by file name compares exactly or ignoring letter case;
// duplicates by file name always compare exactly.
struct KXClipMatchRules
{
    enum class FileName { Off, Exact, IgnoringCase };
    FileName fileName = FileName::Off;
    bool timecode = false;
    bool date = false;
    double dateWindowSeconds = 30;
};

// The clip matching of the log imports without widgets. Each run precomputes per clip its
// file-name keys and ranges once; a match is then a hash lookup or a binary search, and the
// duplicate pairs are found through the same keys rather than by testing every pair. The
// results equal the all-pairs definitions (matches() and duplicates() against
// clipMatchesCandidate() and clipsAreDuplicates()).
class KXClipMatcher
{
public:
    static bool clipMatchesCandidate(const KXClipMatchKeys& clip, const KXClipMatchCandidate& candidate,
                                     const KXClipMatchRules& rules);
    // A is the later row's clip, B the earlier row's.
    static bool clipsAreDuplicates(const KXClipMatchKeys& a, const KXClipMatchKeys& b, const KXClipMatchRules& rules);
    // Whole seconds of a date after dateUTCByIgnoringTimeZone; none for an invalid date.
    static std::optional<qint64> secondsOfDate(const QDateTime& date);

    // Per clip the indices of its matching candidates, in candidate order.
    static std::vector<std::vector<qsizetype>> matches(const std::vector<KXClipMatchKeys>& clips,
                                                       const std::vector<KXClipMatchCandidate>& candidates,
                                                       const KXClipMatchRules& rules);
    // For the rows (clips in row order) the duplicate flags: row i and row j (i < j) are both
    // flagged when clipsAreDuplicates(row j, row i).
    static std::vector<bool> duplicates(const std::vector<KXClipMatchKeys>& rows, const KXClipMatchRules& rules);

    // The all-pairs definitions, for the tests.
    static std::vector<std::vector<qsizetype>> matchesAllPairs(const std::vector<KXClipMatchKeys>& clips,
                                                               const std::vector<KXClipMatchCandidate>& candidates,
                                                               const KXClipMatchRules& rules);
    static std::vector<bool> duplicatesAllPairs(const std::vector<KXClipMatchKeys>& rows, const KXClipMatchRules& rules);
};
