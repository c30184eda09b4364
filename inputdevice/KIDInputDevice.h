#pragma once

#include "inputdevice/KIDImportFileScannerItem.h"
#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

#include <QString>
#include <QVariantMap>
#include <memory>

class KIDClipImportItem;
class KIDCopyOptionsViewController;
class KIDImportOptionsViewController;
class KPFilter;
class KRImportSettings;
class XBClip;

// The identifiers of the devices start with this.
inline const QString kKIDImportPluginPrefix = QStringLiteral("com.korvane.importPlugin.");
inline const QString kKIDGenericInputDeviceIdentifier = QStringLiteral("com.korvane.importPlugin.generic");

// One camera or recorder format: its names, the layout its cards are scanned with, its option
// controllers, and how its clips are decoded and coloured for playback. The subclasses in
// devices/ choose the settings class, the colour filter and the layout; what the base does with
// those choices is the same for every device.
class KIDInputDevice : public KPObject
{
    KP_OBJECT(KIDInputDevice)
public:
    // How clips of the device are decoded.
    enum class SettingsKind { Plain, Alexa, ArriRaw, R3D, Lumbrel };
    // Which colour filter the device's clips get: Alexa the ALEXA look for clips in LogC,
    // AlexaEveryClip for every clip (frames that are always decoded to LogC3).
    enum class FilterKind { None, Alexa, Development, AlexaEveryClip };

    KIDInputDevice();
    ~KIDInputDevice() override;

    static QString staticIdentifier() { return QString(); }
    virtual QString identifier() const { return staticIdentifier(); }
    QString name() const;
    void setName(const QString& name);
    // A resource name of the device's icon.
    QString icon() const;
    void setIcon(const QString& icon);
    QString subtitle() const;
    void setSubtitle(const QString& subtitle);

    // The layout the device's cards are scanned with, told the device's identifier.
    virtual KIDImportFileScannerItemRef scannerItem() const;
    // A new import item of the clip.
    virtual std::shared_ptr<KIDClipImportItem> itemForClip(const std::shared_ptr<XBClip>& clip) const;
    // New controllers, owned by the caller.
    virtual std::shared_ptr<KIDImportOptionsViewController> newImportOptionsController() const;
    virtual std::shared_ptr<KIDCopyOptionsViewController> newCopyOptionsController() const;

    SettingsKind settingsKind() const { return mSettingsKind; }
    FilterKind filterKind() const { return mFilterKind; }
    // The class name of the settings the device decodes with.
    QString importSettingsClass() const;
    // Every mode carries the clip's colour space. Output mode 0 (playback) takes the playback
    // user defaults; 1 (a render preset's) copies the base when it is of the device's class, else
    // starts from the defaults; 2 (thumbnails) the smallest decode whose long side is 512 pixels
    // or more; 3 full size.
    // The four are virtual so that a device of a test can record what it is asked.
    virtual std::shared_ptr<KRImportSettings> importSettingsForVersion(const KXVideoVersionRef& version, int outputMode,
                                                                       const std::shared_ptr<KRImportSettings>& base) const;
    virtual bool inputIsInLinearColorSpace() const { return mFilterKind == FilterKind::Development; }
    virtual std::shared_ptr<KPFilter> colorFilterForVideoVersion(const KXVideoVersionRef& version,
                                                                 bool includeGradingFilters) const;
    virtual QVariantMap colorFilterParametersForVideoVersion(const KXVideoVersionRef& version) const;
    // The name of the colour filter the version gets, "" for none.
    QString colorFilterNameForVideoVersion(const KXVideoVersionRef& version) const;

protected:
    void setSettingsKind(SettingsKind kind) { mSettingsKind = kind; }
    void setFilterKind(FilterKind kind) { mFilterKind = kind; }

private:
    QString mName;
    QString mIcon;
    QString mSubtitle;
    SettingsKind mSettingsKind = SettingsKind::Plain;
    FilterKind mFilterKind = FilterKind::None;
};
using KIDInputDeviceRef = std::shared_ptr<KIDInputDevice>;

// Declares a device class: its identifier (after the common prefix).
#define KID_INPUT_DEVICE(Class, suffix)                                                                                     \
    KP_OBJECT(Class)                                                                                                        \
public:                                                                                                                     \
    static QString staticIdentifier()                                                                                       \
    {                                                                                                                       \
        return kKIDImportPluginPrefix + QStringLiteral(suffix);                                                             \
    }                                                                                                                       \
    QString identifier() const override                                                                                     \
    {                                                                                                                       \
        return staticIdentifier();                                                                                          \
    }                                                                                                                       \
                                                                                                                            \
private:
