#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPViewController.h"

#include <QColor>
#include <QPointer>
#include <memory>
#include <vector>

class KXClipSummaryController;
class KXSelectionController;
class QLabel;

// The clip summary pane ("DIT"): the current version's in point, out point and duration.
class KXClipSummaryViewController : public KPViewController
{
    KP_OBJECT(KXClipSummaryViewController)
public:
    explicit KXClipSummaryViewController(std::shared_ptr<KXSelectionController> selection = {});
    ~KXClipSummaryViewController() override;

    QString nibName() const override { return QStringLiteral("KXClipSummaryView"); }
    void viewDidLoad() override { awakeFromNib(); }
    void awakeFromNib();

    KXClipSummaryController* clipSummaryController() const { return mController.get(); }
    QColor textColor() const;
    void updateAllControls();

    struct Outlets
    {
        QPointer<QLabel> inPointTextField, outPointTextField, timecodeDurationTextField;
    };
    Outlets& outlets() { return mOutlets; }
    // The field shows the summary controller's string under the key ("--" while absent).
    void bindString(const QString& key, QLabel* field);

private:
    std::shared_ptr<KXClipSummaryController> mController;
    Outlets mOutlets;
    std::vector<KPKeyValueObservation> mObservations;
    bool mAwake = false;
};

// The colour of the duration-like summary texts: the limit colour while the limit to in and
// out points is on, else white.
QColor kxSummaryTextColor(bool limited);
void kxSetSummaryTextColor(QLabel* field, const QColor& color);
