#pragma once

#include "platform/ui/KPViewController.h"

#include <QMap>
#include <QPointer>
#include <memory>

class KPArrayController;
class KXMainAction;
class KXMainActionsTableView;

class KXMainActionsTableViewControllerDelegate
{
public:
    virtual ~KXMainActionsTableViewControllerDelegate() = default;
    virtual void tableViewClickedOnItem(const QVariant& item, int row, int column) = 0;
};

// The content of a main action's popover: one instance of every action class (registered
// subclasses of KXMainAction named "KXMainAction…", by lower-cased identifier) and the rows of the
// action chosen by identifier. Layout "KXMainActionsTableView": the table with the columns "icon",
// "label" and "unmount". Observable keys "action" and "actionIdentifier". Main thread only.
class KXMainActionsTableViewController : public KPViewController
{
    KP_OBJECT(KXMainActionsTableViewController)

public:
    KXMainActionsTableViewController();
    ~KXMainActionsTableViewController() override;

    QString nibName() const override { return QStringLiteral("KXMainActionsTableView"); }

    QMap<QString, std::shared_ptr<KXMainAction>> actions() const { return mActions; }
    std::shared_ptr<KXMainAction> action() const { return mAction; }
    void setAction(const std::shared_ptr<KXMainAction>& action);
    QString actionIdentifier() const { return mActionIdentifier; }
    // The action of that identifier becomes current; none for an unknown word.
    void setActionIdentifier(const QString& identifier);

    KXMainActionsTableViewControllerDelegate* delegate() const { return mDelegate; }
    void setDelegate(KXMainActionsTableViewControllerDelegate* delegate) { mDelegate = delegate; }

    KPArrayController* itemArrayController() const { return mItemArrayController.get(); }
    KXMainActionsTableView* tableView() const { return mTableView; }
    // Outlets, set by the layout.
    void setTableView(KXMainActionsTableView* table);

    // The view takes the height of every row with its spacing.
    void adjustTableViewHeight();
    // A click on the table: the delegate first, then the action; nothing below the rows.
    void tableViewClicked(int row, int column);

    QVariant valueForKey(const QString& key) const override;

private:
    std::shared_ptr<KPArrayController> mItemArrayController;
    QPointer<KXMainActionsTableView> mTableView;
    std::shared_ptr<KXMainAction> mAction;
    QMap<QString, std::shared_ptr<KXMainAction>> mActions;
    QString mActionIdentifier;
    KXMainActionsTableViewControllerDelegate* mDelegate = nullptr;
};
