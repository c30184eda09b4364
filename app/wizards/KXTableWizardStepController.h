#pragma once

#include "app/wizards/KXPlaceholderWizardStepController.h"
#include "platform/ui/KPModelColumn.h"

#include <QPointer>
#include <optional>

class KXTableHeaderMenuController;
#include <QTableView>

// A placeholder step shown as a table, with the marking actions and, when the step has hideable
// columns, a header menu. Its layout sets tableView and calls awakeFromNib();
// buildTableView() makes such a layout's table.
class KXTableWizardStepController : public KXPlaceholderWizardStepController
{
    KP_OBJECT(KXTableWizardStepController)

public:
    KXTableWizardStepController();
    ~KXTableWizardStepController() override;

    void awakeFromNib();
    void toggleSelected(QObject* sender = nullptr);
    void markAll(QObject* sender = nullptr);
    void unmarkAll(QObject* sender = nullptr);
    void markSelected(QObject* sender = nullptr);
    void unmarkSelected(QObject* sender = nullptr);
    void markOnlySelected(QObject* sender = nullptr);
    void unmarkOnlySelected(QObject* sender = nullptr);
    // None in the base.
    virtual std::optional<QStringList> hideableColumnIdentifiers() const { return std::nullopt; }

    QTableView* tableView() const { return mTableView; }
    void setTableView(QTableView* tableView) { mTableView = tableView; }
    KXTableHeaderMenuController* tableHeaderMenuController() const { return mTableHeaderMenuController.get(); }

    // A view holding a table over the array controller with the columns (a column of key path
    // "enabled" is the check column; the identifiers are the key paths), whose selection is the
    // controller's; the table becomes tableView and awakeFromNib() runs.
    static QWidget* buildTableView(KXTableWizardStepController& step, const KPModelColumns& columns);

private:
    void visitListed(KXPlaceholderMarking marking);
    void visitHighlighted(KXPlaceholderMarking marking);

    QPointer<QTableView> mTableView;
    std::unique_ptr<KXTableHeaderMenuController> mTableHeaderMenuController;
};
