#pragma once

#include "platform/core/KPObject.h"

#include <QIcon>
#include <QList>
#include <QPointer>

class KXTabController;
class QAbstractButton;
class QButtonGroup;
class QStackedWidget;
class QWidget;

// One side area of the library window: the registered panes, in registration order, each with
// one page of the tab view (a QStackedWidget, pages named by the panes' identifiers) and one
// segment of the segmented control (a checkable tool button of an exclusive button group in the
// control's row). The layout makes the tab view and the control and connects them; the panes
// are not owned. Clicking a segment selects the pane at its index.
class KXSideTabController : public KPObject
{
    KP_OBJECT(KXSideTabController)
public:
    KXSideTabController();
    ~KXSideTabController() override;

    QStackedWidget* tabView() const;
    void setTabView(QStackedWidget* tabView);
    // A widget with a horizontal box layout that receives the segments.
    QWidget* tabSegmentedControl() const;
    void setTabSegmentedControl(QWidget* control);

    QList<KXTabController*> tabControllers() const { return mControllers; }
    // The selected pane's identifier; empty when there is none.
    QString selectedTabIdentifier() const { return mSelectedIdentifier; }

    // Registers a pane at the end unless it is registered; the only pane becomes the selected one.
    void addTabController(KXTabController* controller);
    // Unregisters a pane; the selection moves to the first remaining pane when it was selected.
    void removeTabController(KXTabController* controller);
    // The first registered pane with the identifier, or null.
    KXTabController* tabControllerWithIdentifier(const QString& identifier) const;
    // Selects the pane when one with the identifier is registered; otherwise nothing.
    void selectTabControllerWithIdentifier(const QString& identifier);
    // The segmented control's action: selects the pane at the checked segment's index.
    void switchSelectedTabController(QObject* sender = nullptr);

    void updateTabView();
    void updateTabViewSelection();
    void updateSegmentedControl();
    void updateSegmentedControlSelection();

    // The segments, in order (the button group's buttons by index).
    QList<QAbstractButton*> segments() const;
    // The segmented control's selected segment, -1 when none.
    int selectedSegment() const;

private:
    struct Icons
    {
        QIcon active;
        QIcon inactive;
    };

    QList<KXTabController*> mControllers;
    QList<Icons> mIcons;
    QString mSelectedIdentifier;
    QPointer<QStackedWidget> mTabView;
    QPointer<QWidget> mSegmentedControl;
    QPointer<QButtonGroup> mButtons;
};
