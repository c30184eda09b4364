#pragma once

#include "shared/shell/KXMainAbstractViewController.h"

#include <QIcon>
#include <QString>
#include <memory>

// The base of the detail panes: a title, an icon and the main view controller it belongs to
// (announced under "rootViewController"); its one-time set-up only sets the initialised flag.
class KXDetailViewController : public KXMainAbstractViewController
{
    KP_OBJECT(KXDetailViewController)
public:
    using KXMainAbstractViewController::KXMainAbstractViewController;
    ~KXDetailViewController() override;

    QString title() const { return mTitle; }
    void setTitle(const QString& title) { mTitle = title; }
    QIcon icon() const { return mIcon; }
    void setIcon(const QIcon& icon) { mIcon = icon; }
    std::shared_ptr<KXMainAbstractViewController> rootViewController() const { return mRootViewController.lock(); }
    void setRootViewController(const std::shared_ptr<KXMainAbstractViewController>& controller);

    void initialize() override { setInitialized(true); }

private:
    QString mTitle;
    QIcon mIcon;
    std::weak_ptr<KXMainAbstractViewController> mRootViewController;
};
