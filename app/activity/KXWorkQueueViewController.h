#pragma once

#include "app/activity/KXAbstractWorkViewController.h"

// The work queue: the scheduled and started jobs of the work selection controller, newest
// first, without filters and without the read-mark, duration and finish-date columns.
class KXWorkQueueViewController : public KXAbstractWorkViewController
{
    KP_OBJECT(KXWorkQueueViewController)
public:
    KXWorkQueueViewController();
    ~KXWorkQueueViewController() override;

    void bindTreeController() override;
    QStringList hideableColumnIdentifiers() const override;
    // The columns the queue never shows.
    static QStringList hiddenColumnIdentifiers();
};
