#pragma once

#include "platform/rendering/KRImportSettings.h"

// ARRIRAW decoding: `videoDecodeMode` 0 to 9; modes 2 and 4 decode at half size.
class KRArriRawImportSettings : public KRImportSettings
{
    KP_OBJECT(KRArriRawImportSettings)
public:
    KRArriRawImportSettings();
    static QList<Level> classSettingLevels();
    static QStringList observableKeys() { return keysOfLevels(classSettingLevels()); }
    QList<Level> settingLevels() const override { return classSettingLevels(); }

    qint64 videoDecodeMode() const;
    // False, changing nothing, for a mode outside 0 to 9.
    bool setVideoDecodeMode(qint64 mode);
    QSizeF decodedSizeOfOriginalSize(const QSizeF& size) const override;

protected:
    void applySetting(const Setting& setting, const QVariant& value) override;
};
