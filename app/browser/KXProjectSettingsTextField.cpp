/*
 * Shows a summary of the current folder's clips as the placeholder of a bound text field. Waking
 * from the nib reads the "value" binding, remembers its object and the last part of its key path,
 * and observes the object's current folder and that folder's clips. Either change schedules an
 * update on the main thread, which reads the folder and renews the binding with a new placeholder.
 */
#include "app/browser/KXProjectSettingsTextField.h"

#include "model/KXFolder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/ui/KPBinding.h"

namespace {
const QString kSettingsValueBinding = QStringLiteral("value");
const QString kSettingsCurrentFolder = QStringLiteral("currentFolder");
} // namespace

KXProjectSettingsTextField::KXProjectSettingsTextField(QWidget* parent) : KIColorizedTextField(parent) {}

KXProjectSettingsTextField::~KXProjectSettingsTextField()
{
    *mAlive = false;
    // The observations end before the state their callbacks use is cleared.
    mFolderObservation.reset();
    mClipsObservation.reset();
    mObservedObject = nullptr;
    mLastComponent.clear();
}

void KXProjectSettingsTextField::awakeFromNib()
{
    KIColorizedTextField::awakeFromNib();
    const auto info = KPBinding::infoForBinding(this, kSettingsValueBinding);
    if (!info || !info->observedObject || info->observedKeyPath.isEmpty())
        return;
    mObservedObject = info->observedObject;
    // A path such as "project.info.scene" gives "scene", the key later used to aggregate over the
    // folder.
    mLastComponent = info->observedKeyPath.section(QLatin1Char('.'), -1);
    mFolderObservation = kpObserve(mObservedObject, kSettingsCurrentFolder, 0, [this](auto&&...) { scheduleUpdate(); });
    mClipsObservation =
        kpObserve(mObservedObject, QStringLiteral("currentFolder.videoClips"),
                  KPKeyValueObservingOptionOld | KPKeyValueObservingOptionNew | KPKeyValueObservingOptionInitial,
                  [this](auto&&...) { scheduleUpdate(); });
}

void KXProjectSettingsTextField::scheduleUpdate()
{
    // The update can run after the field is gone, so the weak pointer is tested before any member
    // is touched. The folder is read inside it, giving the one current at that moment.
    std::weak_ptr<bool> alive = mAlive;
    KPMainThread::perform([this, alive] {
        if (!alive.lock() || !mObservedObject)
            return;
        updateBindingWithFolder(kpObjectFromValue<KXFolder>(mObservedObject->valueForKey(kSettingsCurrentFolder)));
    });
}

void KXProjectSettingsTextField::updateBindingWithFolder(const KXFolderRef& folder)
{
    auto info = KPBinding::infoForBinding(this, kSettingsValueBinding);
    if (!info || !info->observedObject || info->observedKeyPath.isEmpty())
        return;
    KPBindingOptions options = info->options;
    const QString aggregated = folder ? folder->aggregatedProductionInfoForKey(mLastComponent) : QString();
    // A null result becomes an empty but non-null string.
    options.nullPlaceholder = aggregated.isNull() ? QString(QLatin1String("")) : aggregated;
    // The placeholder is part of the binding's options, so changing it means binding again, with
    // the same object, key path and other options.
    KPBinding::unbind(this, kSettingsValueBinding);
    KPBinding::bind(this, kSettingsValueBinding, info->observedObject, info->observedKeyPath, options);
}
