#pragma once

#include "app/shell/KXSmartFolderEditingViewController.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "model/KXModelForward.h"
#include "app/browser/KXFolderCreationNotification.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QPointer>
#include <memory>

class KDManagedObjectContext;

// The library commands, valid while a project is current: new folders, bins and smart folders,
// a bin filled from a smart folder (ungated), duplicating and deleting the current folder and
// the bin backup. newSmartFolder: and editSmartFolder: open the smart-folder sheet on the main
// window through the presenter and hold the editor until it finishes. A stored rule the sheet
// cannot show is not opened: an informational alert says so, with the reason.
class KXActionTargetLibrary : public KXXandorackActionTarget, public KXSmartFolderEditingDelegate
{
    KP_OBJECT(KXActionTargetLibrary)

public:
    KXActionTargetLibrary();
    ~KXActionTargetLibrary() override;

    void newFolder();
    void newMediaBinFolder();
    // A bin under the current folder's nearest folder or project, its name made unique among
    // the siblings; selected. None when there is no such parent.
    KXFolderRef createNewMediaBinFolderWithName(const QString& name);
    void newBinFromSmartFolder();
    void newSmartFolder();
    void editSmartFolder();
    void duplicateItem();
    void deleteItem();
    // Creates the backup wizard by its class name ("KXBackupWizard"); without one it logs an
    // error naming the class.
    void backup();
    int untitledFolderNameCountInContext(KDManagedObjectContext* context) const;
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
    KPKeyValueObservation mProjectObservation;
    std::shared_ptr<KPResponder> mBackupWizard;
};

// The alert's message when a stored rule cannot be opened in the sheet.
inline const QString KXSmartFolderRuleNotEditableMessage = QStringLiteral("This smart folder's rule cannot be edited here.");
