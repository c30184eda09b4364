#pragma once

#include "platform/core/KPKeyValueObserving.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <memory>

class KPUserDefaults;
class KXMainBrowserViewController;
class KXSelectionController;
class QAbstractScrollArea;

inline const QString KXPositionOfScrollbarsDefaultsKey = QStringLiteral("PositionOfScrollbars");
inline const QString KXSelectedVersionsDefaultsKey = QStringLiteral("SelectedVersions");

// The centre browser's memory per folder, kept in the user defaults: the selected versions with
// the current one, and the relative scroll positions of the collection and the clip table
// (points "{x, y}", the visible centre over the document's size). Saved just before the current
// folder or the centre tab changes, restored just after when the table or the collection shows.
// A folder's entry is replaced whole, never removed.
class KXMainBrowserScrollViewController
{
public:
    // The process's instance over the shared browser and selection (made on first call).
    static KXMainBrowserScrollViewController& sharedController();
    // Over a test's browser, selection and defaults; observing starts in awakeFromNib().
    KXMainBrowserScrollViewController(KXMainBrowserViewController* browser, std::shared_ptr<KXSelectionController> selection,
                                      KPUserDefaults* defaults);
    ~KXMainBrowserScrollViewController();
    KXMainBrowserScrollViewController(const KXMainBrowserScrollViewController&) = delete;
    KXMainBrowserScrollViewController& operator=(const KXMainBrowserScrollViewController&) = delete;

    QAbstractScrollArea* collectionViewScrollView() const { return mCollectionScrollView; }
    void setCollectionViewScrollView(QAbstractScrollArea* view) { mCollectionScrollView = view; }
    QAbstractScrollArea* outlineViewScrollView() const { return mOutlineScrollView; }
    void setOutlineViewScrollView(QAbstractScrollArea* view) { mOutlineScrollView = view; }

    void awakeFromNib();

    void saveScrollbarPositionsOfCurrentFolder();
    void restoreScrollbarPositionsOfCurrentFolder();
    void saveSelectionOfCurrentFolder();
    void restoreSelectionOfCurrentFolder();

    static QPointF relativeScrollPositionOfView(const QAbstractScrollArea* scrollView);
    static QRectF absoluteRectForRelativeScrollPosition(const QPointF& position, const QAbstractScrollArea* scrollView);
    // The document's visible rectangle and its whole size, in pixels from the top left.
    static QRectF documentVisibleRect(const QAbstractScrollArea* scrollView);
    static QSizeF documentSize(const QAbstractScrollArea* scrollView);
    // "{x, y}", and back (a text of another form reads as (0, 0)).
    static QString stringFromPoint(const QPointF& point);
    static QPointF pointFromString(const QString& text);

private:
    void willChange();
    void didChange();

    KXMainBrowserViewController* mBrowser = nullptr;
    std::shared_ptr<KXSelectionController> mSelection;
    KPUserDefaults* mDefaults = nullptr;
    QPointer<QAbstractScrollArea> mCollectionScrollView;
    QPointer<QAbstractScrollArea> mOutlineScrollView;
    bool mDidAwakeFromNib = false;
    KPKeyValueObservation mTabObservation;
    KPKeyValueObservation mFolderObservation;
};
