/*
 * Loads and stores an operator's copy and import options for one input device. The constructor
 * asks the device for its two option sets and then fills them from the preset in the user
 * defaults; saving collects both sets into one dictionary under the same key. Unusable stored data
 * is logged and treated as absent, so loading falls back to the defaults.
 */
#include "app/ingest/KXInputDeviceOptionsController.h"

#include "app/shell/KXAppLog.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDOptionsViewControllers.h"
#include "logging/KULogger.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPUserDefaults.h"

namespace {
// Loading and saving share these entry names; after a change, presets already stored would no
// longer be found.
const QString kKXCopyOptionsEntry = QStringLiteral("copyOptions");
const QString kKXImportOptionsEntry = QStringLiteral("importOptions");
} // namespace

std::shared_ptr<KXInputDeviceOptionsController>
KXInputDeviceOptionsController::create(const std::shared_ptr<KIDInputDevice>& inputDevice)
{
    if (!inputDevice)
        return nullptr;
    return std::make_shared<KXInputDeviceOptionsController>(inputDevice);
}

KXInputDeviceOptionsController::KXInputDeviceOptionsController(std::shared_ptr<KIDInputDevice> inputDevice)
    : mInputDevice(std::move(inputDevice))
{
    // A directly constructed controller may have no device; it then has no option sets, and
    // loading and saving do nothing.
    if (!mInputDevice)
        return;
    mImportOptionsController = mInputDevice->newImportOptionsController();
    mCopyOptionsController = mInputDevice->newCopyOptionsController();
    // Must follow the creation of both sets, since loading skips a set that does not exist yet.
    loadDefaults();
}

KXInputDeviceOptionsController::~KXInputDeviceOptionsController() = default;

QString KXInputDeviceOptionsController::presetKey(const KIDInputDevice& inputDevice)
{
    // A device with the identifier "cam" has the key "cam.importPreset".
    return inputDevice.identifier() + QStringLiteral(".importPreset");
}

void KXInputDeviceOptionsController::loadDefaults()
{
    if (!mInputDevice)
        return;
    const QString key = presetKey(*mInputDevice);
    QVariant stored = KPUserDefaults::standardUserDefaults().objectForKey(key);
    // A preset may be a dictionary or the bytes of a property list; bytes are decoded first and
    // must then yield a dictionary.
    if (stored.typeId() == QMetaType::QByteArray) {
        stored = kpPropertyListFromData(stored.toByteArray());
        if (stored.typeId() != QMetaType::QVariantMap) {
            KU_LOG_ERROR(KXAppLogModule, kpFormat("The preset %@ is data that is no dictionary; the defaults apply", key));
            stored = QVariant();
        }
    } else if (stored.isValid() && stored.typeId() != QMetaType::QVariantMap) {
        KU_LOG_ERROR(KXAppLogModule, kpFormat("The preset %@ is no dictionary; the defaults apply", key));
        stored = QVariant();
    }
    // An invalid variant becomes an empty map, so a missing preset and a rejected one take the
    // same path.
    const QVariantMap preset = stored.toMap();
    // Each entry is checked by itself: a malformed "copyOptions" is logged and replaced by an
    // empty map while "importOptions" still applies. A missing entry gives the empty map without a
    // log line.
    const auto entry = [this, &preset, &key](const QString& name) {
        const QVariant value = preset.value(name);
        if (value.isValid() && value.typeId() != QMetaType::QVariantMap) {
            KU_LOG_ERROR(KXAppLogModule,
                         kpFormat("The entry %@ of the preset %@ is no dictionary; its defaults apply", name, key));
            return QVariantMap();
        }
        return value.toMap();
    };
    // An empty dictionary leaves a set at the defaults it was made with.
    if (mCopyOptionsController)
        mCopyOptionsController->options()->setDictionaryRepresentation(entry(kKXCopyOptionsEntry));
    if (mImportOptionsController)
        mImportOptionsController->options()->setDictionaryRepresentation(entry(kKXImportOptionsEntry));
}

void KXInputDeviceOptionsController::saveDefaults()
{
    if (!mInputDevice)
        return;
    QVariantMap preset;
    if (mCopyOptionsController)
        preset.insert(kKXCopyOptionsEntry, mCopyOptionsController->options()->dictionaryRepresentation());
    if (mImportOptionsController)
        preset.insert(kKXImportOptionsEntry, mImportOptionsController->options()->dictionaryRepresentation());
    // The new map replaces the old preset entirely, and is written as a dictionary even if the
    // preset was read from bytes.
    KPUserDefaults::standardUserDefaults().setObject(preset, presetKey(*mInputDevice));
}
