#pragma once

#include <QColor>
#include <QString>
#include <QList>
#include <QHash>
#include <QStringList>
#include <memory>

class XBPlaceholder;

// The offload file selection step's summary box and log text, from the counts of a finished scan.
namespace KXOffloadMediaFileSelectionSummary {

enum class BoxState { Normal, Warning, DuplicatesNotAllowed };

// The box fills: normal (also while scanning), warning, and duplicates not allowed.
QColor colorForState(BoxState state);

struct Counts
{
    unsigned clips = 0;
    unsigned missing = 0;
    unsigned duplicates = 0;
    unsigned ignoredFolders = 0;
    unsigned ignoredFiles = 0;
};

struct Summary
{
    QString text; // empty, or the parts joined by " / " with a final "."
    BoxState state = BoxState::Normal;
    bool showsLogButton = false;
};

// The counts over the arranged top-level placeholders (clips, implied clips, rows of any kind
// that may be duplicates) and the scanner's ignored paths.
Counts countsForPlaceholders(const QList<std::shared_ptr<XBPlaceholder>>& arranged, const QStringList& ignoredFolders,
                             const QStringList& ignoredFiles);

// Whether likely duplicates among the arranged clips refuse Continue: they do unless duplicate
// or partial ingest is allowed.
bool duplicatesRefuseContinue(const QList<std::shared_ptr<XBPlaceholder>>& arranged, bool allowDuplicatesIngest,
                              bool allowPartialIngest);

// Without duplicate ingest the duplicates' part replaces the parts before it.
Summary summaryForCounts(const Counts& counts, bool allowDuplicatesIngest);

// The scanned folder, the ignored folders and files relative to it (paths outside it unchanged),
// and the note on what is always ignored.
// A path with a reason (a folder that cannot be entered or read) is followed by " (reason)".
QString detailedLogText(const QString& scanFolder, const QStringList& ignoredFolders, const QStringList& ignoredFiles,
                        const QHash<QString, QString>& reasons = {});

} // namespace KXOffloadMediaFileSelectionSummary
