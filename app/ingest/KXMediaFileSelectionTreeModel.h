#pragma once

#include "app/wizards/KXPlaceholderItemModels.h"

class XBPlaceholder;

// The file selection outline's model over the step's tree: its twelve columns (check, icon and
// status, then the hideable ones), check boxes only on top-level rows while "allowPartialIngest"
// is on, the references image on nested sidecars and the status column's image from the three
// status transformers.
class KXMediaFileSelectionTreeModel : public KXPlaceholderTreeModel
{
public:
    // The outline's columns; the check, icon and status columns have blank titles (a space: the
    // marble header shows an empty title as "Title").
    static KPModelColumns outlineColumns();

    explicit KXMediaFileSelectionTreeModel(KPTreeController& controller, QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The status column's image of a row: the first of the duplicate, missing and referenced
    // images that applies; none when none does.
    static QVariant statusImage(const std::shared_ptr<XBPlaceholder>& placeholder);

private:
    enum class Kind { Check, Icon, Status, Value };
    // The kind of each column, found once: the view asks for every cell it lays out or paints.
    QList<Kind> mKinds;
};
