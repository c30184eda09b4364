#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPViewController.h"

#include <QColor>
#include <QPointer>
#include <memory>
#include <vector>

class KXDataSummaryController;
class KXSelectionController;
class QLabel;

// The data summary overlay ("DW"): the data summary controller's strings over the display
// background, the flag image, and the date and frame-count fields sized to their texts.
class KXDataSummaryViewController : public KPViewController
{
    KP_OBJECT(KXDataSummaryViewController)
public:
    // Loads its layout and view at once, so that its summary controller computes its strings.
    explicit KXDataSummaryViewController(std::shared_ptr<KXSelectionController> selection = {});
    ~KXDataSummaryViewController() override;

    QString nibName() const override { return QStringLiteral("KXDataSummaryView"); }
    void viewDidLoad() override { awakeFromNib(); }
    void awakeFromNib();

    KXDataSummaryController* dataSummaryController() const { return mController.get(); }
    // The limit colour (HSB 148/255, 159/255, 229/255) while the limit is on, else white.
    QColor textColor() const;
    // "flagdisplay" or "flagdisplayoff".
    QString flagImageName() const { return mFlagImageName; }

    void updateDateString();
    void updateFrameCountString();
    void updateFlagImage();
    // How often the frame-count field was measured (at once and again on the next turn).
    int frameCountMeasureCount() const { return mFrameCountMeasures; }

    struct Outlets
    {
        QPointer<QLabel> dateTextField, durationTextField, frameCountTextField, flagImageView;
    };
    Outlets& outlets() { return mOutlets; }
    // The field showing a string of the summary controller, by its key ("clipString", …).
    QLabel* fieldForKey(const QString& key) const;
    void bindField(const QString& key, QLabel* field, const QString& placeholder);

private:
    // The width the field's text (or its placeholder when empty) needs at its font.
    static int fittingWidth(const QLabel* field);
    void observedChange(const QString& key);

    std::shared_ptr<KXDataSummaryController> mController;
    Outlets mOutlets;
    std::vector<std::pair<QString, QPointer<QLabel>>> mFields;
    std::vector<KPKeyValueObservation> mObservations;
    QString mFlagImageName;
    int mFrameCountMeasures = 0;
    bool mAwake = false;
};
