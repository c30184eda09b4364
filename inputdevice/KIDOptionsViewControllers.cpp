#include "inputdevice/KIDOptionsViewControllers.h"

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

void KIDOptions::setDictionaryRepresentation(const QVariantMap& dictionary)
{
    mValues = mDefaults;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        mValues.insert(it.key(), it.value());
}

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
    : mInputDeviceIdentifier(inputDeviceIdentifier), mOptions(std::make_shared<KIDOptions>(defaultConfiguration()))
{
}

QList<KIDImportOptionsCommandRef> KIDImportOptionsViewController::commands() const
{
    QList<KIDImportOptionsCommandRef> commands;
    for (const KIDClipImportItemRef& item : mItems) {
        auto command = std::make_shared<KIDDeviceImportOptionsCommand>();
        if (item)
            command->setSidecarFiles(item->sidecarFiles());
        commands.append(command);
    }
    return commands;
}

KIDCopyOptionsViewController::KIDCopyOptionsViewController(const QString& inputDeviceIdentifier)
    : mInputDeviceIdentifier(inputDeviceIdentifier), mOptions(std::make_shared<KIDOptions>(defaultConfiguration()))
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
    for (qsizetype i = 0; i < mItems.size(); ++i)
        commands.append(std::make_shared<KIDLayoutCopyCommand>(!copySidecars.isValid() || copySidecars.toBool()));
    return commands;
}
