/*
 * Connects a volume controller to the user interface along two paths. Changes of its removable
 * list reach the array controller through an observer, and icons reach the model's hooks and keys
 * through gInstalled, which points to the object that installed last. The hooks and getters read
 * that pointer at the time of the call, so they follow a change of the installed object. The
 * controller is held by reference and used in the destructor, so it must outlive this object.
 */
#include "shared/library/ui/KXVolumeControllerUI.h"

#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/ui/KXModelIcons.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXVolumeController.h"

#include <QFile>

namespace {

const QString kRemovable = QStringLiteral("mountedRemovableVolumes");

// The object the hooks and keys answer through.
KXVolumeControllerUI* gInstalled = nullptr;

QIcon kxImageResource(const QString& name)
{
    const QString path = QStringLiteral(":/shared/images/%1.png").arg(name);
    // A QIcon made from a missing path is not null, so the file is checked first to let callers
    // rely on isNull().
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

// The shared reference of an object that a key getter receives.
template <typename T> std::shared_ptr<T> kxReference(const KPObject& object)
{
    // The object must already be owned by a shared_ptr, or shared_from_this() throws. The result
    // is null when the object is not a T.
    return std::dynamic_pointer_cast<T>(std::const_pointer_cast<KPObject>(object.shared_from_this()));
}

QVariant kxVolumeIconValue(const KPObject& object)
{
    // The placeholder needs no cache, so it has its icon even when nothing is installed.
    if (dynamic_cast<const KXVolumeDummy*>(&object))
        return QVariant::fromValue(KXVolumeControllerUI::placeholderIcon());
    const auto volume = kxReference<KXVolume>(object);
    if (!volume || !gInstalled)
        return {};
    return QVariant::fromValue(gInstalled->iconForVolume(volume));
}

} // namespace

// Keeps the array controller's content on the controller's removable list.
struct KXVolumeControllerUI::ListObserver : public KPObject
{
    KXVolumeControllerUI* owner = nullptr;
    void observeValueForKeyPath(const QString& keyPath, KPObject*, const KPKeyValueChange&) override
    {
        // Takes the whole list anew instead of applying the change, so the content cannot drift
        // from the controller's.
        if (keyPath == kRemovable && owner)
            owner->mArrayController->setContent(owner->mController.valueForKey(kRemovable).toList());
    }
};

KXVolumeControllerUI& KXVolumeControllerUI::shared()
{
    static KXVolumeControllerUI* shared = [] {
        auto* ui = new KXVolumeControllerUI(KXVolumeController::sharedController());
        ui->installHooks();
        return ui;
    }();
    return *shared;
}

KXVolumeControllerUI::KXVolumeControllerUI(KXVolumeController& controller)
    : mController(controller), mArrayController(std::make_shared<KPArrayController>()),
      mObserver(std::make_shared<ListObserver>())
{
    mArrayController->setAvoidsEmptySelection(false);
    // The observer is registered further down, so the list as it is now has to be fetched by hand.
    // The selection is cleared after the content is in place.
    mArrayController->setContent(mController.valueForKey(kRemovable).toList());
    mArrayController->setSelectionIndexes({});
    mObserver->owner = this;
    mController.addObserver(mObserver.get(), kRemovable);
    // A mount loads the icon again and overwrites the cached one, whereas iconForVolume() loads
    // only when the cache has none. A failed load keeps the earlier icon. The hook captures this,
    // so the destructor must clear it.
    mController.setMountIconHook([this](const KXVolumeRef& volume) {
        if (!volume)
            return;
        const QIcon icon = XMThumbnail::loadIcon(volume);
        if (!icon.isNull())
            mVolumeIcons.insert(volume->diskUuid(), icon);
    });
}

KXVolumeControllerUI::~KXVolumeControllerUI()
{
    mController.removeObserver(mObserver.get(), kRemovable);
    mController.setMountIconHook({});
    // If another object has installed its hooks since, they stay in place.
    if (gInstalled == this) {
        gInstalled = nullptr;
        XMThumbnail::setVolumeIconHook({});
        XMThumbnail::setStatusImageHook({});
    }
}

void KXVolumeControllerUI::installHooks()
{
    gInstalled = this;
    XMThumbnail::setVolumeIconHook([](const KXVolumeRef& volume) {
        return gInstalled ? gInstalled->iconForVolume(volume) : XMThumbnail::loadIcon(volume);
    });
    XMThumbnail::setStatusImageHook([](const QString& name) { return statusImageNamed(name); });
    // The static makes the keys register once per process, however many objects install. They
    // outlive the object: with none installed, a real volume's "volumeIcon" is an invalid value.
    static const bool keys = [] {
        KPKeyExtensions::registerKey(QStringLiteral("KXVolume"), QStringLiteral("volumeIcon"), kxVolumeIconValue,
                                     {QStringLiteral("diskUuid")});
        KPKeyExtensions::registerKey(QStringLiteral("KXVolumeDummy"), QStringLiteral("volumeIcon"), kxVolumeIconValue);
        KPKeyExtensions::registerKey(
            QStringLiteral("KXVideoResource"), QStringLiteral("statusImage"), [](const KPObject& object) {
                const auto resource = kxReference<KXVideoResource>(object);
                return resource ? QVariant::fromValue(XMThumbnail::statusImage(resource)) : QVariant();
            });
        return true;
    }();
    (void)keys;
}

QIcon KXVolumeControllerUI::iconForVolume(const KXVolumeRef& volume)
{
    if (!volume)
        return {};
    // Volumes with the same diskUuid share one entry.
    const QString identity = volume->diskUuid();
    if (const auto cached = mVolumeIcons.constFind(identity); cached != mVolumeIcons.cend())
        return *cached;
    const QIcon icon = XMThumbnail::loadIcon(volume);
    // A null icon is returned but not kept, so the next request tries to load it again.
    if (!icon.isNull())
        mVolumeIcons.insert(identity, icon);
    return icon;
}

QIcon KXVolumeControllerUI::placeholderIcon()
{
    static const QIcon icon = kxImageResource(QStringLiteral("folderIcon2"));
    return icon;
}

QIcon KXVolumeControllerUI::statusImageNamed(const QString& name)
{
    // The three images are loaded on the first call. An unknown name finds no entry, and value()
    // then gives a null icon.
    static const QHash<QString, QIcon> lights = [] {
        QHash<QString, QIcon> images;
        for (const char* light : {"mount_led_on", "mount_led_warn", "mount_led_off"})
            images.insert(QString::fromLatin1(light), kxImageResource(QString::fromLatin1(light)));
        return images;
    }();
    return lights.value(name);
}
