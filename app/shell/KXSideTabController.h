#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <QPointer>

class KXTabController;
class QButtonGroup;
class QStackedWidget;
class QWidget;

// One side area of the library window: a row of tab buttons over the panes' views, one button
// and one page per registered pane in registration order. The panes are not owned.
class KXSideTabController : public KPObject
{
    KP_OBJECT(KXSideTabController)
public:
    KXSideTabController();
    ~KXSideTabController() override;

    // The side area (buttons above the pages), made on first use; owned by its parent widget
    // once placed.
    QWidget* view();

    // Adds a pane unless it is already registered; the only pane becomes the selected one.
    void addTabController(KXTabController* controller);
    // The first registered pane with the identifier, or null.
    KXTabController* tabControllerWithIdentifier(const QString& identifier) const;
    // Selects the pane when one with the identifier is registered; otherwise nothing.
    void selectTabControllerWithIdentifier(const QString& identifier);
    // The selected pane's identifier; empty when the bar has no panes.
    QString selectedTabIdentifier() const { return mSelectedIdentifier; }
    QList<KXTabController*> tabControllers() const { return mControllers; }

private:
    void rebuild();
    void updateSelection();

    QList<KXTabController*> mControllers;
    QString mSelectedIdentifier;
    QPointer<QWidget> mView;
    QPointer<QButtonGroup> mButtons;
    QPointer<QStackedWidget> mPages;
};
