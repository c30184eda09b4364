/*
 * Holds one comment string for the whole clip selection and plugs it into the base class through
 * its overrides: one hands the held string to the selected clips, the others reset the control or
 * show a clip's value.
 */
#pragma once

#include "app/shell/KXFastUserInfoSelectedClipsContentController.h"

#include <QPointer>
#include <QLineEdit>

// The comment of the selected clips, written at every keystroke (layout
// "FastUserInfoCommentView", title "Comment").
class KXFastUserInfoCommentContentController : public KXFastUserInfoSelectedClipsContentController
{
    KP_OBJECT(KXFastUserInfoCommentContentController)

public:
    KXFastUserInfoCommentContentController();
    ~KXFastUserInfoCommentContentController() override;

    QLineEdit* commentField() const { return mField; }
    void setCommentField(QLineEdit* field) { mField = field; }
    // Observable "commentString"; each change is written into the selected clips.
    QString commentString() const { return mComment; }
    void setCommentString(const QString& comment);
    void setCommentOfSelectedVersionsTo(const QString& comment);
    void updateCurrentCommentWithKeypath(const QString& keyPath) { updateControlWithKeyPath(keyPath); }

    void viewDidLoad() override;
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

protected:
    // Takes no value of its own: what goes to the clips is whatever mComment holds at the call, so
    // the member has to be up to date first.
    void writeValueIntoSelectedClips() override { setCommentOfSelectedVersionsTo(mComment); }
    void resetControl() override;
    void showValueOfClip(const KXVideoClip& clip) override;

private:
    // Turns null by itself when the widget is destroyed, so test it before use.
    QPointer<QLineEdit> mField;
    QString mComment;
};
