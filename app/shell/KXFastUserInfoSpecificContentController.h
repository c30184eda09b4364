#pragma once

#include "shared/shell/KXMainAbstractViewController.h"
#include <QPointer>
#include <QWidget>

// The base of the quick user-info HUD's contents: the title the HUD shows for it ("hudTitle",
// observable) and the control that takes the keyboard when it is shown.
class KXFastUserInfoSpecificContentController : public KXMainAbstractViewController
{
    KP_OBJECT(KXFastUserInfoSpecificContentController)

public:
    using KXMainAbstractViewController::KXMainAbstractViewController;
    ~KXFastUserInfoSpecificContentController() override;

    QString hudTitle() const { return mHudTitle; }
    void setHudTitle(const QString& title);
    QWidget* firstResponderView() const { return mFirstResponderView; }
    void setFirstResponderView(QWidget* view) { mFirstResponderView = view; }

    // Called every time the content is shown.
    virtual void prepareFastUserInfoHUD() {}
    // The player is about to jump to the next (1567) or previous (1568) clip.
    virtual void savePreviousEntriesAndJumpedToClip(qint64 direction) { (void)direction; }

    QVariant valueForKey(const QString& key) const override;

private:
    QString mHudTitle;
    QPointer<QWidget> mFirstResponderView;
};
