#pragma once

#include "shared/shell/KXMainAbstractViewController.h"

#include <QPointer>
#include <QLabel>

// Why the current version cannot be graded, in a title and a subtitle (layout
// "NotGradeableHUDView").
class KXNotGradeableHUDContentController : public KXMainAbstractViewController
{
    KP_OBJECT(KXNotGradeableHUDContentController)

public:
    KXNotGradeableHUDContentController();
    ~KXNotGradeableHUDContentController() override;

    QLabel* label() const { return mLabel; }
    void setLabel(QLabel* label) { mLabel = label; }
    QLabel* subTitle() const { return mSubTitle; }
    void setSubTitle(QLabel* subTitle) { mSubTitle = subTitle; }

    // The texts for the selection's current clip: an ALEXA clip in a log colour space (1 or 2)
    // is the original version of a camera roll; anything else, no clip included, is not a LogC
    // clip.
    void updateTitles();

private:
    QPointer<QLabel> mLabel;
    QPointer<QLabel> mSubTitle;
};
