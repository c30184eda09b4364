/*
 * Turns the rows and ignored paths of a scan into counts, then the counts into one line of text, a
 * state and a fill colour for the step's box. The functions keep no state: countsForPlaceholders
 * feeds summaryForCounts, whose state goes to colorForState. duplicatesRefuseContinue goes over
 * the rows by itself, since it needs a yes or no about clips instead of totals. detailedLogText
 * writes the longer list for the log.
 */
#include "app/ingest/KXOffloadMediaFileSelectionSummary.h"

#include "app/ingest/KXMediaFileSelectionRules.h"
#include "mediafiles/XBPlaceholder.h"

namespace KXOffloadMediaFileSelectionSummary {

namespace {

// Zero takes the plural pattern like every number but 1: a count of 1 gives "Missing 1 implied
// file", 3 gives "Missing 3 implied files".
QString kxCountedText(unsigned count, const char* one, const char* many)
{
    return QString::fromLatin1(count == 1 ? one : many).arg(count);
}

void kxAppendPart(QString& text, const QString& part)
{
    if (!text.isEmpty())
        text += QStringLiteral(" / ");
    text += part;
}

} // namespace

QColor colorForState(BoxState state)
{
    switch (state) {
    case BoxState::Warning:
        return QColor::fromHsvF(0.12f, 0.9f, 1.0f);
    case BoxState::DuplicatesNotAllowed:
        return QColor::fromRgbF(0.947f, 0.701f, 0.707f);
    case BoxState::Normal:
        // Leaves the switch for the final return, so a value outside the enumerators gets the
        // normal fill too.
        break;
    }
    return QColor::fromRgbF(0.92f, 0.953f, 0.952f);
}

Counts countsForPlaceholders(const QList<std::shared_ptr<XBPlaceholder>>& arranged, const QStringList& ignoredFolders,
                             const QStringList& ignoredFiles)
{
    Counts counts;
    for (const auto& placeholder : arranged) {
        const auto* file = dynamic_cast<const XBFilePlaceholder*>(placeholder.get());
        if (!file)
            continue;
        // A clip row without a clip behind it counts both as a clip and as missing. Two clip rows,
        // one of them empty, and a plain file row of probability 0.2 give clips 2, missing 1,
        // duplicates 1.
        if (const auto* clip = dynamic_cast<const XBClipPlaceholder*>(file)) {
            ++counts.clips;
            if (!clip->clip())
                ++counts.missing;
        }
        if (file->duplicateProbability() > 0)
            ++counts.duplicates;
    }
    counts.ignoredFolders = unsigned(ignoredFolders.size());
    counts.ignoredFiles = unsigned(ignoredFiles.size());
    return counts;
}

bool duplicatesRefuseContinue(const QList<std::shared_ptr<XBPlaceholder>>& arranged, bool allowDuplicatesIngest,
                              bool allowPartialIngest)
{
    if (allowDuplicatesIngest || allowPartialIngest)
        return false;
    for (const auto& placeholder : arranged) {
        // Plain file rows are passed over here, although countsForPlaceholders adds them to the
        // duplicates.
        const auto* clip = dynamic_cast<const XBClipPlaceholder*>(placeholder.get());
        if (clip && clip->duplicateProbability() > 0)
            return true;
    }
    return false;
}

Summary summaryForCounts(const Counts& counts, bool allowDuplicatesIngest)
{
    Summary summary;
    summary.showsLogButton = counts.ignoredFolders > 0 || counts.ignoredFiles > 0;
    // Duplicates settle the state first; the other reasons for a warning are looked at when there
    // are none.
    if (counts.duplicates > 0)
        summary.state = allowDuplicatesIngest ? BoxState::Warning : BoxState::DuplicatesNotAllowed;
    else if (counts.missing > 0 || summary.showsLogButton || counts.clips == 0)
        summary.state = BoxState::Warning;

    QString text;
    if (counts.clips == 0)
        kxAppendPart(text, QStringLiteral("Ingesting NO clips"));
    if (counts.missing > 0)
        kxAppendPart(text, kxCountedText(counts.missing, "Missing %1 implied file", "Missing %1 implied files"));
    // With 10 clips, 2 missing, 1 duplicate and 3 ignored files, allowed duplicates give "Missing
    // 2 implied files / Found 1 duplicate file / Skipped 3 ignored files."; otherwise the text
    // starts at "Found 1 duplicate file", and the skipped part still follows.
    if (counts.duplicates > 0) {
        const QString part = kxCountedText(counts.duplicates, "Found %1 duplicate file", "Found %1 duplicate files");
        if (allowDuplicatesIngest)
            kxAppendPart(text, part);
        else
            text = part;
    }
    if (counts.ignoredFolders > 0)
        kxAppendPart(text, kxCountedText(counts.ignoredFolders, "Skipped %1 ignored folder", "Skipped %1 ignored folders"));
    if (counts.ignoredFiles > 0)
        kxAppendPart(text, kxCountedText(counts.ignoredFiles, "Skipped %1 ignored file", "Skipped %1 ignored files"));
    // An empty text stays empty, without a lone full stop, because refreshProgressBox tests for
    // that.
    if (!text.isEmpty())
        text += QLatin1Char('.');
    summary.text = text;
    return summary;
}

QString detailedLogText(const QString& scanFolder, const QStringList& ignoredFolders, const QStringList& ignoredFiles,
                        const QHash<QString, QString>& reasons)
{
    QString text = QStringLiteral("Scanned path: %1\n").arg(scanFolder);
    const auto appendPaths = [&](const char* heading, const QStringList& paths) {
        if (paths.isEmpty())
            return;
        text += QString::fromLatin1(heading);
        // Reasons are keyed by the path as the scanner gave it, so the lookup uses the full path
        // and not the shortened one being printed.
        for (const QString& path : paths)
            text += QStringLiteral("    ") + KXMediaFileSelectionRules::relativePathFromFolder(path, scanFolder) +
                    (reasons.contains(path) ? QStringLiteral(" (%1)").arg(reasons.value(path)) : QString()) +
                    QLatin1Char('\n');
    };
    appendPaths("\n** Folders ignored:\n", ignoredFolders);
    appendPaths("\n** Files ignored:\n", ignoredFiles);
    text +=
        QStringLiteral("\n\n** Note:\nYou can adjust which files and folders are ignored in the \"Ingest\" preferences.\n"
                       "In addition to the preferences the following files are always ignored:\n"
                       "  - Mac OS X resource fork files (starting with ._)\n"
                       "  - md5 and sha1 files created by Xandorack\n");
    return text;
}

} // namespace KXOffloadMediaFileSelectionSummary
