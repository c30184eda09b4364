#pragma once

#include "platform/core/KPNotificationCenter.h"

#include "app/ingest/KXMatchingPlaceholder.h"
#include "app/wizards/KXOutlineWizardStepController.h"
#include "model/KXModelForward.h"
#include "platform/store/predicates/KPSortDescriptor.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <memory>
#include <vector>

class KPPredicate;

// The clip-matching step that the log, EDL and relink wizards build on: one row per clip, each
// paired by the concrete step's rules with a candidate of the outside source (matchCandidates);
// a clip with several candidates becomes a compound row with a child per candidate. It owns the
// matching run, duplicate detection, the selection rules, the status line and the output
// "selectedPlaceholders" (the ticked visible rows, for a compound row its ticked children). It
// reads the clips and never changes them. Main thread.
class KXMatchingWizardStepController : public KXOutlineWizardStepController
{
    KP_OBJECT(KXMatchingWizardStepController)

public:
    static inline const QString selectedPlaceholdersKey = QStringLiteral("selectedPlaceholders");
    static inline const QString canStartMatchingKey = QStringLiteral("canStartMatching");

    static QColor neutralColor() { return QColor::fromRgbF(0.92f, 0.953f, 0.952f, 1.0f); }
    static QColor warningColor() { return KXMatchingPlaceholder::warningColor(); }
    static QColor errorColor() { return QColor::fromRgbF(0.947f, 0.701f, 0.707f, 1.0f); }

    KXMatchingWizardStepController();
    ~KXMatchingWizardStepController() override;

    // Stores the clips and makes their rows (all unmatched).
    void initWithResourceOwners(const QList<KXResourceOwnerRef>& owners);

    // The concrete step's rules.
    virtual bool resourceOwnerMatchesObject(const KXResourceOwnerRef& owner, const QVariant& candidate) const;
    // The later row's clip first.
    virtual bool resourceOwnerIsDuplicateToResourceOwner(const KXResourceOwnerRef& later,
                                                         const KXResourceOwnerRef& earlier) const;
    virtual bool allowsMultipleEnabledChildren() const { return false; }
    virtual bool allowsDuplicateClips() const { return false; }
    virtual bool shouldCreatePlaceholderForResourceOwner(const KXResourceOwnerRef& owner) const;
    // Per clip the indices of its matching candidates, in candidate order, and the duplicate flags
    // of the matched rows (clips in row order). The base asks the two rules above for every pair;
    // a step with keyed rules answers faster with the same results.
    virtual std::vector<std::vector<qsizetype>> matchingCandidateIndices(const QList<KXResourceOwnerRef>& owners) const;
    virtual std::vector<bool> duplicateFlags(const QList<KXResourceOwnerRef>& rows) const;

    virtual void updateStatus();
    virtual void updateStatusMessage() {}
    QString detailedLogText() const override { return QString(); }

    QList<KPSortDescriptor> defaultSortDescriptors() const;
    void createPlaceholders();
    void clearPlaceholders();
    void rematch();
    // Several requests inside one turn of the event loop give one rematch.
    void setNeedsRematch();
    bool needsRematch() const { return mRematchScheduled; }
    bool isRematching() const { return mRematching; }
    void checkForDuplicateClips();
    void updateSelectability();
    void clearStatus();
    void updateStatusText(const QString& text, const QColor& color);
    QString statusText() const { return mStatusText; }
    QColor statusColor() const { return mStatusColor; }

    qint64 numberOfMatchingPlaceholders() const;
    qint64 numberOfSelectedPlaceholders() const;
    qint64 numberOfDuplicatePlaceholders() const;
    QList<KXMatchingPlaceholderRef> matchingPlaceholders() const;
    // The output rows: the arranged rows in displayed order, for a compound row each child that
    // is on, for any other row itself when on.
    QList<KXMatchingPlaceholderRef> outputPlaceholders() const;
    void updateOutput() override;
    void updateButtonStates() override;
    void updateSearchString() override;
    void markedStateDidChange(const std::shared_ptr<XBPlaceholder>& placeholder) override;

    QList<KXResourceOwnerRef> resourceOwners() const { return mResourceOwners; }
    QVariantList matchCandidates() const { return mMatchCandidates; }
    // Replaces the candidates; the caller then rematches.
    void setMatchCandidates(const QVariantList& candidates) { mMatchCandidates = candidates; }
    std::shared_ptr<const KPPredicate> filterPredicate() const { return mFilterPredicate; }
    void setFilterPredicate(const std::shared_ptr<const KPPredicate>& predicate) { mFilterPredicate = predicate; }
    bool canStartMatching() const { return mCanStartMatching; }

    // Outlets.
    QLabel* statusMessageLabel() const { return mStatusMessageLabel; }
    QWidget* statusMessageBox() const { return mStatusMessageBox; }
    QAbstractButton* matchingLogButton() const { return mMatchingLogButton; }
    QLineEdit* searchField() const { return mSearchField; }
    void setStatusViews(QWidget* box, QLabel* label, QAbstractButton* logButton, QLineEdit* search);

    // The matching layout: the options bar a concrete step gives (or none) above the search
    // field and the outline (check box, indicator, clip name, matched entry), the status box with
    // its log button below. The outline becomes outlineView.
    static QWidget* buildMatchingView(KXMatchingWizardStepController& step, QWidget* optionsBar);

    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

    // Called after every change of the user defaults once observeUserDefaults() ran; a step
    // whose rules read defaults rematches here.
    virtual void defaultsDidChange() {}

protected:
    // Starts calling defaultsDidChange() while the step lives (it must be owned by a shared
    // pointer); the destructor stops it.
    void observeUserDefaults();

private:
    void setCanStartMatching(bool value);
    void observeRow(const std::shared_ptr<XBPlaceholder>& row);
    void applyProceedRule();

    QList<KXResourceOwnerRef> mResourceOwners;
    KPNotificationCenter::Token mDefaultsObserver = 0;
    QVariantList mMatchCandidates;
    std::shared_ptr<const KPPredicate> mFilterPredicate;
    bool mCanStartMatching = true;
    bool mRematchScheduled = false;
    bool mRematching = false;
    QString mStatusText;
    QColor mStatusColor = neutralColor();
    QPointer<QLabel> mStatusMessageLabel;
    QPointer<QWidget> mStatusMessageBox;
    QPointer<QAbstractButton> mMatchingLogButton;
    QPointer<QLineEdit> mSearchField;
    // Rows whose "enabled" is observed (plain rows and children).
    QList<std::weak_ptr<XBPlaceholder>> mObservedRows;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
