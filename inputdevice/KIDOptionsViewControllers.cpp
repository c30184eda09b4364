/*
 * Holds a device's import and copy options and turns them into one command per item. A controller
 * owns a KIDOptions set that starts from its defaults; the commands are built from the values it
 * has when commands() is called, so later edits don't reach commands already made. An import
 * command applies its options when a version is stamped, by clearing fields of the version's clip.
 * A copy command applies its one when its source files are asked for.
 */
#include "inputdevice/KIDOptionsViewControllers.h"

#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDOptions, KPObject);
KP_REGISTER_CLASS(KIDDeviceImportOptionsCommand, KIDImportOptionsCommand);
KP_REGISTER_CLASS(KIDLayoutCopyCommand, KIDInputDeviceCopyCommand);
KP_REGISTER_CLASS(KIDImportOptionsViewController, KPObject);
KP_REGISTER_CLASS(KIDCopyOptionsViewController, KPObject);

namespace {
const QString kKIDCopySidecarFiles = QStringLiteral("copySidecarFiles");
}

KIDOptions::KIDOptions(const QVariantMap& defaults) : mDefaults(defaults), mValues(defaults) {}

QVariantMap KIDOptions::dictionaryRepresentation() const
{
    return mValues;
}

// Replaces the whole set; values set earlier don't survive unless the dictionary has them. With
// defaults {a: 1} and current values {a: 2, b: 3}, the dictionary {c: 4} gives {a: 1, c: 4}, and
// a, c and b are all announced.
void KIDOptions::setDictionaryRepresentation(const QVariantMap& dictionary)
{
    QVariantMap values = mDefaults;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        values.insert(it.key(), it.value());
    // Keys about to disappear must be announced too, or their observers would keep showing the old
    // value.
    QStringList keys = values.keys();
    for (const QString& key : mValues.keys())
        if (!values.contains(key))
            keys << key;
    // Every key is announced before the single assignment and again after it, so an observer told
    // of one change already reads the complete new set. Automatic notification is off for this
    // class, so these calls are needed.
    for (const QString& key : keys)
        willChangeValueForKey(key);
    mValues = values;
    for (const QString& key : keys)
        didChangeValueForKey(key);
}

void KIDOptions::setOption(const QVariant& value, const QString& key)
{
    willChangeValueForKey(key);
    // An invalid value removes the key and does not bring back its default.
    if (value.isValid())
        mValues.insert(key, value);
    else
        mValues.remove(key);
    didChangeValueForKey(key);
}

// Only clears fields, never fills them; with both options on, the clip is left as it is. A null
// version or one without a clip is ignored.
void KIDDeviceImportOptionsCommand::stampVideoVersion(const KXVideoVersionRef& version)
{
    const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
    if (!clip)
        return;
    // An option that is absent counts as on, the default.
    const auto isOff = [this](const QString& key) {
        // Absence has to be told apart from false here, because an invalid QVariant also converts
        // to false.
        const QVariant value = mOptions.value(key);
        return value.isValid() && !value.toBool();
    };
    if (isOff(kKIDImportCameraMetadataOption)) {
        clip->setCamera(QString());
        clip->setLens(QString());
        clip->setFStop(std::nullopt);
        clip->setShutter(std::nullopt);
        clip->setAsa(std::nullopt);
        clip->setWhitepointKelvin(std::nullopt);
    }
    if (isOff(kKIDImportSceneShotTakeOption)) {
        clip->setScene(QString());
        clip->setShot(QString());
        clip->setTake(QString());
    }
}

// The clip's own resources come first, then the sidecars that are not null and not yet listed. If
// the clip has no resources of its own, the list stays empty and no sidecar is copied alone.
QList<KXVideoResourceRef> KIDLayoutCopyCommand::sourceResources() const
{
    QList<KXVideoResourceRef> resources = KIDInputDeviceCopyCommand::sourceResources();
    if (mCopySidecarFiles && !resources.isEmpty())
        for (const KXVideoResourceRef& sidecar : sidecarVideoResources())
            if (sidecar && !resources.contains(sidecar))
                resources.append(sidecar);
    return resources;
}

KIDImportOptionsViewController::KIDImportOptionsViewController(const QString& inputDeviceIdentifier)
    : KIDImportOptionsViewController(inputDeviceIdentifier, defaultConfiguration(), defaultFields())
{
}

KIDImportOptionsViewController::KIDImportOptionsViewController(const QString& inputDeviceIdentifier,
                                                               const QVariantMap& defaults,
                                                               const QList<KIDOptionField>& fields)
    : mInputDeviceIdentifier(inputDeviceIdentifier), mOptions(std::make_shared<KIDOptions>(defaults)), mFields(fields)
{
}

QVariantMap KIDImportOptionsViewController::defaultConfiguration()
{
    return {{kKIDImportCameraMetadataOption, true}, {kKIDImportSceneShotTakeOption, true}};
}

QList<KIDOptionField> KIDImportOptionsViewController::defaultFields()
{
    return {{kKIDImportCameraMetadataOption, QStringLiteral("Camera metadata"), KIDOptionField::Kind::Switch, {}, {}},
            {kKIDImportSceneShotTakeOption, QStringLiteral("Scene, shot and take"), KIDOptionField::Kind::Switch, {}, {}}};
}

QList<KIDImportOptionsCommandRef> KIDImportOptionsViewController::commands() const
{
    QList<KIDImportOptionsCommandRef> commands;
    for (const KIDClipImportItemRef& item : mItems) {
        // Each command gets the option values as they are now, not the shared option set.
        auto command = std::make_shared<KIDDeviceImportOptionsCommand>(mOptions->dictionaryRepresentation());
        // A null item still gets a command, only without sidecar files, so that commands and items
        // keep matching by position.
        if (item)
            command->setSidecarFiles(item->sidecarFiles());
        commands.append(command);
    }
    return commands;
}

KIDCopyOptionsViewController::KIDCopyOptionsViewController(const QString& inputDeviceIdentifier)
    : KIDCopyOptionsViewController(inputDeviceIdentifier, defaultConfiguration(), {})
{
}

KIDCopyOptionsViewController::KIDCopyOptionsViewController(const QString& inputDeviceIdentifier, const QVariantMap& defaults,
                                                           const QList<KIDOptionField>& fields)
    : mInputDeviceIdentifier(inputDeviceIdentifier), mOptions(std::make_shared<KIDOptions>(defaults)), mFields(fields)
{
}

QVariantMap KIDCopyOptionsViewController::defaultConfiguration()
{
    return {{kKIDCopySidecarFiles, true}};
}

QList<KIDInputDeviceCopyCommandRef> KIDCopyOptionsViewController::commands() const
{
    const QVariant copySidecars = mOptions->option(kKIDCopySidecarFiles);
    QList<KIDInputDeviceCopyCommandRef> commands;
    // Only the number of items counts here: the commands are alike and are not given their item.
    // An absent option counts as on.
    for (qsizetype i = 0; i < mItems.size(); ++i)
        commands.append(std::make_shared<KIDLayoutCopyCommand>(!copySidecars.isValid() || copySidecars.toBool()));
    return commands;
}
