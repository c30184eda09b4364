#pragma once

#include "platform/rendering/KRImportSettings.h"

// Log-camera decoding: the colour space of the output (0 leaves the look in place).
class KRLumbrelImportSettings : public KRImportSettings
{
    KP_OBJECT(KRLumbrelImportSettings)
public:
    KRLumbrelImportSettings();
    static QList<Level> classSettingLevels();
    static QStringList observableKeys() { return keysOfLevels(classSettingLevels()); }
    QList<Level> settingLevels() const override { return classSettingLevels(); }

    qint64 colorSpace() const;
    void setColorSpace(qint64 space);
};
