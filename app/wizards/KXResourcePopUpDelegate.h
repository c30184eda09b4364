#pragma once

#include "app/wizards/KXResourceMenuItem.h"

#include <QList>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

class KXPlaceholderWizardStepController;
class KXResourceSelectionPlaceholder;

// The pop-up cell of the steps that choose a resource per row (rows of the step's arranged
// KXResourceSelectionPlaceholder objects): the chosen item's title, drawn from the row's items at
// each paint; the editor a pop-up of every item, whose choice becomes the row's
// selectedResourceIndex.
class KXResourcePopUpDelegate : public QStyledItemDelegate
{
public:
    using Items = std::function<QList<KXResourceMenuItem>(const KXResourceSelectionPlaceholder& row)>;

    KXResourcePopUpDelegate(KXPlaceholderWizardStepController& step, Items items, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::shared_ptr<KXResourceSelectionPlaceholder> rowAt(const QModelIndex& index) const;

    KXPlaceholderWizardStepController& mStep;
    Items mItems;
};
