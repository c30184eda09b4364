/*
 * Builds groups of exclusive filter buttons from a delegate's answers and reports each choice back
 * to it. reloadData() stores for each group its identifiers, its button group and the selected
 * index, with an item's position serving as its button id. Clicks and setSelected() both end in
 * itemClicked(), which updates the button and the index before it calls the delegate.
 */
#include "app/activity/KXScopeBar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

KXScopeBar::KXScopeBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("scopeBar"));
    mLayout = new QHBoxLayout(this);
    mLayout->setContentsMargins(6, 2, 6, 2);
    mLayout->setSpacing(2);
    mLayout->addStretch(1);
}

KXScopeBar::~KXScopeBar() = default;

void KXScopeBar::setDelegate(KXScopeBarDelegate* delegate)
{
    mDelegate = delegate;
    reloadData();
}

void KXScopeBar::reloadData()
{
    // A layout item does not own its widget, so both are deleted; for the stretch widget() is null
    // and only the item goes.
    while (QLayoutItem* item = mLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The button groups are children of the bar and not in the layout, so the loop above does not
    // reach them.
    for (Group& group : mGroups)
        delete group.buttons;
    mGroups.clear();
    const int groups = mDelegate ? mDelegate->numberOfGroupsInScopeBar(*this) : 0;
    for (int g = 0; g < groups; ++g) {
        Group group;
        group.identifiers = mDelegate->itemIdentifiersForGroup(*this, g);
        group.buttons = new QButtonGroup(this);
        group.buttons->setExclusive(true);
        const QString label = mDelegate->labelForGroup(*this, g);
        if (!label.isEmpty()) {
            auto* text = new QLabel(label, this);
            text->setObjectName(QStringLiteral("scopeBarLabel"));
            mLayout->addWidget(text);
        }
        for (int i = 0; i < group.identifiers.size(); ++i) {
            auto* button = new QToolButton(this);
            button->setObjectName(QStringLiteral("scopeBarItem"));
            button->setText(mDelegate->titleOfItem(*this, group.identifiers[i], g));
            button->setCheckable(true);
            button->setAutoRaise(true);
            // Matches the initial selected index 0. setChecked() does not emit clicked, so the
            // delegate is not told.
            button->setChecked(i == 0);
            group.buttons->addButton(button, i);
            mLayout->addWidget(button);
            connect(button, &QToolButton::clicked, this, [this, g, i] { itemClicked(g, i); });
        }
        mGroups.append(group);
    }
    mLayout->addStretch(1);
}

QStringList KXScopeBar::itemIdentifiers(int group) const
{
    return group >= 0 && group < mGroups.size() ? mGroups[group].identifiers : QStringList();
}

QString KXScopeBar::selectedItem(int group) const
{
    if (group < 0 || group >= mGroups.size() || mGroups[group].identifiers.isEmpty())
        return {};
    return mGroups[group].identifiers.value(mGroups[group].selected);
}

QAbstractButton* KXScopeBar::buttonForItem(const QString& identifier, int group) const
{
    if (group < 0 || group >= mGroups.size())
        return nullptr;
    // An unknown identifier gives index -1, an id no button has, so the result is null.
    return mGroups[group].buttons->button(int(mGroups[group].identifiers.indexOf(identifier)));
}

void KXScopeBar::setSelected(bool selected, const QString& identifier, int group)
{
    // One item per group stays selected: only selecting changes anything.
    if (!selected || group < 0 || group >= mGroups.size())
        return;
    const int index = int(mGroups[group].identifiers.indexOf(identifier));
    if (index < 0)
        return;
    itemClicked(group, index);
}

// Expects valid indices: setSelected() checks them, and the click handlers carry the ones they
// were built with.
void KXScopeBar::itemClicked(int group, int index)
{
    Group& entry = mGroups[group];
    // Every choice is reported, the selected item's too: choosing a filter again applies it (and
    // writes the read marks) again.
    if (QAbstractButton* button = entry.buttons->button(index))
        button->setChecked(true);
    entry.selected = index;
    // Called last, so selectedItem() already answers with the new item if the delegate asks.
    if (mDelegate)
        mDelegate->selectedStateChanged(*this, true, entry.identifiers[index], group);
}
