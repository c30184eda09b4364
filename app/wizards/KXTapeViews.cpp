/*
 * Builds and drives the parts that the outlines of tapes have in common: an overlay with a
 * spinner, row heights by kind of row and a column of drawn buttons. Both delegates learn a row's
 * kind from the placeholder behind its tree node and are owned by the outline they are set on. The
 * refresh delegate derives from the height delegate, so its column asks for the same heights as
 * the others. The overlay is made once, hidden, and is then moved, shown or hidden by each call
 * that reports the updating state.
 */
#include "app/wizards/KXTapeViews.h"

#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPTreeController.h"
#include "platform/ui/KPTreeModel.h"
#include "utilities/views/KUWhiteIntermProgIndicatorView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int kKXTapeGroupRowHeight = 48;
constexpr int kKXTapeRowHeight = 30;

// Falls back to false at each missing link: an index of another model class, a node without a
// placeholder, an invalid index. Such rows get the group height.
bool kxIsTapeRow(const QModelIndex& index)
{
    const auto* model = dynamic_cast<const KPTreeModel*>(index.model());
    KPTreeNode* node = model ? model->nodeForIndex(index) : nullptr;
    const auto placeholder = node ? kpObjectFromValue<XBPlaceholder>(node->representedObject()) : nullptr;
    return placeholder && placeholder->valueForKey(QStringLiteral("isTape")).toBool();
}

// Sizes every row by its kind.
class KXTapeRowHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The width stays as the base class computed it; the height replaces the base's hint even
        // where the text would need more.
        size.setHeight(kxIsTapeRow(index) ? kKXTapeRowHeight : kKXTapeGroupRowHeight);
        return size;
    }
};

// Draws a "Refresh" push button in each row and calls the action on a click inside it.
class KXTapeRefreshDelegate : public KXTapeRowHeightDelegate
{
public:
    KXTapeRefreshDelegate(std::function<void()> action, QObject* parent)
        : KXTapeRowHeightDelegate(parent), mAction(std::move(action))
    {
    }
    // Painting and hit testing both take the rectangle from here, so a click counts exactly where
    // the button is drawn. The button is centred and cut to the cell when the cell is smaller.
    static QStyleOptionButton button(const QStyleOptionViewItem& option)
    {
        QStyleOptionButton button;
        button.text = QStringLiteral("Refresh");
        button.state = QStyle::State_Enabled;
        const QSize size = QApplication::style()->sizeFromContents(QStyle::CT_PushButton, &button,
                                                                   button.fontMetrics.size(Qt::TextSingleLine, button.text));
        button.rect = QStyle::alignedRect(option.direction, Qt::AlignCenter, size.boundedTo(option.rect.size()), option.rect);
        return button;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QStyleOptionButton refresh = button(option);
        QApplication::style()->drawControl(QStyle::CE_PushButton, &refresh, painter);
    }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // The type is tested first because the cast to QMouseEvent is valid for mouse events
        // alone. A click on the button is consumed even when no action was given.
        if (event->type() == QEvent::MouseButtonRelease &&
            button(option).rect.contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            if (mAction)
                mAction();
            return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    std::function<void()> mAction;
};

} // namespace

QWidget* kxMakeTapeUpdateOverlay(QWidget* view, KUWhiteIntermProgIndicatorView** spinner)
{
    auto* overlay = new QWidget(view);
    overlay->setObjectName(QStringLiteral("updateOverlayView"));
    overlay->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(overlay);
    auto* indicator = new KUWhiteIntermProgIndicatorView(overlay);
    indicator->setObjectName(QStringLiteral("progressIndicatorView"));
    indicator->setFixedSize(32, 32);
    layout->addWidget(indicator, 0, Qt::AlignCenter);
    overlay->hide();
    if (spinner)
        *spinner = indicator;
    return overlay;
}

void kxShowTapeUpdateOverlay(QWidget* overlay, QTreeView* outline, bool updating)
{
    if (!overlay)
        return;
    if (updating && outline && outline->parentWidget()) {
        // Changing the parent hides a widget and hands its ownership to the new parent, so show()
        // has to come afterwards. The geometry is taken once per call and does not follow a later
        // resize.
        overlay->setParent(outline->parentWidget());
        overlay->setGeometry(outline->parentWidget()->rect());
        overlay->show();
        overlay->raise();
    } else {
        overlay->hide();
    }
}

void kxSetTapeRowHeights(QTreeView* outline)
{
    if (!outline)
        return;
    // With uniform heights the tree would measure one row and use that height for all, and the
    // delegate's two heights would be lost.
    outline->setUniformRowHeights(false);
    outline->setItemDelegate(new KXTapeRowHeightDelegate(outline));
}

void kxSetTapeRefreshColumn(QTreeView* outline, int column, std::function<void()> action)
{
    // A column's delegate takes precedence over the one set for the whole view. The view does not
    // own its delegates, hence the outline as parent.
    if (outline)
        outline->setItemDelegateForColumn(column, new KXTapeRefreshDelegate(std::move(action), outline));
}
