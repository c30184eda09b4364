#pragma once

#include "inputdevice/KIDImportItems.h"
#include "inputdevice/KIDInputDeviceCopyCommand.h"

#include <QVariantMap>
#include <memory>

// A device's option set as a property-list dictionary: what the controllers' commands read and
// what the operator's preset stores. Keys it does not know are kept as they came.
class KIDOptions : public KPObject
{
    KP_OBJECT(KIDOptions)
public:
    explicit KIDOptions(const QVariantMap& defaults = {});
    QVariantMap dictionaryRepresentation() const;
    // The defaults with the dictionary's entries laid over them.
    void setDictionaryRepresentation(const QVariantMap& dictionary);
    QVariant option(const QString& key) const { return mValues.value(key); }

private:
    QVariantMap mDefaults;
    QVariantMap mValues;
};

// The import command of one clip: its sidecar files, given by the offload wizard, travel with
// it; a version it stamps gets nothing more, since the devices' import options hold no version
// fields yet.
class KIDDeviceImportOptionsCommand : public KIDImportOptionsCommand
{
    KP_OBJECT(KIDDeviceImportOptionsCommand)
public:
    void stampVideoVersion(const KXVideoVersionRef&) override {}
};

// The copy command of one clip: the clip's file and, when the options say so (the default),
// its sidecar files; a file that several clips share is copied once, by the job's first clip.
class KIDLayoutCopyCommand : public KIDInputDeviceCopyCommand
{
    KP_OBJECT(KIDLayoutCopyCommand)
public:
    explicit KIDLayoutCopyCommand(bool copySidecarFiles = true) : mCopySidecarFiles(copySidecarFiles) {}
    bool copySidecarFiles() const { return mCopySidecarFiles; }
    QList<KXVideoResourceRef> sourceResources() const override;

private:
    bool mCopySidecarFiles;
};

// The import options of a device: the option set, the items about to be imported and one
// command per item, in the items' order. The view comes with the interface library.
class KIDImportOptionsViewController : public KPObject
{
    KP_OBJECT(KIDImportOptionsViewController)
public:
    explicit KIDImportOptionsViewController(const QString& inputDeviceIdentifier = QString());
    static QVariantMap defaultConfiguration() { return {}; }
    QString inputDeviceIdentifier() const { return mInputDeviceIdentifier; }
    std::shared_ptr<KIDOptions> options() const { return mOptions; }
    void setImportItems(const QList<KIDClipImportItemRef>& items) { mItems = items; }
    QList<KIDClipImportItemRef> importItems() const { return mItems; }
    QList<KIDImportOptionsCommandRef> commands() const;

private:
    QString mInputDeviceIdentifier;
    std::shared_ptr<KIDOptions> mOptions;
    QList<KIDClipImportItemRef> mItems;
};

// The copy options of a device ("copySidecarFiles", on by default) and one copy command per
// item, in the items' order.
class KIDCopyOptionsViewController : public KPObject
{
    KP_OBJECT(KIDCopyOptionsViewController)
public:
    explicit KIDCopyOptionsViewController(const QString& inputDeviceIdentifier = QString());
    static QVariantMap defaultConfiguration();
    QString inputDeviceIdentifier() const { return mInputDeviceIdentifier; }
    std::shared_ptr<KIDOptions> options() const { return mOptions; }
    void setImportItems(const QList<KIDClipImportItemRef>& items) { mItems = items; }
    QList<KIDClipImportItemRef> importItems() const { return mItems; }
    QList<KIDInputDeviceCopyCommandRef> commands() const;

private:
    QString mInputDeviceIdentifier;
    std::shared_ptr<KIDOptions> mOptions;
    QList<KIDClipImportItemRef> mItems;
};
