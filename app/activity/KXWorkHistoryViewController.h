#pragma once

#include "app/activity/KXAbstractWorkViewController.h"
#include "platform/core/KPNotificationCenter.h"

#include <QDateTime>
#include <QMap>
#include <functional>
#include <memory>

class KPPredicate;
class KPTimer;

// The work history: the finished jobs of the work selection controller, filtered by the search
// text and by the three scope-bar groups (read, state, date) whose choices are stored in the
// user defaults, with the date filter's threshold moved on every minute and every job marked
// read five seconds after the view is shown.
class KXWorkHistoryViewController : public KXAbstractWorkViewController
{
    KP_OBJECT(KXWorkHistoryViewController)
public:
    inline static const QString KXWorkHistoryReadFilterKey = QStringLiteral("workHistoryReadFilter");
    inline static const QString KXWorkHistoryStateFilterKey = QStringLiteral("workHistoryStateFilter");
    inline static const QString KXWorkHistoryDateFilterKey = QStringLiteral("workHistoryDateFilter");

    KXWorkHistoryViewController();
    ~KXWorkHistoryViewController() override;

    // The moment the date thresholds are taken from (tests fix it); null puts back the clock.
    static void setCurrentDateFunction(std::function<QDateTime()> now);
    static QDateTime currentDate();

    void viewWillBecomeActive(const QVariant& sender) override;
    void viewWillBecomeInactive(const QVariant& sender) override;
    void bindTreeController() override;
    void updateJobsSearchPredicate(const QString& text) override;
    void updateJobsStatusPredicate(const QString& identifier);
    void updateJobsDatePredicate(const QString& identifier);
    void updateJobsTypePredicate(const QString& identifier);
    void updateReadPredicate(const QString& identifier);
    void updateFilterPredicate();
    // The scope bar's selection change: the group's filter, then its default written.
    void scopeBarSelectionDidChange(int group, const QString& identifier);
    // The groups' labels, their items, the default keys.
    static QStringList scopeBarLabels();
    static QList<QStringList> scopeBarItems();
    static QStringList scopeBarDefaultKeys();
    // The stored choices that name an item of their group, by group; the others keep the default.
    static QMap<int, QString> storedScopeBarSelection();
    // Applies the stored choices like clicks (through the scope bar when there is one).
    void restoreFilters();
    int numberOfGroupsInScopeBar(KXScopeBar&) override { return 3; }
    QStringList itemIdentifiersForGroup(KXScopeBar&, int group) override { return scopeBarItems().value(group); }
    QString labelForGroup(KXScopeBar&, int group) override { return scopeBarLabels().value(group); }
    void selectedStateChanged(KXScopeBar&, bool selected, const QString& identifier, int group) override;
    void markAllJobsAsRead();
    // Sets preventMarkAsReadTimer when the folder stored under "selectedFolderUID" is the
    // library's jobs folder, clears it otherwise.
    void checkSelectedFolderOnStartUp();
    // Set at start-up when the library's jobs folder was selected at the last quit.
    bool preventMarkAsReadTimer() const { return mPreventMarkAsReadTimer; }
    void setPreventMarkAsReadTimer(bool flag) { mPreventMarkAsReadTimer = flag; }
    bool hasMarkAsReadTimer() const;
    bool hasDatePredicateTimer() const;
    QStringList hideableColumnIdentifiers() const override;
    QMap<QString, std::shared_ptr<const KPPredicate>> predicates() const { return mPredicates; }
    // The start of the date item's span at the moment; null for "Anytime" and unknown items.
    static QDateTime dateThreshold(const QString& identifier, const QDateTime& now);

private:
    void setPredicate(const QString& key, std::shared_ptr<const KPPredicate> predicate);
    void stopTimer(std::shared_ptr<KPTimer>& timer);

    QMap<QString, std::shared_ptr<const KPPredicate>> mPredicates;
    std::shared_ptr<KPTimer> mDatePredicateUpdateTimer;
    std::shared_ptr<KPTimer> mMarkAsReadTimer;
    bool mPreventMarkAsReadTimer = false;
    KPNotificationObservation mContextObservation;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
