#pragma once

#include "model/KXModelForward.h"

#include <QIcon>
#include <QString>

// KXVideoClip(KXExtension): the clip's readable codec and import plug-in names. install()
// (at start-up) makes codecName the clip's answer everywhere (KXResourceOwner::codecName, the
// keys "codecName" and "fileTypeAndCodec") and adds the key
// "importPluginIdentifierHumanReadableString" to clips and "icon" to media files.
namespace KXVideoClipExtension {
// The codec table's name for the clip's codec code, else the code itself; without a leading
// "Apple ".
QString codecName(const KXVideoClip& clip);
// "<device name> Importer" for the input device registered under the clip's import plug-in,
// else "Unknown Source Device (fix in KXVideoClip)".
QString importPluginIdentifierHumanReadableString(const KXVideoClip& clip);
void install();
} // namespace KXVideoClipExtension

// KXVideoResource(KXThumbnail): the icon of the library volume the file lies on (the volume
// icon cache's when the library services run); null without a volume.
namespace KXVideoResourceThumbnail {
QIcon icon(const KXVideoResource& resource);
} // namespace KXVideoResourceThumbnail
