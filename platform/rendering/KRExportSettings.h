#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPError.h"
#include "platform/rendering/KRSettings.h"

#include <QSizeF>

class KREnumOutputSize;
class KREnumOutputDrawingMode;

// The key under which an export serialisation dictionary names its class.
inline const QString kKRExportSettingsClassName = QStringLiteral("KRExportSettingsClassName");

// What an output frame looks like: size, anamorphic stretch, flip mode (0 none, 1 horizontal,
// 2 vertical, 3 both), output mode (0 playback, 1 render, 2 preview image, 3 still image),
// drawing mode and the in/out limit. A named output-size element sets the output size; the
// `custom` element keeps the last one.
class KRExportSettings : public KRSettings
{
    KP_OBJECT(KRExportSettings)
public:
    KRExportSettings();
    static QList<Level> classSettingLevels();
    static QStringList observableKeys() { return keysOfLevels(classSettingLevels()); }
    QList<Level> settingLevels() const override { return classSettingLevels(); }

    // The class chain's dictionary with the class name under kKRExportSettingsClassName.
    QVariantMap serializationDictionary() const override;
    // Settings of the class the dictionary names; null with an error for a name that is no
    // export settings class (no other class is made in its place).
    static std::shared_ptr<KRExportSettings> exportSettingsWithSerializationDictionary(const QVariantMap& dictionary,
                                                                                       KPError* error = nullptr);

    double anamorphicStretch() const;
    void setAnamorphicStretch(double stretch);
    qint64 flipMode() const;
    void setFlipMode(qint64 mode);
    qint64 outputMode() const;
    void setOutputMode(qint64 mode);
    QSizeF outputSize() const;
    void setOutputSize(const QSizeF& size);
    std::shared_ptr<KREnumOutputSize> outputSizeEnum() const;
    void setOutputSizeEnum(const std::shared_ptr<KREnumOutputSize>& sizes);
    std::shared_ptr<KREnumOutputDrawingMode> drawingMode() const;
    void setDrawingMode(const std::shared_ptr<KREnumOutputDrawingMode>& mode);
    bool limitToInOutPoints() const;
    void setLimitToInOutPoints(bool limit);
    QString exportFilePath() const;
    void setExportFilePath(const QString& path);

    // The width multiplied by the anamorphic stretch.
    QSizeF processedSizeOfOriginalSize(const QSizeF& size) const;
    // With full resolution as above; otherwise the height divided by the stretch.
    QSizeF processedSizeOfOriginalSize(const QSizeF& size, bool usingFullResolutionForAnamorphic) const;

protected:
    void applySetting(const Setting& setting, const QVariant& value) override;

private:
    void applyNamedOutputSize();
    KPKeyValueObservation mOutputSizeObservation;
};
