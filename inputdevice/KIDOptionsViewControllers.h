#pragma once

#include "inputdevice/KIDImportItems.h"
#include "inputdevice/KIDInputDeviceCopyCommand.h"

#include <QStringList>
#include <QVariantMap>
#include <memory>

// One option that an options view shows: its key in the option set, its title, and whether it is
// a switch or a choice among titled values.
struct KIDOptionField
{
    enum class Kind { Switch, Choice };
    QString key;
    QString title;
    Kind kind = Kind::Switch;
    // For a choice: the values, and their titles in the same order.
    QVariantList choices;
    QStringList choiceTitles;
};

// A device's option set as a property-list dictionary: what the controllers' commands read and
// what the operator's preset stores. Keys it does not know are kept as they came. Every option
// is an observable key of the set (the options views bind to them).
class KIDOptions : public KPObject
{
    KP_OBJECT(KIDOptions)
public:
    explicit KIDOptions(const QVariantMap& defaults = {});
    QVariantMap dictionaryRepresentation() const;
    // The defaults with the dictionary's entries laid over them.
    void setDictionaryRepresentation(const QVariantMap& dictionary);
    QVariant option(const QString& key) const { return mValues.value(key); }
    void setOption(const QVariant& value, const QString& key);
    QVariant valueForKey(const QString& key) const override { return option(key); }
    void setValueForKey(const QVariant& value, const QString& key) override { setOption(value, key); }
    bool automaticallyNotifiesObserversForKey(const QString&) const override { return false; }

private:
    QVariantMap mDefaults;
    QVariantMap mValues;
};

inline const QString kKIDImportCameraMetadataOption = QStringLiteral("importCameraMetadata");
inline const QString kKIDImportSceneShotTakeOption = QStringLiteral("importSceneShotTake");

// The import command of one clip: its sidecar files, given by the offload wizard, travel with
// it, and so do the import options it was made with. Stamping a version clears what the
// options leave out of the clip's general information: with "importCameraMetadata" off the
// camera, lens, f-stop, shutter, ASA and white point; with "importSceneShotTake" off scene,
// shot and take.
class KIDDeviceImportOptionsCommand : public KIDImportOptionsCommand
{
    KP_OBJECT(KIDDeviceImportOptionsCommand)
public:
    explicit KIDDeviceImportOptionsCommand(const QVariantMap& options = {}) : mOptions(options) {}
    QVariantMap options() const { return mOptions; }
    void stampVideoVersion(const KXVideoVersionRef& version) override;

private:
    QVariantMap mOptions;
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

// The import options of a device ("importCameraMetadata" and "importSceneShotTake", both on
// by default), the items about to be imported and one command per item, in the items' order.
// The view comes with the interface library (KorvaneInputDeviceUI).
class KIDImportOptionsViewController : public KPObject
{
    KP_OBJECT(KIDImportOptionsViewController)
public:
    explicit KIDImportOptionsViewController(const QString& inputDeviceIdentifier = QString());
    // A device's own option set (tests, devices with options of their own).
    KIDImportOptionsViewController(const QString& inputDeviceIdentifier, const QVariantMap& defaults,
                                   const QList<KIDOptionField>& fields);
    static QVariantMap defaultConfiguration();
    static QList<KIDOptionField> defaultFields();
    // What the options view shows.
    QList<KIDOptionField> optionFields() const { return mFields; }
    QString inputDeviceIdentifier() const { return mInputDeviceIdentifier; }
    std::shared_ptr<KIDOptions> options() const { return mOptions; }
    void setImportItems(const QList<KIDClipImportItemRef>& items) { mItems = items; }
    QList<KIDClipImportItemRef> importItems() const { return mItems; }
    QList<KIDImportOptionsCommandRef> commands() const;

private:
    QString mInputDeviceIdentifier;
    std::shared_ptr<KIDOptions> mOptions;
    QList<KIDOptionField> mFields;
    QList<KIDClipImportItemRef> mItems;
};

// The copy options of a device ("copySidecarFiles", on by default) and one copy command per
// item, in the items' order. No field of them is shown: no switch keeps files of a card from
// the copy.
class KIDCopyOptionsViewController : public KPObject
{
    KP_OBJECT(KIDCopyOptionsViewController)
public:
    explicit KIDCopyOptionsViewController(const QString& inputDeviceIdentifier = QString());
    KIDCopyOptionsViewController(const QString& inputDeviceIdentifier, const QVariantMap& defaults,
                                 const QList<KIDOptionField>& fields);
    static QVariantMap defaultConfiguration();
    QList<KIDOptionField> optionFields() const { return mFields; }
    QString inputDeviceIdentifier() const { return mInputDeviceIdentifier; }
    std::shared_ptr<KIDOptions> options() const { return mOptions; }
    void setImportItems(const QList<KIDClipImportItemRef>& items) { mItems = items; }
    QList<KIDClipImportItemRef> importItems() const { return mItems; }
    QList<KIDInputDeviceCopyCommandRef> commands() const;

private:
    QString mInputDeviceIdentifier;
    std::shared_ptr<KIDOptions> mOptions;
    QList<KIDOptionField> mFields;
    QList<KIDClipImportItemRef> mItems;
};
