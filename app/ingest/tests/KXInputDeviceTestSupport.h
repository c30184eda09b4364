#pragma once

#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "inputdevice/KIDOptionsViewControllers.h"

// A device of the tests: its own identifier, name and subtitle, import options with a switch
// "flag" (on) and a choice "mode" ("fast" or "safe"), and copy options "verify" (off) unless it
// has none. Without fields its import options have no view.
class KXTestInputDevice : public KIDInputDevice
{
public:
    KXTestInputDevice(const QString& suffix, const QString& name, const QString& subtitle = QString(),
                      bool hasCopyOptions = true, bool hasFields = true)
        : mIdentifier(kKIDImportPluginPrefix + suffix), mHasCopyOptions(hasCopyOptions), mHasFields(hasFields)
    {
        setName(name);
        setSubtitle(subtitle);
    }
    QString identifier() const override { return mIdentifier; }

    std::shared_ptr<KIDImportOptionsViewController> newImportOptionsController() const override
    {
        QList<KIDOptionField> fields;
        if (mHasFields)
            fields = {{QStringLiteral("flag"), QStringLiteral("Flag"), KIDOptionField::Kind::Switch, {}, {}},
                      {QStringLiteral("mode"),
                       QStringLiteral("Mode"),
                       KIDOptionField::Kind::Choice,
                       {QStringLiteral("fast"), QStringLiteral("safe")},
                       {QStringLiteral("Fast"), QStringLiteral("Safe")}}};
        return std::make_shared<KIDImportOptionsViewController>(
            mIdentifier, QVariantMap{{QStringLiteral("flag"), true}, {QStringLiteral("mode"), QStringLiteral("fast")}},
            fields);
    }
    std::shared_ptr<KIDCopyOptionsViewController> newCopyOptionsController() const override
    {
        if (!mHasCopyOptions)
            return nullptr;
        return std::make_shared<KIDCopyOptionsViewController>(mIdentifier, QVariantMap{{QStringLiteral("verify"), false}},
                                                              QList<KIDOptionField>());
    }

private:
    QString mIdentifier;
    bool mHasCopyOptions;
    bool mHasFields;
};

// Installs a manager of the devices for the scope of a test.
struct KXTestInputDeviceManagerScope
{
    KXTestInputDeviceManagerScope(QList<KIDInputDeviceRef> devices, KIDInputDeviceRef generic)
    {
        KIDInputDeviceManager::setSharedManager(
            std::make_shared<KIDInputDeviceManager>(std::move(devices), std::move(generic)));
    }
    ~KXTestInputDeviceManagerScope() { KIDInputDeviceManager::setSharedManager(nullptr); }
};
