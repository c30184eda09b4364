#pragma once

#include "platform/rendering/KRImportSettings.h"

// ALEXA decoding: the colour space of the output (1 and 2 allow the look to be bypassed) and
// whether linearisation is skipped.
class KRAlexaImportSettings : public KRImportSettings
{
    KP_OBJECT(KRAlexaImportSettings)
public:
    KRAlexaImportSettings();
    static QList<Level> classSettingLevels();
    static QStringList observableKeys() { return keysOfLevels(classSettingLevels()); }
    QList<Level> settingLevels() const override { return classSettingLevels(); }

    qint64 colorSpace() const;
    void setColorSpace(qint64 space);
    bool bypassLinearization() const;
    void setBypassLinearization(bool bypass);
};
