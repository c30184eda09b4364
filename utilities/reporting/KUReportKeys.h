/*
 * Gives each observable property of the report flows one shared key, so that the side that
 * announces a change and the side that listens use the same spelling. The constants are inline, so
 * all sources that include them share one object per key.
 */
#pragma once

#include <QString>

// The observable keys of the report flows (KUCrashReporter, KUBugReporter), which their windows
// bind to.
namespace KUReportKeys {
// Each text equals its constant's name. Code that uses the plain text instead of the constant has
// to be changed along with it.
inline const QString state = QStringLiteral("state");
inline const QString reporterName = QStringLiteral("reporterName");
inline const QString reporterEmailAddress = QStringLiteral("reporterEmailAddress");
inline const QString reportDescription = QStringLiteral("reportDescription");
// KUCrashReporter declares no accessor for this key, nor for reportType, reportAttachment and
// openInMailEnabled below.
inline const QString reportTitle = QStringLiteral("reportTitle");
inline const QString reportType = QStringLiteral("reportType");
inline const QString reportAttachment = QStringLiteral("reportAttachment");
inline const QString showStartupNotice = QStringLiteral("showStartupNotice");
inline const QString showDetails = QStringLiteral("showDetails");
inline const QString didLoad = QStringLiteral("didLoad");
inline const QString windowTitle = QStringLiteral("windowTitle");
inline const QString startupNoteText = QStringLiteral("startupNoteText");
inline const QString windowVisible = QStringLiteral("windowVisible");
inline const QString sendEnabled = QStringLiteral("sendEnabled");
inline const QString openInMailEnabled = QStringLiteral("openInMailEnabled");
inline const QString sendButtonTitle = QStringLiteral("sendButtonTitle");
inline const QString progressVisible = QStringLiteral("progressVisible");
inline const QString progressIndeterminate = QStringLiteral("progressIndeterminate");
inline const QString progressAnimating = QStringLiteral("progressAnimating");
// A fraction from 0 to 1 in KUCrashReporter, not a percentage.
inline const QString progressValue = QStringLiteral("progressValue");
inline const QString progressText = QStringLiteral("progressText");
} // namespace KUReportKeys
