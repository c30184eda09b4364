#pragma once

#include "model/KXModelForward.h"

#include <QString>

class KXVideoResource;

// KXVideoResource(KXDisplay): a file's size as the operator reads it. Registered as the keys
// "fileSizeSummary", "companionsIncludedFileSizeSummary", "sequenceFileSizeSummary",
// "singleFileSizeSummary" and "companionsIncludedFileSize" of KXVideoResource. A companion
// file's size is that of its resource on the resource's volume, else of its oldest resource.
namespace KXVideoResourceDisplay {

// The first of the three texts below that is not null, else "?".
QString fileSizeSummary(const KXVideoResource& resource);
// " 2.0 MB in two Companion files": the resource with the clip's companion files; null unless the
// owner is a clip.
QString companionsIncludedFileSizeSummary(const KXVideoResource& resource);
// "About 1.2 GB in 40 files"; null unless a sequence.
QString sequenceFileSizeSummary(const KXVideoResource& resource);
// "1.2 MB (1.234.567 bytes)"; null for a sequence.
QString singleFileSizeSummary(const KXVideoResource& resource);
// The resource's own size plus its clip's companion files.
quint64 companionsIncludedFileSize(const KXVideoResource& resource);
// "R3D", "MXF" or "Companion" by the clip's import plug-in.
QString companionKindWord(const QString& importPluginIdentifier);

} // namespace KXVideoResourceDisplay
