#pragma once

#include "platform/rendering/KRExportSettings.h"

#include <cstdint>

// Export settings of one image per item: the file to write, its type (1 JPEG, the default;
// 2 JPEG of linear input; 3 TIFF) and the frame to take.
class KRPreviewExportSettings : public KRExportSettings
{
    KP_OBJECT(KRPreviewExportSettings)
public:
    KRPreviewExportSettings();
    static QList<Level> classSettingLevels();
    static QStringList observableKeys() { return keysOfLevels(classSettingLevels()); }
    QList<Level> settingLevels() const override { return classSettingLevels(); }

    qint64 fileType() const;
    void setFileType(qint64 type);
    std::uint32_t previewFrameIndex() const;
    void setPreviewFrameIndex(std::uint32_t frame);
};
