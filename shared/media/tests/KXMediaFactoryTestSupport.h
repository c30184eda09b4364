#pragma once

#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "model/KXModelForward.h"

#include <QList>
#include <QMap>
#include <QSize>
#include <QVariantMap>
#include <mutex>

class KDManagedObjectContext;
class KRImportSettings;
class KUFilterChainWrapper;

// A device that records every import-settings request and answers set values.
class KXFakeInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KXFakeInputDevice, "tests.fake")
public:
    struct Request
    {
        QString versionCaption;
        int outputMode;
        std::shared_ptr<KRImportSettings> base;
    };
    std::shared_ptr<KRImportSettings> importSettingsForVersion(const KXVideoVersionRef& version, int outputMode,
                                                               const std::shared_ptr<KRImportSettings>& base) const override;
    bool inputIsInLinearColorSpace() const override { return linear; }
    std::shared_ptr<KPFilter> colorFilterForVideoVersion(const KXVideoVersionRef& version,
                                                         bool includeGradingFilters) const override;
    QVariantMap colorFilterParametersForVideoVersion(const KXVideoVersionRef& version) const override;
    QList<Request> requests() const;

    bool linear = false;
    // Import settings answered (a new plain one when null).
    std::shared_ptr<KRImportSettings> settings;
    QString colorFilterName; // empty: none
    QVariantMap colorParameters;

private:
    mutable std::mutex mMutex;
    mutable QList<Request> mRequests;
};

// The shared manager while it lives: the listed identifiers answer their fake devices, the
// others the real ones.
struct KXFakeDevices
{
    KXFakeDevices();
    ~KXFakeDevices();
    std::shared_ptr<KXFakeInputDevice> add(const QString& identifier);
    std::shared_ptr<QMap<QString, KIDInputDeviceRef>> devices;
};

// A clip of the identifier with one version in the bin: its pixel size, frames, flip and
// anamorphic mode (2: factor 2.0) in a processing info, the version captioned like the clip.
// An empty identifier is the fake device's.
struct KXMediaClipSpec
{
    QString name;
    QString identifier = QStringLiteral("com.korvane.importPlugin.tests.fake");
    QSize size{1920, 1080};
    qint64 frames = 100;
    qint64 flip = 0;
    qint64 anamorphic = 0;
};
KXVideoVersionRef kxInsertMediaClip(KDManagedObjectContext* context, const KXFolderRef& bin, const KXMediaClipSpec& spec);
// A project with a media bin; the library's fixed folders are made first unless it has them.
KXFolderRef kxInsertMediaBin(KDManagedObjectContext* context, const QString& name = QStringLiteral("Bin"),
                             bool fixedFolders = true);

// The chain's filters from its input to its output, by name.
QStringList kxChainNames(const KUFilterChainWrapper& chain);
