#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPAnimation.h"
#include "ui/colour/KIRackPanels.h"
#include "ui/kit/KIGroupController.h"
#include "ui/kit/KIGroupSortSelector.h"
#include "ui/kit/KITabView.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <memory>
#include <vector>

class QAbstractButton;
class QButtonGroup;

// The panel rack: a number of slots stacked from the top, one row of 170 points each, in the
// slot target view. The model is a group controller whose groups are the slots and whose
// elements stand for the panels (name: the identifier's characters 3 to 7; colour; the panel
// under "panelViewController", its view under "panelView" once placed). An optional sort strip
// shows the panels as tiles to drag between slots. Every change of the model becomes animated
// moves of the panel views on the animation clock: each move is an animation of "position" whose
// value in flight moves the widget; the frame (frameOfView) counts as set at once. Frames are in
// the slot target view's y-up coordinates (origin at its lower left). Layout "KIRackView".
class KIRackViewController : public KPViewController, private KPAnimationDelegate
{
    KP_OBJECT(KIRackViewController)

public:
    static constexpr double kSlotHeight = 170;

    explicit KIRackViewController(quint64 numberOfSlots = 1, bool showingSortControll = true);
    ~KIRackViewController() override;

    QString nibName() const override { return QStringLiteral("KIRackView"); }

    qint64 numberOfSlots() const;
    // The flag orderBack is accepted and has no effect: panels are always appended. An index
    // outside the slots is logged and changes nothing.
    void addPanelViewController(const KIRackPanelViewControllerRef& panel, qint64 slotIndex, bool orderBack = false);
    void resetAllSlots();
    void updatePanelViews();
    void repositionPanelViews();

    QRectF rectForRow(quint64 row) const;
    double slotHeight() const { return kSlotHeight; }
    // The element name for a panel identifier: its characters 3 to 7, what there is of them.
    static QString elementNameForIdentifier(const QString& identifier);

    // Sets the frame at once and moves the widget there from where it is shown now.
    void animateView(QWidget* view, const QRectF& frame);
    // The slot moves run along their paths and leave the frame as it is: they end at it.
    void animateSlotIn(QWidget* view);
    void animateSlotAway(QWidget* view);
    void animatePanelView(QWidget* panelView, QWidget* fromSlotView, QWidget* toSlotView);
    // The frame last set (y-up, in the parent's coordinates); the geometry's when none was.
    static QRectF frameOfView(const QWidget* view);
    // The origin the widget is shown at now (y-up).
    static QPointF presentedOrigin(const QWidget* view);
    // 1 for a panel whose element is active, 5 otherwise; 0 for a view never placed.
    static int depthOfView(const QWidget* view);
    // The running move of a view; null when it stands still.
    KPAnimation::Ref animationForView(const QWidget* view) const;

    QWidget* sortTargetView() const { return mSortTargetView; }
    QWidget* slotTargetView() const { return mSlotTargetView; }
    const QList<KIRackPanelViewControllerRef>& panelControllers() const { return mPanelControllers; }
    const std::shared_ptr<KIGroupController>& panelGroupController() const { return mGroupController; }
    KIGroupSortSelectorController* sortController() const { return mSortController.get(); }
    const QList<KIRackPanelViewControllerRef>& panelControllersToRemove() const { return mPanelControllersToRemove; }
    bool hasSortControls() const { return mHasSortControls; }
    void setHasSortControls(bool hasSortControls);
    bool showsSortController() const { return mShowsSortController; }

    QVariant valueForKey(const QString& key) const override;

private:
    friend QWidget* kiBuildRackLayout(KPResponder& owner);
    void animationDidStop(KPAnimation& animation, bool finished) override;
    void runMove(QWidget* view, const QPointF& from, const QPointF& to, double duration, KPAnimationDelegate* delegate);
    static void setFrameOfView(QWidget* view, const QRectF& frame);
    static void showAtOrigin(QWidget* view, const QPointF& origin);
    static QWidget* panelViewOfElement(const KIGroupElement& element);

    QPointer<QWidget> mSortTargetView;
    QPointer<QWidget> mSlotTargetView;
    QList<KIRackPanelViewControllerRef> mPanelControllers;
    std::shared_ptr<KIGroupController> mGroupController;
    std::unique_ptr<KIGroupSortSelectorController> mSortController;
    QList<KIRackPanelViewControllerRef> mPanelControllersToRemove;
    QHash<const QWidget*, KPAnimation::Ref> mMoves;
    KPKeyValueObservation mElementsObservation;
    KPNotificationObservation mSlotOrderObservation;
    bool mHasSortControls = false;
    bool mShowsSortController = false;
    // The context of the panel views' destruction handlers: it goes before the moves do.
    QObject mMoveContext;
};

// One slot that holds several panels as tabs, chosen from a column of buttons whose states show
// which panels are enabled. Layout "KIRackSlotView".
class KIRackSlotViewController : public KPViewController
{
    KP_OBJECT(KIRackSlotViewController)

public:
    KIRackSlotViewController();
    ~KIRackSlotViewController() override;

    QString nibName() const override { return QStringLiteral("KIRackSlotView"); }
    void viewDidLoad() override;
    // Removes the layout's sample row, then updateVisibility().
    void awakeFromNib();

    void addPanelViewController(const KIRackPanelViewControllerRef& panel);
    void removePanelViewController(const KIRackPanelViewControllerRef& panel);
    void updateEnablement();
    void updateVisibility();
    void selectRow(int row);
    KIRackPanelViewControllerRef panelControllerForIdentifier(const QString& identifier) const;

    KITabView* slotTabView() const { return mTabView; }
    // The chooser's rows, top down.
    QList<QAbstractButton*> buttonMatrix() const;
    QWidget* panelChooserView() const { return mChooserView; }
    const QList<KIRackPanelViewControllerRef>& subViewControllers() const { return mPanels; }
    bool showPanelChooser() const { return mShowPanelChooser; }
    void setShowPanelChooser(bool show);
    bool allowDraggingPanels() const { return mAllowDraggingPanels; }
    void setAllowDraggingPanels(bool allow) { mAllowDraggingPanels = allow; }

    QVariant valueForKey(const QString& key) const override;

private:
    friend QWidget* kiBuildRackSlotLayout(KPResponder& owner);
    QAbstractButton* addRow(const QString& title);
    void layOutRows();

    QPointer<KITabView> mTabView;
    QPointer<QWidget> mChooserView;
    QPointer<QButtonGroup> mButtons;
    QList<KIRackPanelViewControllerRef> mPanels;
    std::vector<KPKeyValueObservation> mEnabledObservations;
    bool mShowPanelChooser = false;
    bool mAllowDraggingPanels = false;
};
