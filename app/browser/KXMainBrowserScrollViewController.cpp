/*
 * Remembers, per folder, which versions were selected and how far the table and collection views
 * were scrolled, and brings both back when the folder or the browser tab changes. One handler
 * observes both properties: the notification before a change saves the state under the folder that
 * is still current, and the one after it restores the state of the folder then current. Both kinds
 * of state live in user defaults as dictionaries keyed by folder uid, so folders without a uid are
 * skipped. Nothing is observed until awakeFromNib has run.
 */
#include "app/browser/KXMainBrowserScrollViewController.h"

#include "app/browser/KXMainBrowserViewController.h"
#include "model/KXFolder.h"
#include "model/KXVersion.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "shared/library/KXSelectionController.h"

#include <QAbstractScrollArea>
#include <QRegularExpression>
#include <QScrollBar>
#include <algorithm>

namespace {
// Keys inside each folder's stored entry. Changing a string leaves entries already in the user
// defaults unread under the old key.
const QString kMemoryCollectionView = QStringLiteral("CollectionView");
const QString kMemoryOutlineView = QStringLiteral("OutlineView");
const QString kMemorySelectedVersions = QStringLiteral("selectedVersions");
const QString kMemoryCurrentVersion = QStringLiteral("currentVersion");
// Values of the browser's tabViewIndex for which state is restored; saving does not look at the
// tab.
constexpr int kMemoryTableTab = 1;
constexpr int kMemoryCollectionTab = 2;

// A missing folder or project counts as not deleted. The save methods ask this so that no entry is
// written for a folder that is going away, or whose project is.
bool kxFolderOrProjectDeleted(const KXSelectionController& selection)
{
    const KXFolderRef folder = selection.currentFolder();
    const KXFolderRef project = selection.currentProject();
    return (folder && folder->isDeleted()) || (project && project->isDeleted());
}
} // namespace

// Built on the first call and kept for the life of the process. awakeFromNib runs inside the
// initialiser, so the observations are in place before a caller gets the instance.
KXMainBrowserScrollViewController& KXMainBrowserScrollViewController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance = [] {
        auto* controller = new KXMainBrowserScrollViewController(&KXMainBrowserViewController::sharedController(),
                                                                 KXSelectionController::sharedController(),
                                                                 &KPUserDefaults::standardUserDefaults());
        controller->awakeFromNib();
        return controller;
    }();
    return *instance;
}

// Only stores its collaborators. The browser and the defaults are held as plain pointers and must
// outlive this object.
KXMainBrowserScrollViewController::KXMainBrowserScrollViewController(KXMainBrowserViewController* browser,
                                                                     std::shared_ptr<KXSelectionController> selection,
                                                                     KPUserDefaults* defaults)
    : mBrowser(browser), mSelection(std::move(selection)), mDefaults(defaults)
{
}

KXMainBrowserScrollViewController::~KXMainBrowserScrollViewController() = default;

void KXMainBrowserScrollViewController::awakeFromNib()
{
    // A repeated call must not register the handlers again.
    if (mDidAwakeFromNib)
        return;
    mDidAwakeFromNib = true;
    const auto handler = [this](const QString&, KPObject*, const KPKeyValueChange& change) {
        if (change.isPrior)
            willChange();
        else
            didChange();
    };
    // The prior option delivers the extra notification before the change; without it willChange
    // would not run and nothing would be saved.
    const KPKeyValueObservingOptions options = KPKeyValueObservingOptionNew | KPKeyValueObservingOptionPrior;
    mTabObservation = kpObserve(mBrowser, QStringLiteral("tabViewIndex"), options, handler);
    mFolderObservation = kpObserve(mSelection.get(), KXSelectionControllerCurrentFolder, options, handler);
}

// Runs while the selection controller still reports the old folder, which is what files the state
// under the right uid.
void KXMainBrowserScrollViewController::willChange()
{
    const KXFolderRef folder = mSelection->currentFolder();
    if (!folder || folder->uid().isEmpty())
        return;
    saveSelectionOfCurrentFolder();
    saveScrollbarPositionsOfCurrentFolder();
}

// The selection goes first and the scroll position last, so that the stored position has the final
// word if selecting moves a view.
void KXMainBrowserScrollViewController::didChange()
{
    const int tab = mBrowser->tabViewIndex();
    if (tab != kMemoryTableTab && tab != kMemoryCollectionTab)
        return;
    restoreSelectionOfCurrentFolder();
    restoreScrollbarPositionsOfCurrentFolder();
}

QRectF KXMainBrowserScrollViewController::documentVisibleRect(const QAbstractScrollArea* scrollView)
{
    if (!scrollView)
        return {};
    const QSize viewport = scrollView->viewport()->size();
    return QRectF(scrollView->horizontalScrollBar()->value(), scrollView->verticalScrollBar()->value(), viewport.width(),
                  viewport.height());
}

// A scroll bar's maximum is the document length less one viewport, so adding the viewport gives
// the full length: a 400 high viewport with a maximum of 600 means 1000. The minimum is taken to
// be 0.
QSizeF KXMainBrowserScrollViewController::documentSize(const QAbstractScrollArea* scrollView)
{
    if (!scrollView)
        return {};
    const QSize viewport = scrollView->viewport()->size();
    return QSizeF(viewport.width() + scrollView->horizontalScrollBar()->maximum(),
                  viewport.height() + scrollView->verticalScrollBar()->maximum());
}

// Gives the centre of the visible area as a fraction of the document, so the position still fits
// after the window or the content changes size. With a document 1000 high, a viewport of 400 and a
// scroll value of 300, the centre is 500 and the result 0.5. A null view or an empty document
// gives the zero point.
QPointF KXMainBrowserScrollViewController::relativeScrollPositionOfView(const QAbstractScrollArea* scrollView)
{
    const QRectF visible = documentVisibleRect(scrollView);
    const QSizeF size = documentSize(scrollView);
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    return QPointF((visible.x() + visible.width() / 2.0) / size.width(),
                   (visible.y() + visible.height() / 2.0) / size.height());
}

// The inverse, using the view's present sizes: 0.5 in a document now 2000 high with a viewport of
// 200 puts the centre at 1000 and the top at 900. Fractions near zero would give a negative
// origin, hence the lower bound; the upper end is left to the scroll bar, which clamps its value.
QRectF KXMainBrowserScrollViewController::absoluteRectForRelativeScrollPosition(const QPointF& position,
                                                                                const QAbstractScrollArea* scrollView)
{
    const QRectF visible = documentVisibleRect(scrollView);
    const QSizeF size = documentSize(scrollView);
    const QPointF centre(size.width() * position.x(), size.height() * position.y());
    return QRectF(std::max(0.0, centre.x() - visible.width() / 2.0), std::max(0.0, centre.y() - visible.height() / 2.0),
                  visible.width(), visible.height());
}

QString KXMainBrowserScrollViewController::stringFromPoint(const QPointF& point)
{
    // Seventeen significant digits let a double survive the trip through text unchanged.
    return QStringLiteral("{%1, %2}").arg(QString::number(point.x(), 'g', 17), QString::number(point.y(), 'g', 17));
}

// Text that does not have the form "{x, y}", including an empty string, gives the zero point.
QPointF KXMainBrowserScrollViewController::pointFromString(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\{\\s*([-+0-9.eE]+)\\s*,\\s*([-+0-9.eE]+)\\s*\\}$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    return QPointF(match.captured(1).toDouble(), match.captured(2).toDouble());
}

void KXMainBrowserScrollViewController::saveScrollbarPositionsOfCurrentFolder()
{
    const KXFolderRef folder = mSelection->currentFolder();
    if (!folder || kxFolderOrProjectDeleted(*mSelection) || folder->isVolumesRootFolder() || folder->isVolumeFolder())
        return;
    if (folder->uid().isEmpty())
        return;
    // The whole dictionary is read, changed and written back, which keeps the other folders'
    // entries.
    QVariantMap positions = mDefaults->dictionaryForKey(KXPositionOfScrollbarsDefaultsKey);
    // Both views are written whichever tab shows; a view that is not set is stored as the zero
    // point.
    positions.insert(folder->uid(),
                     QVariantMap{{kMemoryCollectionView, stringFromPoint(relativeScrollPositionOfView(mCollectionScrollView))},
                                 {kMemoryOutlineView, stringFromPoint(relativeScrollPositionOfView(mOutlineScrollView))}});
    mDefaults->setObject(positions, KXPositionOfScrollbarsDefaultsKey);
}

void KXMainBrowserScrollViewController::restoreScrollbarPositionsOfCurrentFolder()
{
    const KXFolderRef folder = mSelection->currentFolder();
    if (!folder)
        return;
    const QVariantMap entry = mDefaults->dictionaryForKey(KXPositionOfScrollbarsDefaultsKey).value(folder->uid()).toMap();
    const std::pair<QAbstractScrollArea*, QString> views[] = {{mCollectionScrollView, kMemoryCollectionView},
                                                              {mOutlineScrollView, kMemoryOutlineView}};
    for (const auto& [view, key] : views) {
        if (!view)
            continue;
        // A folder with no stored entry yields the zero point here, so the view scrolls to its top
        // left corner instead of keeping the previous folder's position.
        const QRectF target = absoluteRectForRelativeScrollPosition(pointFromString(entry.value(key).toString()), view);
        // The scroll bars are the clip view's position: setting them scrolls and shows it.
        view->horizontalScrollBar()->setValue(int(std::lround(target.x())));
        view->verticalScrollBar()->setValue(int(std::lround(target.y())));
    }
}

void KXMainBrowserScrollViewController::saveSelectionOfCurrentFolder()
{
    const KXFolderRef folder = mSelection->currentFolder();
    if (!folder || kxFolderOrProjectDeleted(*mSelection) || folder->isVolumeFolder() || folder->uid().isEmpty())
        return;
    const KXVersionRef current = mSelection->currentVersion();
    const QList<KXVersionRef> selected = mSelection->selectedVersions().value_or(QList<KXVersionRef>());
    // Without a current version or a selection, the folder's earlier entry stays as it was.
    if (!current || selected.isEmpty())
        return;
    QStringList uids;
    for (const KXVersionRef& version : selected)
        uids.append(version->uid());
    QVariantMap memory = mDefaults->dictionaryForKey(KXSelectedVersionsDefaultsKey);
    memory.insert(folder->uid(), QVariantMap{{kMemorySelectedVersions, uids}, {kMemoryCurrentVersion, current->uid()}});
    mDefaults->setObject(memory, KXSelectedVersionsDefaultsKey);
}

// Looks the stored uids up among the folder's present versions, so versions no longer there drop
// out and the restored list follows the folder's order, not the stored one.
void KXMainBrowserScrollViewController::restoreSelectionOfCurrentFolder()
{
    const KXFolderRef folder = mSelection->currentFolder();
    if (!folder || folder->uid().isEmpty())
        return;
    const QVariantMap entry = mDefaults->dictionaryForKey(KXSelectedVersionsDefaultsKey).value(folder->uid()).toMap();
    const QStringList stored = entry.value(kMemorySelectedVersions).toStringList();
    const QString storedCurrent = entry.value(kMemoryCurrentVersion).toString();
    QList<KXVersionRef> collected;
    KXVersionRef current;
    for (const KXVersionRef& version : folder->versions()) {
        if (stored.contains(version->uid()))
            collected.append(version);
        if (!storedCurrent.isEmpty() && version->uid() == storedCurrent)
            current = version;
    }
    // The present selection is left alone unless at least one selected version and the current
    // version are both found. If A and B were stored with B current and B has gone, A alone is not
    // restored.
    if (collected.isEmpty() || !current)
        return;
    mSelection->setSelectedVersions(collected);
    mSelection->setCurrentVersion(current);
}
