#pragma once

#include "shared/shell/KXMainAbstractViewController.h"

#include <QHash>
#include <QStringList>

// What the work queue and the work history share: writing the read marks when the list becomes
// active or inactive, the rows' heights (jobs by their lines of destinations, tasks by their
// destination lines, kept per task uid), the fixed first two columns and the columns the
// header menu may hide.
class KXAbstractWorkViewController : public KXMainAbstractViewController
{
    KP_OBJECT(KXAbstractWorkViewController)
public:
    KXAbstractWorkViewController();
    ~KXAbstractWorkViewController() override;

    void viewWillBecomeActive(const QVariant& sender) override;
    void viewWillBecomeInactive(const QVariant& sender) override;
    virtual void bindTreeController() {}
    virtual void updateJobsSearchPredicate(const QString& text) { (void)text; }

    // In points: a job 48 for up to two lines, 19 more for each further line; a task 22 per
    // line; anything else 22.
    double heightOfRowByItem(const KPObjectRef& representedObject);
    // Columns 0 and 1 stay where they are.
    static bool shouldReorderColumn(qsizetype from, qsizetype to) { return from > 1 && to > 1; }
    virtual QStringList hideableColumnIdentifiers() const { return {}; }

    // Every column identifier of the layout "KXWorkView".
    static QStringList columnIdentifiers();

private:
    QHash<QString, qint64> mCachedNumberOfLines;
};
