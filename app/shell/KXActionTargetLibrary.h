#pragma once

#include "app/shell/KXSmartFolderEditingViewController.h"
#include "utilities/operations/ui/KUActionTarget.h"

#include <QPointer>
#include <memory>

// The library commands (least form: the smart-folder commands). newSmartFolder: and
// editSmartFolder: open the smart-folder sheet on the main window through the presenter and
// hold the editor until it finishes. A stored rule the sheet cannot show is not opened: an
// informational alert says so, with the reason.
class KXActionTargetLibrary : public KUActionTarget, public KXSmartFolderEditingDelegate
{
    KP_OBJECT(KXActionTargetLibrary)

public:
    KXActionTargetLibrary();
    ~KXActionTargetLibrary() override;

    void newSmartFolder();
    void editSmartFolder();
    void smartFolderEditingDidFinish(KXSmartFolderEditingViewController* editor) override;
    void hideAndResetSmartFolderView(KXSmartFolderEditingViewController* editor);

    std::shared_ptr<KXSmartFolderEditingViewController> smartFolderEditingViewController() const { return mEditor; }
    // The window the sheets go on: the library window unless one is set.
    QWidget* sheetWindow() const;
    void setSheetWindow(QWidget* window) { mSheetWindow = window; }

private:
    void beginSheet(std::shared_ptr<KXSmartFolderEditingViewController> editor);

    std::shared_ptr<KXSmartFolderEditingViewController> mEditor;
    QPointer<QWidget> mSheetWindow;
};

// The alert's message when a stored rule cannot be opened in the sheet.
inline const QString KXSmartFolderRuleNotEditableMessage = QStringLiteral("This smart folder's rule cannot be edited here.");
