#pragma once

#include "platform/core/KPError.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class KPPredicate;
class KPPredicateEditorRowTemplate;
using KPPredicateRef = std::shared_ptr<const KPPredicate>;

// The error of a predicate the editor cannot show (domain KPPredicateEditorErrorDomain).
inline const QString KPPredicateEditorErrorDomain = QStringLiteral("KPPredicateEditorErrorDomain");
inline constexpr qint64 KPPredicateEditorNoMatchingRowTemplateError = 1;

// A predicate editor: one row per comparison or compound ("All", "Any", "None" of the following,
// nesting), each made from a copy of the row template that shows it best, with a remove and an
// add button. Rows are listed top to bottom in order (a compound before its members) and are
// rowHeight() high. Every change the user makes (a control, adding or removing a row) sends the
// action.
class KPPredicateEditor : public QWidget
{
public:
    explicit KPPredicateEditor(QWidget* parent = nullptr);
    ~KPPredicateEditor() override;

    QList<std::shared_ptr<KPPredicateEditorRowTemplate>> rowTemplates() const { return mRowTemplates; }
    // Replaces the rows by none.
    void setRowTemplates(const QList<std::shared_ptr<KPPredicateEditorRowTemplate>>& templates);

    // The rows' predicate; null without rows.
    KPPredicateRef objectValue() const;
    // Shows the predicate: every subpredicate goes to the template with the highest score (the
    // first of equals). When one has no template, nothing changes and the error says which.
    bool setObjectValue(const KPPredicateRef& predicate, KPError* error = nullptr);

    qsizetype numberOfRows() const;
    double rowHeight() const { return mRowHeight; }
    void setRowHeight(double height);

    // Adds a row: without rows a compound row holding one new row (a single row when no template
    // is compound), else one new row at the end of the outermost compound.
    void addRow();
    // The row buttons: a new row after the row (the last member of a compound row), or a new
    // compound row holding one; removing takes the row with its members, and a compound left
    // empty goes with its last member.
    void insertRowAfter(qsizetype row, bool compound = false);
    void removeRowAtIndex(qsizetype row);

    // By row index (top to bottom): its template copy, its nesting depth, its widget.
    KPPredicateEditorRowTemplate* rowTemplateAtIndex(qsizetype row) const;
    int depthOfRow(qsizetype row) const;
    QWidget* rowViewAtIndex(qsizetype row) const;

    void setAction(std::function<void()> action) { mAction = std::move(action); }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Node;
    std::unique_ptr<Node> nodeForPredicate(const KPPredicateRef& predicate, Node* parent, KPError* error);
    std::unique_ptr<Node> newSimpleNode(Node* parent) const;
    std::unique_ptr<Node> newCompoundNode(Node* parent) const;
    QList<Node*> flattenedRows() const;
    KPPredicateRef predicateOfNode(const Node& node) const;
    void rebuildRows();
    void layoutRows();
    void sendAction();

    QList<std::shared_ptr<KPPredicateEditorRowTemplate>> mRowTemplates;
    std::unique_ptr<Node> mRoot;
    double mRowHeight = 25;
    std::function<void()> mAction;
};
