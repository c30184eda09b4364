/*
 * Feeds the shared preview panel with the files of the selected owners. Triggering the command
 * rebuilds the item list and then toggles the panel; while the panel is visible, a selection
 * change rebuilds the list again and has the panel reload. The panel pulls the count and the URLs
 * from that list through the data source calls and hands its key events to the delegate call,
 * which passes arrow keys on to the browser. The list is a snapshot, so it must be refreshed
 * before the panel reads it.
 */
#include "app/shell/KXActionTargetQuickLook.h"

#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXMainBrowserViewController.h"
#include "logging/KLUsageLogger.h"
#include "model/KXResidual.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/quicklook/KPQuickLook.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXThumbnailDefaults.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

KP_REGISTER_CLASS(KXActionTargetQuickLook, KXAbstractActionTargetSelectedVersions);

namespace {

const QString kxPreviewAction = QStringLiteral("previewInQuickLook:");

// The panel shows what the thumbnail layer can picture: stills, DPX and EXR frames, movies, PDF.
[[maybe_unused]] const bool gKXPreviewImageProvider = [] {
    // Runs once during static initialisation, not from the constructor; the bool exists to give
    // the lambda a variable to initialise.
    KPPreviewPanel::setImageProvider([](const QString& path, const QSize& size) {
        return KPQuickLook::imageWithPreviewOfFileAtPath(path, QSizeF(size), false);
    });
    return true;
}();

std::function<void(QKeyEvent*)>& kxQuickLookForwarder()
{
    // A function-local static is built on first use, so it is ready whatever order other files
    // initialise in, and the returned reference lets the setter replace it in place.
    static std::function<void(QKeyEvent*)> forwarder;
    return forwarder;
}

std::function<void()>& kxQuickLookBeep()
{
    static std::function<void()> beep;
    return beep;
}

void kxCountUse(const char* key)
{
    KLUsageLogger::sharedUsageLogger().logUsageForKey(QString::fromLatin1(key));
}

void kxForwardToCentreBrowser(QKeyEvent* event)
{
    // An empty std::function tests false, which is how a reset forwarder falls back to the
    // browser.
    if (const std::function<void(QKeyEvent*)>& forwarder = kxQuickLookForwarder()) {
        forwarder(event);
        return;
    }
    if (auto* browser = dynamic_cast<KXMainBrowserViewController*>(KXXandorackActionTarget::centreBrowser()))
        browser->forwardEventToCurrentView(event);
}

void kxBeep()
{
    if (const std::function<void()>& beep = kxQuickLookBeep())
        beep();
    else
        QApplication::beep();
}

} // namespace

KXActionTargetQuickLook::KXActionTargetQuickLook()
{
    kxRegisterThumbnailFrameIndexDefault();
    setSelectors({kxPreviewAction});
    setActionHandler(kxPreviewAction, [this](QObject*) { previewInQuickLook(); });
    mSelectionObservation =
        kpObserve(KXMainActionServices::selectionController().get(), KXSelectionControllerSelectedVersions, 0,
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { selectionDidChange(); });
}

KXActionTargetQuickLook::~KXActionTargetQuickLook()
{
    // The observation goes first, so no selection change can reach a half-destroyed target; then
    // the panel is told, as it was given bare pointers to this object.
    mSelectionObservation.reset();
    KPPreviewPanel::sharedPreviewPanel().controllerWillGoAway(this);
    mItems.clear();
}

void KXActionTargetQuickLook::setEventForwarder(std::function<void(QKeyEvent*)> forwarder)
{
    kxQuickLookForwarder() = std::move(forwarder);
}

void KXActionTargetQuickLook::setBeep(std::function<void()> beep)
{
    kxQuickLookBeep() = std::move(beep);
}

void KXActionTargetQuickLook::previewInQuickLook()
{
    KPPreviewPanel& panel = KPPreviewPanel::sharedPreviewPanel();
    panel.updateController();
    // Refreshed before the panel comes to the front, as the data source calls answer from mItems.
    // It runs on hiding too, so uses are counted both times.
    refreshItems();
    if (panel.isVisible()) {
        panel.orderOut();
        kxCountUse("quicklook.hidePanel");
    } else {
        panel.makeKeyAndOrderFront();
        kxCountUse("quicklook.showPanel");
    }
}

QString KXActionTargetQuickLook::previewPathOfResource(const KXVideoResourceRef& resource, double relativePosition)
{
    if (!resource)
        return QString();
    if (!resource->isSequence())
        return resource->absolutePath();
    // At least one file is assumed, so the last index never drops below 0. For 101 files, position
    // 0.5 gives 100 times 0.5 = 50, the fifty-first file; position 1 gives 100, the last. The
    // clamp keeps positions outside 0 to 1 within the sequence.
    const qint64 files = std::max<qint64>(resource->numberOfFiles(), 1);
    // Single precision and truncation, as the clips' thumbnails choose their frame.
    const auto index = qint64(float(files - 1) * float(std::clamp(relativePosition, 0.0, 1.0)));
    return resource->absoluteFilePathAtIndex(index);
}

void KXActionTargetQuickLook::refreshItems()
{
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    const double position = kxThumbnailFrameIndex();
    QList<QUrl> items;
    for (const KXResourceOwnerRef& owner : selection ? selection->selectedResourceOwners() : QList<KXResourceOwnerRef>()) {
        if (std::dynamic_pointer_cast<KXVideoClip>(owner))
            kxCountUse("quicklook.clip");
        else if (std::dynamic_pointer_cast<KXResidual>(owner))
            kxCountUse("quicklook.residual");
        else
            kxCountUse("quicklook.sidecar");
        const KXVideoResourceRef resource = owner ? owner->primaryOnlineResource() : nullptr;
        // The owner's kind has been counted by now; without an online resource it adds no item, so
        // the list may be shorter than the selection.
        if (!resource)
            continue;
        kxCountUse(resource->isSequence() ? "quicklook.sequence" : "quicklook.single");
        const QString path = previewPathOfResource(resource, position);
        if (!path.isEmpty())
            items.append(QUrl::fromLocalFile(path));
    }
    mItems = items;
}

void KXActionTargetQuickLook::selectionDidChange()
{
    KPPreviewPanel& panel = KPPreviewPanel::sharedPreviewPanel();
    // A hidden panel needs no work: the next previewInQuickLook() rebuilds the list anyway.
    if (!panel.isVisible())
        return;
    refreshItems();
    panel.reloadData();
}

bool KXActionTargetQuickLook::acceptsPreviewPanelControl(KPPreviewPanel&)
{
    return true;
}

void KXActionTargetQuickLook::beginPreviewPanelControl(KPPreviewPanel& panel)
{
    panel.setDataSource(this);
    panel.setDelegate(this);
}

void KXActionTargetQuickLook::endPreviewPanelControl(KPPreviewPanel& panel)
{
    panel.releaseDataSourceAndDelegate(this, this);
}

qsizetype KXActionTargetQuickLook::numberOfPreviewItemsInPreviewPanel(KPPreviewPanel&)
{
    return mItems.size();
}

QUrl KXActionTargetQuickLook::previewPanelPreviewItemURLAtIndex(KPPreviewPanel&, qsizetype index)
{
    // value() gives an empty QUrl for an index outside the list, where at() would assert in a
    // debug build.
    return mItems.value(index);
}

bool KXActionTargetQuickLook::previewPanelHandleEvent(KPPreviewPanel& panel, QKeyEvent* event)
{
    if (!event || event->type() != QEvent::KeyPress)
        return false;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // The browser's view takes a key press of its own (the panel's event may be spent).
        QKeyEvent copy(QEvent::KeyPress, event->key(), event->modifiers(), event->text());
        // The copy lives on the stack, so whoever receives it must not keep the pointer.
        kxForwardToCentreBrowser(&copy);
        return true;
    }
    default:
        break;
    }
    const Qt::KeyboardModifiers close = Qt::ControlModifier | Qt::ShiftModifier;
    // Both modifiers must be held, and further ones don't matter: Ctrl+Shift+Alt+P closes as well.
    if (event->key() == Qt::Key_P && (event->modifiers() & close) == close) {
        if (panel.isVisible()) {
            panel.orderOut();
            kxCountUse("quicklook.hidePanel");
        }
        return true;
    }
    // Other key presses are answered with a beep and still reported as handled.
    kxBeep();
    return true;
}
