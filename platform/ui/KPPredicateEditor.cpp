/*
 * Edits a predicate as a tree of rows, each node holding its own template copy and row widget.
 * setObjectValue() builds the tree by matching templates against the predicate, and objectValue()
 * reads it back from the controls, members before their compound. Public row indexes are positions
 * in a depth-first walk that is redone on each call. Edits to the tree are followed by
 * rebuildRows(), which creates missing widgets and places them; user edits then send the action.
 */
#include "platform/ui/KPPredicateEditor.h"

#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPPredicateEditorRowTemplate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <vector>

namespace {
constexpr int kpIndentPerLevel = 16;
} // namespace

// One row of the tree. A node owns its children, while parent is a plain back pointer that must be
// updated whenever a node moves under another one. The view is a Qt child of the editor, so the
// guarded pointer covers the case that it is deleted elsewhere.
struct KPPredicateEditor::Node
{
    std::shared_ptr<KPPredicateEditorRowTemplate> rowTemplate;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    QPointer<QWidget> view;

    // The row may go from inside one of its own buttons' signals: it leaves at once, and is
    // deleted once the signal has returned.
    ~Node()
    {
        if (view) {
            view->hide();
            view->deleteLater();
        }
    }
    // The outermost row has depth 0, its members 1, and so on.
    int depth() const
    {
        int depth = 0;
        for (const Node* node = parent; node; node = node->parent)
            ++depth;
        return depth;
    }
    // Gives -1 for the outermost row, which has no siblings.
    qsizetype indexInParent() const
    {
        if (!parent)
            return -1;
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this)
                return qsizetype(i);
        return -1;
    }
};

KPPredicateEditor::KPPredicateEditor(QWidget* parent) : QWidget(parent) {}

KPPredicateEditor::~KPPredicateEditor() = default;

void KPPredicateEditor::setRowTemplates(const QList<std::shared_ptr<KPPredicateEditorRowTemplate>>& templates)
{
    // The current rows hold copies of the old templates, so they go before the new list is set.
    mRoot.reset();
    mRowTemplates = templates;
    rebuildRows();
}

void KPPredicateEditor::setRowHeight(double height)
{
    mRowHeight = height;
    layoutRows();
}

// Lists each node before its children. For All[x, Any[y, z]] the order is All, x, Any, y, z, so y
// is row 3. The pointers are valid until the tree changes, so a list must not be reused after an
// edit.
QList<KPPredicateEditor::Node*> KPPredicateEditor::flattenedRows() const
{
    QList<Node*> rows;
    std::function<void(Node*)> walk = [&](Node* node) {
        rows.append(node);
        for (const std::unique_ptr<Node>& child : node->children)
            walk(child.get());
    };
    if (mRoot)
        walk(mRoot.get());
    return rows;
}

qsizetype KPPredicateEditor::numberOfRows() const
{
    return flattenedRows().size();
}

// The returned template belongs to its row and may go away with it; an index out of range gives
// null.
KPPredicateEditorRowTemplate* KPPredicateEditor::rowTemplateAtIndex(qsizetype row) const
{
    const QList<Node*> rows = flattenedRows();
    return row >= 0 && row < rows.size() ? rows.at(row)->rowTemplate.get() : nullptr;
}

int KPPredicateEditor::depthOfRow(qsizetype row) const
{
    const QList<Node*> rows = flattenedRows();
    return row >= 0 && row < rows.size() ? rows.at(row)->depth() : -1;
}

QWidget* KPPredicateEditor::rowViewAtIndex(qsizetype row) const
{
    const QList<Node*> rows = flattenedRows();
    return row >= 0 && row < rows.size() ? rows.at(row)->view.data() : nullptr;
}

// Uses the first template that isn't compound, with its controls at their defaults; null when
// there is none.
std::unique_ptr<KPPredicateEditor::Node> KPPredicateEditor::newSimpleNode(Node* parent) const
{
    for (const std::shared_ptr<KPPredicateEditorRowTemplate>& rowTemplate : mRowTemplates) {
        if (rowTemplate->isCompound())
            continue;
        auto node = std::make_unique<Node>();
        node->rowTemplate = rowTemplate->copy();
        node->parent = parent;
        return node;
    }
    return nullptr;
}

// A new compound starts with one simple member, or with none when no simple template exists.
std::unique_ptr<KPPredicateEditor::Node> KPPredicateEditor::newCompoundNode(Node* parent) const
{
    for (const std::shared_ptr<KPPredicateEditorRowTemplate>& rowTemplate : mRowTemplates) {
        if (!rowTemplate->isCompound())
            continue;
        auto node = std::make_unique<Node>();
        node->rowTemplate = rowTemplate->copy();
        node->parent = parent;
        if (auto child = newSimpleNode(node.get()))
            node->children.push_back(std::move(child));
        return node;
    }
    return nullptr;
}

// Builds the node and, recursively, its members. A failure at any depth returns null up the whole
// chain, and the unique pointers free the nodes built so far.
std::unique_ptr<KPPredicateEditor::Node> KPPredicateEditor::nodeForPredicate(const KPPredicateRef& predicate, Node* parent,
                                                                             KPError* error)
{
    std::shared_ptr<KPPredicateEditorRowTemplate> best;
    double bestScore = 0;
    for (const std::shared_ptr<KPPredicateEditorRowTemplate>& rowTemplate : std::as_const(mRowTemplates)) {
        const double score = rowTemplate->matchForPredicate(predicate);
        // The strict comparison lets the first of equal scores win and rejects a template that
        // scores 0.
        if (score > bestScore) {
            best = rowTemplate;
            bestScore = score;
        }
    }
    if (!best) {
        if (error)
            *error = KPError(KPPredicateEditorErrorDomain, KPPredicateEditorNoMatchingRowTemplateError,
                             {{KPLocalizedFailureReasonErrorKey,
                               QStringLiteral("No row can show the predicate %1.")
                                   .arg(predicate ? predicate->predicateFormat() : QStringLiteral("(none)"))}});
        return nullptr;
    }
    auto node = std::make_unique<Node>();
    node->rowTemplate = best->copy();
    node->parent = parent;
    node->rowTemplate->setPredicate(predicate);
    if (node->rowTemplate->isCompound()) {
        // The base template gives a compound row a score above 0 only if asCompound() is non-null,
        // and the calls below rely on that.
        const KPCompoundPredicate* compound = predicate->asCompound();
        // NOT (a OR b) becomes one "None" row with members a and b, not a "None" row around an
        // "Any" row. NOT a keeps a as its single member.
        QList<KPPredicateRef> members = compound->subpredicates();
        // "None of the following" is stored as not any of them.
        if (compound->compoundPredicateType() == KPCompoundPredicateType::Not && members.size() == 1 &&
            members.first()->asCompound() &&
            members.first()->asCompound()->compoundPredicateType() == KPCompoundPredicateType::Or)
            members = members.first()->asCompound()->subpredicates();
        for (const KPPredicateRef& member : std::as_const(members)) {
            auto child = nodeForPredicate(member, node.get(), error);
            if (!child)
                return nullptr;
            node->children.push_back(std::move(child));
        }
    }
    return node;
}

bool KPPredicateEditor::setObjectValue(const KPPredicateRef& predicate, KPError* error)
{
    if (!predicate) {
        mRoot.reset();
        rebuildRows();
        return true;
    }
    // The new tree is completed before mRoot is replaced, so a failure leaves the present rows as
    // they were. Setting the value from code doesn't send the action.
    std::unique_ptr<Node> root = nodeForPredicate(predicate, nullptr, error);
    if (!root)
        return false;
    mRoot = std::move(root);
    rebuildRows();
    return true;
}

// Works from the leaves up. A member whose template yields no predicate is left out of its
// compound.
KPPredicateRef KPPredicateEditor::predicateOfNode(const Node& node) const
{
    QList<KPPredicateRef> members;
    for (const std::unique_ptr<Node>& child : node.children)
        if (KPPredicateRef member = predicateOfNode(*child))
            members.append(member);
    return node.rowTemplate->predicateWithSubpredicates(members);
}

KPPredicateRef KPPredicateEditor::objectValue() const
{
    return mRoot ? predicateOfNode(*mRoot) : nullptr;
}

void KPPredicateEditor::addRow()
{
    if (!mRoot) {
        mRoot = newCompoundNode(nullptr);
        if (!mRoot)
            mRoot = newSimpleNode(nullptr);
    } else if (mRoot->rowTemplate->isCompound()) {
        // The outermost row is already a compound, so the new row becomes its last member.
        if (auto child = newSimpleNode(mRoot.get()))
            mRoot->children.push_back(std::move(child));
    } else if (auto compound = newCompoundNode(nullptr)) {
        // A single row joins a new outermost compound, followed by the new row.
        compound->children.clear();
        // The back pointer is set before the move, since mRoot is null afterwards. The starter
        // member made by newCompoundNode() has just been dropped, so the old row comes first.
        mRoot->parent = compound.get();
        compound->children.push_back(std::move(mRoot));
        if (auto child = newSimpleNode(compound.get()))
            compound->children.push_back(std::move(child));
        mRoot = std::move(compound);
    }
    rebuildRows();
    sendAction();
}

// A row index of -1, as from a button whose node is no longer in the tree, is ignored.
void KPPredicateEditor::insertRowAfter(qsizetype row, bool compound)
{
    const QList<Node*> rows = flattenedRows();
    if (row < 0 || row >= rows.size())
        return;
    Node* at = rows.at(row);
    // After a compound row the new row goes inside it; after a simple row it becomes the next
    // sibling.
    Node* parent = at->rowTemplate->isCompound() ? at : at->parent;
    // A lone simple row has no list to insert into, so addRow() wraps it in a compound, whatever
    // the compound argument says.
    if (!parent)
        return addRow();
    std::unique_ptr<Node> node = compound ? newCompoundNode(parent) : newSimpleNode(parent);
    if (!node)
        return;
    // A simple row at member index 1 puts the new one at index 2.
    if (parent == at)
        parent->children.push_back(std::move(node));
    else
        parent->children.insert(parent->children.begin() + at->indexInParent() + 1, std::move(node));
    rebuildRows();
    sendAction();
}

void KPPredicateEditor::removeRowAtIndex(qsizetype row)
{
    const QList<Node*> rows = flattenedRows();
    if (row < 0 || row >= rows.size())
        return;
    // In All[Any[x], y], removing x climbs to Any, which is an only parent of x but has a sibling,
    // so Any is erased and All[y] stays. In All[x] the climb reaches the outermost row and no rows
    // are left.
    Node* node = rows.at(row);
    // A compound left without members goes too.
    while (node->parent && node->parent->children.size() == 1)
        node = node->parent;
    if (!node->parent) {
        mRoot.reset();
    } else {
        Node* parent = node->parent;
        // This destroys the node and its members, so node and the rows list must not be used
        // below.
        parent->children.erase(parent->children.begin() + node->indexInParent());
    }
    rebuildRows();
    sendAction();
}

// Nodes that already have a widget are skipped, so their controls keep what the user entered while
// other rows come and go.
void KPPredicateEditor::rebuildRows()
{
    const QList<Node*> rows = flattenedRows();
    for (qsizetype index = 0; index < rows.size(); ++index) {
        Node* node = rows.at(index);
        if (node->view)
            continue;
        auto* view = new QWidget(this);
        view->setObjectName(QStringLiteral("predicateEditorRow"));
        auto* layout = new QHBoxLayout(view);
        // Each level indents by 16 pixels: depth 2 gives a left margin of 4 + 32 = 36.
        layout->setContentsMargins(4 + kpIndentPerLevel * node->depth(), 0, 4, 0);
        layout->setSpacing(4);
        // Installed after the template has taken its predicate, so loading a value can't send the
        // action through it.
        node->rowTemplate->setChangeHandler([this] { sendAction(); });
        for (QWidget* templateView : node->rowTemplate->templateViews())
            if (templateView)
                layout->addWidget(templateView);
        layout->addStretch(1);
        auto* remove = new QToolButton(view);
        remove->setObjectName(QStringLiteral("removeRowButton"));
        remove->setText(QStringLiteral("\u2212"));
        auto* add = new QToolButton(view);
        add->setObjectName(QStringLiteral("addRowButton"));
        add->setText(QStringLiteral("+"));
        add->setToolTip(QStringLiteral("Add a row; with Alt, a group of rows"));
        layout->addWidget(remove);
        layout->addWidget(add);
        // The index is looked up at the click because rows above may have been added or removed
        // since. The captured pointer is compared with the nodes in the tree, not dereferenced.
        Node* const target = node;
        const auto rowOf = [this, target] { return flattenedRows().indexOf(target); };
        QObject::connect(remove, &QToolButton::clicked, this, [this, rowOf] { removeRowAtIndex(rowOf()); });
        QObject::connect(add, &QToolButton::clicked, this,
                         [this, rowOf] { insertRowAfter(rowOf(), QApplication::keyboardModifiers() & Qt::AltModifier); });
        node->view = view;
        // A child added to a parent that is already visible stays hidden until it is shown.
        view->show();
    }
    layoutRows();
}

// Rows are placed by hand rather than by a layout: with a height of 25, row 2 sits at y 50. The
// minimum height follows the number of rows.
void KPPredicateEditor::layoutRows()
{
    const QList<Node*> rows = flattenedRows();
    for (qsizetype index = 0; index < rows.size(); ++index)
        if (QWidget* view = rows.at(index)->view)
            view->setGeometry(0, int(index * mRowHeight), width(), int(mRowHeight));
    setMinimumHeight(int(rows.size() * mRowHeight));
    updateGeometry();
}

void KPPredicateEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Row widgets take the editor's full width, so they are placed again on a resize.
    layoutRows();
}

QSize KPPredicateEditor::sizeHint() const
{
    return QSize(480, int(numberOfRows() * mRowHeight));
}

void KPPredicateEditor::sendAction()
{
    if (mAction)
        mAction();
}
