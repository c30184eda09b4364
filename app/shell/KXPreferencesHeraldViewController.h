#pragma once

#include "platform/ui/KPViewController.h"

#include <QPointer>

class QPushButton;

// The desktop notifications pane (layout "KXPreferencesHeraldView"): whether finished jobs and
// finished tasks are announced on the desktop ("heraldNotificationsOnJobFinish",
// "heraldNotificationsOnTaskFinish", both the notification poster's).
class KXPreferencesHeraldViewController : public KPViewController
{
    KP_OBJECT(KXPreferencesHeraldViewController)
public:
    // Makes sure the poster exists, so that its default is in place before the pane reads it.
    KXPreferencesHeraldViewController();
    QString nibName() const override { return QStringLiteral("KXPreferencesHeraldView"); }

    // Opens the knowledge base on desktop notifications; hidden where no knowledge base is set.
    QPushButton* downloadLinkButton() const;
    void setDownloadLinkButton(QPushButton* button);

private:
    QPointer<QPushButton> mDownloadLinkButton;
};

// The software update pane (layout "KXPreferencesUpdriftUpdaterView"): the program is updated
// by the system's package manager, which the pane says.
class KXPreferencesUpdriftUpdaterViewController : public KPViewController
{
    KP_OBJECT(KXPreferencesUpdriftUpdaterViewController)
public:
    QString nibName() const override { return QStringLiteral("KXPreferencesUpdriftUpdaterView"); }
};
