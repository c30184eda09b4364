#pragma once

#include "app/wizards/KXTableWizardStepController.h"
#include "model/KXModelForward.h"

#include <QPointer>
#include <unordered_map>
#include <vector>

class KXResourceSelectionPlaceholder;
class QComboBox;

// The restore wizard's step of archived clips (layout "KXTapeResourceSelectionView": the table
// with the pop-up column "videoResources" of each clip's archived copies, the tape-set pull-down
// that chooses every listed row's copy on one set, and the search field). One row per clip with
// at least one archived copy. Output "videoVersions" and the parallel "videoResources" (the
// chosen copies) of the marked rows the table lists. Main thread.
class KXArchiveResourceSelectionWizardStep : public KXTableWizardStepController
{
    KP_OBJECT(KXArchiveResourceSelectionWizardStep)

public:
    static inline const QString videoVersionsKey = QStringLiteral("videoVersions");
    static inline const QString videoResourcesKey = QStringLiteral("videoResources");
    static inline const QString resourcesColumnIdentifier = QStringLiteral("videoResources");

    // Null when the layout cannot be loaded.
    static std::shared_ptr<KXArchiveResourceSelectionWizardStep> create();
    KXArchiveResourceSelectionWizardStep();
    ~KXArchiveResourceSelectionWizardStep() override;

    // Marks the rows whose version is among the given ones and unmarks the others.
    void enableVideoVersions(const QList<KXVersionRef>& versions);
    bool respondsToStepOperation(KXWizardStepOperation operation) const override;
    // Marked rows first.
    void becomeActive() override;

    QList<KXVersionRef> videoVersions() const { return mVideoVersions; }
    // A different list rebuilds the rows, the tape-set menu and the output.
    void setVideoVersions(const QList<KXVersionRef>& versions);

    void updateSearchString() override;
    void updateArrayController();
    void updateTapeSetSelectionMenu();
    void updateOutput() override;
    void updateButtonStates() override;
    // Chooses, in every listed row with a copy on the tape set at the tag, its first such copy.
    void changeTapeSetSelection(int tag);
    // The pop-up titles of a row: its copies' media identifiers.
    static QStringList menuTitlesForRow(const KXResourceSelectionPlaceholder& row);
    // The summed file size of the chosen copies in the output, and their number in `count`.
    qint64 selectedByteCount(qsizetype* count = nullptr) const;

    QList<std::shared_ptr<KXResourceSelectionPlaceholder>> rows() const;
    QList<KXTapeSetRef> tapeSets() const { return mTapeSets; }
    void setTapeSets(const QList<KXTapeSetRef>& tapeSets) { mTapeSets = tapeSets; }
    QComboBox* tapeSetSelectionPopUpButton() const { return mTapeSetSelectionPopUpButton; }
    void setTapeSetSelectionPopUpButton(QComboBox* button) { mTapeSetSelectionPopUpButton = button; }

protected:
    void arrangedObjectsDidChange() override;

private:
    bool initialize();
    void rowDidChange(const std::shared_ptr<KXResourceSelectionPlaceholder>& row, const QString& key);
    void stopObservingRows();

    QList<KXVersionRef> mVideoVersions;
    QList<KXTapeSetRef> mTapeSets;
    QPointer<QComboBox> mTapeSetSelectionPopUpButton;
    std::unordered_map<const KXResourceSelectionPlaceholder*, std::vector<KPKeyValueObservation>> mRowObservations;
    bool mTearingDown = false;
};
