#pragma once

#include "model/KXModelForward.h"

#include <QString>
#include <QUrl>
#include <functional>

inline const QString KXOpenClipsInFCPXAfterExportKey = QStringLiteral("openClipsInFCPXAfterExport");

// KXRenderJob(KXCreateFCPXXML): the FCP X XML file of one render configuration's outputs,
// written into the configuration's destination folder. A render job's success hook does
// nothing (KXActivityJob's), so the file is written only when a client asks for it.
namespace KXRenderJobFCPXXML {

// Shows one alert: title, message, button. Headless programs log it.
using AlertPresenter = std::function<void(const QString& title, const QString& message, const QString& button)>;
void setAlertPresenter(AlertPresenter presenter);

// Registers "openClipsInFCPXAfterExport" (off).
void registerDefaults();
// Writes "<UUID>.fcpxml" into the configuration's destination folder under a temporary name,
// then renames it; a failed write is logged and leaves nothing. Answers the path written, or a
// null string. Opens it afterwards when "openClipsInFCPXAfterExport" is on.
QString createFCXPXMLForConfiguration(const KXRenderJobRef& job, const KXRenderConfigurationRef& configuration);
// There is no Final Cut Pro X on this system: the alert "Could not open file with Final Cut Pro
// X" / "Make sure Final Cut Pro X is running" / "OK".
void openFCPXXMLFileURL(const QUrl& url);

} // namespace KXRenderJobFCPXXML
