#pragma once

#include <QString>

class KXCameraInfo;
class KXProductionInfo;
class KXUserInfo;

// The report hooks of the library entities for the entity XML writer, and the values of the small
// entities (camera, production and user infos), also keys of their classes.
namespace KXReportAttributes {
// Registers every entity's hooks with KDXMLGenerateProviders, once; any thread.
void registerXMLGenerateProviders();

// The camera's stored identifier.
QString cameraIdentifier(const KXCameraInfo& info);
// The stored crew field ("director", "cinematographer", "cameraAssistant", "producer",
// "production", "location") unless nil, else the distinct values of the project folder's clips.
QString aggregatedPropertyForKey(const KXProductionInfo& info, const QString& key);
QString ratingIcon(const KXUserInfo& info);
QString flagIconURL(const KXUserInfo& info);
QString labelIconURL(const KXUserInfo& info);
} // namespace KXReportAttributes
