#pragma once

#include <QString>

// What the export wizards share: the subtitle of their clip step, the atomic UTF-8 write and
// their alerts.
namespace KXExchangeWizardSupport {

// "Project" for folder type 20003, "Bin" for 20005, "Folder" for any other.
QString folderKindWord(qint64 folderType);
// "1 Clip selected from %@ %@" for one, "%d Clips selected from %@ %@" otherwise.
QString clipsSelectedSubtitle(qsizetype count, qint64 folderType, const QString& binName);
// The text as UTF-8 into the file, replaced as a whole (flushed to disk before the rename);
// false with the system's text in `error`.
bool writeAtomically(const QString& path, const QString& text, QString* error);
// A critical alert with one "OK" button.
void showCriticalAlert(const QString& message, const QString& informativeText);
// "Could not export" with the writer's logged reason: the writer gave no text.
void showCouldNotExport(const QString& reason);

} // namespace KXExchangeWizardSupport
