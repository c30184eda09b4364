#pragma once

#include "app/browser/KXTableLayoutSheet.h"

#include <QPointer>
#include <QStringList>

class QLineEdit;

// The sheet that asks for the name of a new table layout. A predefined title cannot be taken; an
// existing user title is replaced only once the operator confirms. Titles compare exactly.
class KXSaveTableLayoutController : public KXTableLayoutSheetController
{
    KP_OBJECT(KXSaveTableLayoutController)
public:
    KXSaveTableLayoutController(const QStringList& predefinedLayoutTitles = {},
                                const QStringList& userDefinedLayoutTitles = {});

    QLineEdit* tableLayoutTitleField() const { return mTableLayoutTitleField; }
    void setTableLayoutTitleField(QLineEdit* field) { mTableLayoutTitleField = field; }
    bool saveLayout() const { return savedOnClose(); }
    QStringList predefinedLayoutTitles() const { return mPredefinedLayoutTitles; }
    QStringList userDefinedLayoutTitles() const { return mUserDefinedLayoutTitles; }

    // The Save button: refused with an alert for a predefined title, asks before replacing a
    // user layout, else ends the sheet with saveLayout() true.
    void saveTableLayout();

private:
    QPointer<QLineEdit> mTableLayoutTitleField;
    QStringList mPredefinedLayoutTitles;
    QStringList mUserDefinedLayoutTitles;
};
