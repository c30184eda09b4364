#pragma once

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPObject.h"

#include <QImage>
#include <QVariant>
#include <memory>

class KPResponder;
class QObject;

// One row of a main action's popover: label, icon, and the action sent when it is clicked. The
// target is not owned; without one the action goes along the responder chain.
class KXMainActionsTableViewItem : public KPObject
{
    KP_OBJECT(KXMainActionsTableViewItem)

public:
    KXMainActionsTableViewItem() = default;
    KXMainActionsTableViewItem(const QString& label, const QImage& icon, KPResponder* target, const QString& selector);
    // The icon looked up by name in the application's images.
    static std::shared_ptr<KXMainActionsTableViewItem> itemWithIconString(const QString& label, const QString& iconName,
                                                                          KPResponder* target, const QString& selector);

    QString label() const { return mLabel; }
    void setLabel(const QString& label) { mLabel = label; }
    QImage icon() const { return mIcon; }
    void setIcon(const QImage& icon) { mIcon = icon; }
    KPResponder* target() const { return mTarget; }
    void setTarget(KPResponder* target) { mTarget = target; }
    QString selector() const { return mSelector; }
    void setSelector(const QString& selector) { mSelector = selector; }

    // "label", "icon" and an empty "unmount" for the table's columns.
    QVariant valueForKey(const QString& key) const override;

private:
    QString mLabel;
    QImage mIcon;
    KPResponder* mTarget = nullptr;
    QString mSelector;
};

// What a cell shows, handed to the action before it is drawn.
struct KXMainActionCell
{
    QString columnIdentifier;
    bool enabled = true;
    QImage image;
};

// The base of a main action. A concrete action is a registered subclass named "KXMainAction"
// followed by a capitalised word; the lower-cased word is its identifier.
class KXMainAction : public KPObject
{
    KP_OBJECT(KXMainAction)

public:
    KXMainAction();
    ~KXMainAction() override;

    // The rows (KXMainActionsTableViewItem or other objects), none in the base.
    virtual QVariantList tableViewItems();
    // The base sends an item's selector to its target (or along the chain); other objects are
    // left to the subclass.
    virtual void tableViewClickedOnItem(const QVariant& item, int row, int column);
    // The base disables the "unmount" column's cell and takes its image away.
    virtual void willDisplayCell(KXMainActionCell& cell, int row);

    // The sender of the action's commands, which stands for the action (actionOfSender).
    QObject* commandSender() const { return mCommandSender.get(); }
    // The action a command came from, null when the sender is no action's.
    static KXMainAction* actionOfSender(const QObject* sender);

private:
    std::unique_ptr<QObject> mCommandSender;
};
