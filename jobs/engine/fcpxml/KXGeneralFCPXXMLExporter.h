#pragma once

#include "model/KXModelForward.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

class KPManagedObjectID;

// The options of the FCP X XML exports (number values). Without an options dictionary every
// option is on; with one, a missing key is off.
inline const QString KXFCPXXMLExporterAddSlateInfoToClipName = QStringLiteral("addSlateInfoToClipName");
inline const QString KXFCPXXMLExporterBasicKeywords = QStringLiteral("basicKeywords");
inline const QString KXFCPXXMLExporterSingleFrameCuePoints = QStringLiteral("singleFrameCuePoints");
inline const QString KXFCPXXMLExporterMultiFrameCuePoints = QStringLiteral("multiFrameCuePoints");
inline const QString KXFCPXXMLExporterMarkRejected = QStringLiteral("markRejected");
inline const QString KXFCPXXMLExporterAddMetadata = QStringLiteral("addMetadata");

// The template of the exports (UTF-8), a resource of the jobs library.
inline const QString KXFCPXXMLTemplateName = QStringLiteral("fcpxxmlexport_template_v2");
inline const QString KXFCPXXMLTemplateType = QStringLiteral("xml");

// Writes the FCP X XML document of the outputs of one render configuration: one event named
// after the folder, one format per distinct clip format, one asset (the rendered movie) and one
// compound clip per task, and a reference clip per task with its note, keywords, markers and
// ratings. Every value put into the document is XML-escaped, and the assets' sources are
// percent-encoded file URLs. Keeps no state.
class KXGeneralFCPXXMLExporter
{
public:
    // Reads the library in a background context of its own; none (logged) without tasks or
    // folder, or without the template.
    std::optional<QString> fcpXmlForRenderTaskIDs(const QList<KPManagedObjectID>& renderTaskIDs,
                                                  const KPManagedObjectID& renderConfigurationID,
                                                  const KPManagedObjectID& folderID,
                                                  const std::optional<QVariantMap>& options) const;
    // The same over objects of one context, on its thread. A task without a configuration of
    // the given configuration's preset name, or without a source version, is left out (logged).
    static std::optional<QString> fcpXmlForRenderTasks(const QList<KXRenderTaskRef>& tasks,
                                                       const KXRenderConfigurationRef& configuration,
                                                       const KXFolderRef& folder, const std::optional<QVariantMap>& options);
    // The template text; a null string when the resource cannot be read.
    static QString templateText();
};
