/*
 * Draws and edits a cell that offers a list of choices for its row. Painting, filling the editor
 * and writing back all find the row object through rowAt, so the view's row numbers must follow
 * the step's arranged objects. The choices come from the function given at construction, asked
 * again for each editor and each paint. The step is held by reference and must outlive the
 * delegate's use.
 */
#include "app/wizards/KXResourcePopUpDelegate.h"

#include "app/wizards/KXPlaceholderWizardStepController.h"
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"

#include <QApplication>
#include <QComboBox>
#include <QStandardItemModel>

KXResourcePopUpDelegate::KXResourcePopUpDelegate(KXPlaceholderWizardStepController& step, Items items, QObject* parent)
    : QStyledItemDelegate(parent), mStep(step), mItems(std::move(items))
{
}

std::shared_ptr<KXResourceSelectionPlaceholder> KXResourcePopUpDelegate::rowAt(const QModelIndex& index) const
{
    const QVariantList rows = mStep.placeholderArrayController()->arrangedObjects();
    return index.row() < rows.size() ? kpObjectFromValue<KXResourceSelectionPlaceholder>(rows[index.row()]) : nullptr;
}

QWidget* KXResourcePopUpDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* combo = new QComboBox(parent);
    if (const auto row = rowAt(index)) {
        // setModel does not take ownership, so the combo box is made the model's parent and
        // deletes it.
        auto* model = new QStandardItemModel(combo);
        for (const KXResourceMenuItem& entry : mItems(*row)) {
            auto* item = new QStandardItem(entry.title);
            item->setToolTip(entry.toolTip);
            item->setEnabled(entry.enabled);
            model->appendRow(item);
        }
        combo->setModel(model);
    }
    // "activated" comes from the user's choice and not from setCurrentIndex, so filling the editor
    // commits nothing, while a choice is written at once instead of when the editor closes.
    QObject::connect(combo, &QComboBox::activated, combo,
                     [this, combo] { const_cast<KXResourcePopUpDelegate*>(this)->commitData(combo); });
    return combo;
}

void KXResourcePopUpDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (const auto row = rowAt(index))
        static_cast<QComboBox*>(editor)->setCurrentIndex(int(row->selectedResourceIndex()));
}

void KXResourcePopUpDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    // The index is -1 while nothing is chosen; cast to quint64 it would become a huge index, hence
    // the test.
    const int chosen = static_cast<QComboBox*>(editor)->currentIndex();
    if (const auto row = rowAt(index); row && chosen >= 0)
        row->setSelectedResourceIndex(quint64(chosen));
}

void KXResourcePopUpDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // The model's own text is dropped, so a row whose index is past its items is drawn without a
    // title.
    item.text.clear();
    if (const auto row = rowAt(index)) {
        // Titles made at each draw: nothing is cached.
        const QList<KXResourceMenuItem> items = mItems(*row);
        if (row->selectedResourceIndex() < quint64(items.size()))
            item.text = items[qsizetype(row->selectedResourceIndex())].title;
    }
    QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
}
