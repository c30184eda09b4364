#include "app/shell/KXActionTargetLibrary.h"

#include "app/shell/KXLibraryWindowController.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/store/KPManagedObject.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QCoreApplication>
#include <QWidget>

KP_REGISTER_CLASS(KXActionTargetLibrary, KUActionTarget);

KXActionTargetLibrary::KXActionTargetLibrary()
{
    setSelectors({QStringLiteral("newSmartFolder:"), QStringLiteral("editSmartFolder:")});
    setActionHandler(QStringLiteral("newSmartFolder:"), [this](QObject*) { newSmartFolder(); });
    setActionHandler(QStringLiteral("editSmartFolder:"), [this](QObject*) { editSmartFolder(); });
    setValid(true);
}

KXActionTargetLibrary::~KXActionTargetLibrary()
{
    if (mEditor)
        mEditor->setDelegate(nullptr);
}

QWidget* KXActionTargetLibrary::sheetWindow() const
{
    return mSheetWindow ? mSheetWindow.data() : KXLibraryWindowController::sharedController().window();
}

void KXActionTargetLibrary::newSmartFolder()
{
    beginSheet(KXSmartFolderEditingViewController::create());
}

void KXActionTargetLibrary::editSmartFolder()
{
    KPError error;
    std::shared_ptr<KXSmartFolderEditingViewController> editor = KXSmartFolderEditingViewController::createForEdit(&error);
    if (!editor && error) {
        KPAlert alert;
        alert.messageText = KXSmartFolderRuleNotEditableMessage;
        alert.informativeText =
            error.localizedFailureReason().isEmpty() ? error.localizedDescription() : error.localizedFailureReason();
        alert.style = KPAlertStyle::Informational;
        KPPresenter::shared().presentAlert(alert, sheetWindow(), [](int) {});
        return;
    }
    beginSheet(editor);
}

void KXActionTargetLibrary::beginSheet(std::shared_ptr<KXSmartFolderEditingViewController> editor)
{
    if (!editor)
        return;
    if (mEditor)
        hideAndResetSmartFolderView(mEditor.get());
    mEditor = std::move(editor);
    mEditor->setDelegate(this);
    KPPresenter::shared().beginSheet(mEditor->window(), sheetWindow(), [](int) {});
}

void KXActionTargetLibrary::smartFolderEditingDidFinish(KXSmartFolderEditingViewController* editor)
{
    const std::shared_ptr<KXSelectionController> selection = KXSelectionController::sharedController();
    selection->updateVersions();
    selection->willChangeValueForKey(KXSelectionControllerCurrentFolder);
    selection->didChangeValueForKey(KXSelectionControllerCurrentFolder);
    hideAndResetSmartFolderView(editor);
}

void KXActionTargetLibrary::hideAndResetSmartFolderView(KXSmartFolderEditingViewController* editor)
{
    if (!editor)
        return;
    editor->setDelegate(nullptr);
    if (QWidget* sheet = editor->window()) {
        KPPresenter::shared().endSheet(sheet, 0);
        sheet->hide();
    }
    // The editor may be finishing inside its own button's signal: it is released afterwards.
    if (mEditor.get() == editor) {
        auto released = std::move(mEditor);
        QMetaObject::invokeMethod(
            qApp, [released] {}, Qt::QueuedConnection);
    }
}
