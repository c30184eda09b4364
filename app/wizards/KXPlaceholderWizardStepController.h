#pragma once

#include "app/wizards/KXWizardStepController.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <memory>

class KPArrayController;
class XBPlaceholder;

// The seven marking actions of the list steps.
enum class KXPlaceholderMarking { Toggle, Mark, Unmark, MarkOnlySelected, UnmarkOnlySelected };

// A step whose rows are placeholders that the operator marks (enabled non-zero) or unmarks. The
// array controller arranges the placeholders (sorting and the search filter); the marked ones are
// selectedPlaceholders, which the concrete steps keep current, and the step may proceed once a
// marked one is listed (or it is skippable and skipped). "placeholders" announces indexed
// changes and "searchString" its sets.
class KXPlaceholderWizardStepController : public KXWizardStepController
{
    KP_OBJECT(KXPlaceholderWizardStepController)

public:
    static inline const QString placeholdersKey = QStringLiteral("placeholders");
    static inline const QString searchStringKey = QStringLiteral("searchString");

    KXPlaceholderWizardStepController();
    ~KXPlaceholderWizardStepController() override;

    qint64 numberOfPlaceholders() const { return mPlaceholders.size(); }
    // Hooks of the concrete steps: publish output, and turn searchString into the filter.
    virtual void updateOutput() {}
    virtual void updateSearchString() {}
    virtual void updateButtonStates();
    bool isAnyPlaceholderSelected() const;
    std::shared_ptr<XBPlaceholder> placeholderForRepresentedObject(const QVariant& object) const;

    KPArrayController* placeholderArrayController() const { return mPlaceholderArrayController.get(); }
    void setPlaceholderArrayController(const std::shared_ptr<KPArrayController>& controller);

    QList<std::shared_ptr<XBPlaceholder>> placeholders() const { return mPlaceholders; }
    void setPlaceholders(const QList<std::shared_ptr<XBPlaceholder>>& placeholders);
    quint64 countOfPlaceholders() const { return quint64(mPlaceholders.size()); }
    std::shared_ptr<XBPlaceholder> objectInPlaceholdersAtIndex(quint64 index) const;
    void insertObjectInPlaceholdersAtIndex(const std::shared_ptr<XBPlaceholder>& placeholder, quint64 index);
    void removeObjectFromPlaceholdersAtIndex(quint64 index);
    void replaceObjectInPlaceholdersAtIndex(quint64 index, const std::shared_ptr<XBPlaceholder>& placeholder);
    void addObjectToPlaceholders(const std::shared_ptr<XBPlaceholder>& placeholder);
    void removeObjectFromPlaceholders(const std::shared_ptr<XBPlaceholder>& placeholder);

    // The marked placeholders, in no order.
    QList<std::shared_ptr<XBPlaceholder>> selectedPlaceholders() const { return mSelectedPlaceholders.values(); }
    bool isSelectedPlaceholder(const XBPlaceholder* placeholder) const
    {
        return mSelectedPlaceholders.contains(placeholder);
    }
    void setSelectedPlaceholders(const QList<std::shared_ptr<XBPlaceholder>>& placeholders);

    // What the concrete steps do to keep selectedPlaceholders current: observe a placeholder's
    // "enabled", add it when marked and remove it when unmarked, then updateButtonStates.
    void observeMarkedStateOfPlaceholder(const std::shared_ptr<XBPlaceholder>& placeholder);
    void stopObservingMarkedStateOfPlaceholder(const XBPlaceholder* placeholder);
    virtual void markedStateDidChange(const std::shared_ptr<XBPlaceholder>& placeholder);
    // Puts a placeholder into the marked set or takes it out, nothing else.
    void setPlaceholderMarked(const std::shared_ptr<XBPlaceholder>& placeholder, bool marked);
    // While detached the array controller lists nothing and placeholder changes do not reach it
    // (a scan adds thousands of rows one by one); attaching gives it the placeholders again.
    bool isArrayControllerAttached() const { return mArrayControllerAttached; }
    void setArrayControllerAttached(bool attached);

    QString searchString() const { return mSearchString; }
    // Then updateSearchString, updateOutput and updateButtonStates.
    void setSearchString(const QString& searchString);

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

    // One row under a marking rule (highlighted: part of the view's selection). Unselectable rows
    // are never marked; a value that stays the same is not set again.
    static void applyMarking(KXPlaceholderMarking marking, XBPlaceholder& placeholder, bool highlighted);

protected:
    // The arranged placeholders changed (the base forgets what it knew of them).
    virtual void arrangedObjectsDidChange();
    // Keeps the array controller's content equal to placeholders.
    void placeholdersDidChange();

private:
    std::shared_ptr<KPArrayController> mPlaceholderArrayController;
    QList<std::shared_ptr<XBPlaceholder>> mPlaceholders;
    QHash<const XBPlaceholder*, std::shared_ptr<XBPlaceholder>> mSelectedPlaceholders;
    QString mSearchString;
    KPKeyValueObservation mArrangedObservation;
    // One observer hears every observed placeholder's "enabled": a scan observes thousands of
    // rows, and a registration of its own (an observer object and a callback) per row made much
    // of a scan's cost.
    std::shared_ptr<KPObject> mMarkedStateObserver;
    QHash<const XBPlaceholder*, std::weak_ptr<XBPlaceholder>> mObservedPlaceholders;
    // The arranged placeholders as a set, made again after each change of the arranged objects.
    mutable QSet<const KPObject*> mArrangedSet;
    mutable bool mArrangedSetValid = false;
    bool mArrayControllerAttached = true;
};
