#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class KXScopeBar;
class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

// What a scope bar asks of its delegate: the groups, their labels and items, and the titles;
// and what it tells it: the selected item of a group changed, by a click or from code.
class KXScopeBarDelegate
{
public:
    virtual ~KXScopeBarDelegate() = default;
    virtual int numberOfGroupsInScopeBar(KXScopeBar& scopeBar) = 0;
    virtual QStringList itemIdentifiersForGroup(KXScopeBar& scopeBar, int group) = 0;
    virtual QString labelForGroup(KXScopeBar& scopeBar, int group) = 0;
    virtual QString titleOfItem(KXScopeBar& scopeBar, const QString& identifier, int group)
    {
        (void)scopeBar, (void)group;
        return identifier;
    }
    virtual void selectedStateChanged(KXScopeBar& scopeBar, bool selected, const QString& identifier, int group) = 0;
};

// A bar of filter groups, each a label followed by exclusive buttons named by item identifiers:
// one item per group is always selected (the first until another is chosen). Selecting an item
// from code is reported to the delegate exactly like a click. Main thread only.
class KXScopeBar : public QWidget
{
public:
    explicit KXScopeBar(QWidget* parent = nullptr);
    ~KXScopeBar() override;

    KXScopeBarDelegate* delegate() const { return mDelegate; }
    // Not owned; setting it reads the groups (without telling it of the first items).
    void setDelegate(KXScopeBarDelegate* delegate);
    // Builds the groups again from the delegate; the first item of each group is selected.
    void reloadData();

    int numberOfGroups() const { return int(mGroups.size()); }
    QStringList itemIdentifiers(int group) const;
    QString selectedItem(int group) const;
    // Selects the item (unknown identifiers and groups change nothing) and tells the delegate
    // when the selection changed.
    void setSelected(bool selected, const QString& identifier, int group);
    // The item's button, for tests and the gallery; null when absent.
    QAbstractButton* buttonForItem(const QString& identifier, int group) const;

private:
    struct Group
    {
        QStringList identifiers;
        QButtonGroup* buttons = nullptr;
        int selected = 0;
    };
    void itemClicked(int group, int index);

    KXScopeBarDelegate* mDelegate = nullptr;
    QList<Group> mGroups;
    QHBoxLayout* mLayout = nullptr;
};
