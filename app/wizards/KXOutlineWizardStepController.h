#pragma once

#include "app/wizards/KXPlaceholderWizardStepController.h"
#include "platform/ui/KPModelColumn.h"

#include <QPointer>
#include <QSet>
#include <optional>

class KPTreeController;
class KPTreeNode;
class KXOutlineColumnController;
class KXPlaceholderTreeModel;
class KXTableHeaderMenuController;
#include <QTreeView>

// A placeholder step shown as a tree: the tree controller arranges the array controller's
// arranged placeholders with their "children", the outline shows them with the marking actions,
// an optional header menu and, on an overlay outline view, nothingFoundPlaceholderString while
// nothing is listed.
class KXOutlineWizardStepController : public KXPlaceholderWizardStepController
{
    KP_OBJECT(KXOutlineWizardStepController)

public:
    KXOutlineWizardStepController();
    ~KXOutlineWizardStepController() override;

    void awakeFromNib();
    bool respondsToStepOperation(KXWizardStepOperation operation) const override;
    // The outline takes the keyboard focus.
    void becomeActive() override;
    virtual QString nothingFoundPlaceholderString() const { return QStringLiteral("No clips found"); }

    void toggleSelected(QObject* sender = nullptr);
    void markAll(QObject* sender = nullptr);
    void unmarkAll(QObject* sender = nullptr);
    void markSelected(QObject* sender = nullptr);
    void unmarkSelected(QObject* sender = nullptr);
    void markOnlySelected(QObject* sender = nullptr);
    void unmarkOnlySelected(QObject* sender = nullptr);
    // The node's placeholder (when selectable) and then its arranged descendants, depth first.
    void setEnabled(bool enabled, KPTreeNode* treeNode);
    // The only-selected rules (mark or unmark) over the node and its descendants.
    void setEnabled(bool enabled, KPTreeNode* treeNode, const QSet<const KPObject*>& highlighted);
    virtual std::optional<QStringList> hideableColumnIdentifiers() const { return std::nullopt; }

    KPTreeController* placeholderTreeController() const { return mPlaceholderTreeController.get(); }
    QTreeView* outlineView() const { return mOutlineView; }
    void setOutlineView(QTreeView* outlineView) { mOutlineView = outlineView; }
    KXOutlineColumnController* outlineColumnController() const { return mOutlineColumnController.get(); }
    KXTableHeaderMenuController* tableHeaderMenuController() const { return mTableHeaderMenuController.get(); }

    // A view holding an overlay outline over the tree controller with the columns (as the table
    // step's); the outline becomes outlineView and awakeFromNib() runs. A step may hand in a
    // model of its own over the same controller and columns (the outline takes it).
    static QWidget* buildOutlineView(KXOutlineWizardStepController& step, const KPModelColumns& columns,
                                     KXPlaceholderTreeModel* model = nullptr);

protected:
    void arrangedObjectsDidChange() override;
    // The tree's top-level objects: the array controller's arranged placeholders, or what a step
    // arranges further from them.
    virtual QVariantList outlineContent() const;
    // Gives the tree its top-level objects; a step whose content is already in the tree's order
    // at every level may spare the tree the sorting.
    virtual void setOutlineContent(const QVariantList& content);

private:
    void visitHighlighted(KXPlaceholderMarking marking);
    void updateOverlay();

    std::shared_ptr<KPTreeController> mPlaceholderTreeController;
    QPointer<QTreeView> mOutlineView;
    std::unique_ptr<KXOutlineColumnController> mOutlineColumnController;
    std::unique_ptr<KXTableHeaderMenuController> mTableHeaderMenuController;
    bool mDidAwakeFromNib = false;
};
