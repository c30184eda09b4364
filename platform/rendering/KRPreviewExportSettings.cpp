/*
 * Keeps the preview file type and frame index as keyed values in the inherited settings store,
 * with typed accessors converting on the way in and out.
 */
#include "platform/rendering/KRPreviewExportSettings.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KRPreviewExportSettings, KRExportSettings);

namespace {
const QString kKRFileType = QStringLiteral("fileType");
const QString kKRPreviewFrameIndex = QStringLiteral("previewFrameIndex");
} // namespace

QList<KRSettings::Level> KRPreviewExportSettings::classSettingLevels()
{
    // This class's own level must stay last: the constructor declares only what last() returns.
    return KRExportSettings::classSettingLevels() +
           QList<Level>{{staticClassName(),
                         {{kKRFileType, Kind::Integer, qint64(1)}, {kKRPreviewFrameIndex, Kind::Integer, qint64(0)}}}};
}

KRPreviewExportSettings::KRPreviewExportSettings()
{
    declareSettings(classSettingLevels().last().settings);
}

qint64 KRPreviewExportSettings::fileType() const
{
    return storedValue(kKRFileType).toLongLong();
}
void KRPreviewExportSettings::setFileType(qint64 type)
{
    setStoredValue(kKRFileType, type);
}

std::uint32_t KRPreviewExportSettings::previewFrameIndex() const
{
    // Narrowing wraps modulo 2^32, so a stored -1 would read as 4294967295; values set through
    // setPreviewFrameIndex always fit.
    return std::uint32_t(storedValue(kKRPreviewFrameIndex).toLongLong());
}

void KRPreviewExportSettings::setPreviewFrameIndex(std::uint32_t frame)
{
    setStoredValue(kKRPreviewFrameIndex, qint64(frame));
}
