#pragma once

#include "platform/core/KPError.h"
#include "platform/rendering/KRSettings.h"

#include <QSizeF>

// How a playable is decoded. The base holds what every format has (`bypassFiltering`); the
// classes per format, named "KR…ImportSettings", add their decoding choices and are found by
// name in the class registry. Equal settings are of one class with equal fields.
class KRImportSettings : public KRSettings
{
    KP_OBJECT(KRImportSettings)
public:
    KRImportSettings();
    static QList<Level> classSettingLevels();
    static QStringList observableKeys() { return keysOfLevels(classSettingLevels()); }
    QList<Level> settingLevels() const override { return classSettingLevels(); }

    // The names of the registered import settings classes (prefix "KR", suffix
    // "ImportSettings", derived from KRImportSettings), sorted, the base itself not included.
    static QStringList importSettingsClassNames();
    // Settings of the named class read from the dictionary; null with an error for a name that
    // is no import settings class.
    static std::shared_ptr<KRImportSettings> importSettingsWithClassName(const QString& name, const QVariantMap& dictionary,
                                                                         KPError* error = nullptr);

    bool bypassFiltering() const;
    void setBypassFiltering(bool bypass);

    // The size of the decoded picture for a picture of that size; the base keeps it.
    virtual QSizeF decodedSizeOfOriginalSize(const QSizeF& size) const { return size; }
};
