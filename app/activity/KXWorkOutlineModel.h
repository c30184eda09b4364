#pragma once

#include "platform/ui/KPTreeModel.h"

#include <QStringList>

// The item model of the work lists over a tree controller of jobs and their tasks: one column
// per identifier of the layout "KXWorkView", each with its identifier as header data under
// KPTableColumnIdentifierRole. Jobs and tasks give their display texts; the read mark is the
// unread marker image (decoration), the progress a fraction under ProgressRole.
class KXWorkOutlineModel : public KPTreeModel
{
public:
    static constexpr int ProgressRole = Qt::UserRole + 1;
    // True on job rows.
    static constexpr int IsJobRole = Qt::UserRole + 2;

    explicit KXWorkOutlineModel(KPTreeController& controller, QObject* parent = nullptr);

    // In layout order, with their header titles.
    static QStringList columnIdentifiers();
    static QStringList columnTitles();
    static int columnOfIdentifier(const QString& identifier) { return int(columnIdentifiers().indexOf(identifier)); }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};
