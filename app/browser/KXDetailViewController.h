#pragma once

#include "shared/shell/KXMainAbstractViewController.h"

#include <QIcon>
#include <QString>

// The base of the detail panes (a volume's general information, a task's details): a title,
// an icon and the controller the pane belongs to, announced as "rootViewController" only when
// the reference really changes.
class KXDetailViewController : public KXMainAbstractViewController
{
    KP_OBJECT(KXDetailViewController)
public:
    using KXMainAbstractViewController::KXMainAbstractViewController;

    QString title() const { return mTitle; }
    void setTitle(const QString& title) { mTitle = title; }
    QIcon icon() const { return mIcon; }
    void setIcon(const QIcon& icon) { mIcon = icon; }
    KXMainAbstractViewController* rootViewController() const { return mRoot; }
    void setRootViewController(KXMainAbstractViewController* controller);

    // Only marks the controller as set up.
    void initialize() override;

    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

private:
    QString mTitle;
    QIcon mIcon;
    KXMainAbstractViewController* mRoot = nullptr; // not owned
};
