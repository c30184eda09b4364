#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "utilities/operations/ui/KUViewController.h"

#include <QPointer>
#include <memory>
#include <vector>

class KXSelectionController;
class QLabel;

// The status bar line of the main window: how many versions of the current folder are selected
// and listed ("%d of %d versions selected"), with the number hidden while residual files are.
// Each change of the selection controller's "currentFolder", "selectedVersions" or
// "isHidingResiduals" queues one update for the next pass of the event loop. Main thread only.
class KXStatusBarViewController : public KUViewController
{
    KP_OBJECT(KXStatusBarViewController)
public:
    // Over the given selection controller (the shared one when none).
    explicit KXStatusBarViewController(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXStatusBarViewController() override;

    QString nibName() const override { return QStringLiteral("KXStatusBarView"); }
    void updateStatus();
    QLabel* statusTextField() const { return mStatusTextField; }
    void setStatusTextField(QLabel* field) { mStatusTextField = field; }
    // The line for the counts.
    static QString statusText(qsizetype selected, qsizetype listed, qsizetype inFolder, bool hidingResiduals);
    // The files the versions stand for: one per owner, as the table lists them.
    static qsizetype countOfFiles(const QList<KXVersionRef>& versions);

private:
    void scheduleUpdate();

    std::shared_ptr<KXSelectionController> mSelection;
    QPointer<QLabel> mStatusTextField;
    std::vector<KPKeyValueObservation> mObservations;
    bool mUpdateScheduled = false;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
