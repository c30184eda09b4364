#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPError.h"
#include "platform/ui/KPWindowController.h"

#include <QPointer>
#include <functional>
#include <memory>

class KPComparisonPredicate;
class KPPredicateEditor;
class KXDynamicTextFieldPredicateEditorRowTemplate;
class KXSmartFolderEditingViewController;
class QAbstractButton;
class QLineEdit;
class QScrollArea;

// Told when the smart-folder sheet may close (after saving and after cancelling alike).
class KXSmartFolderEditingDelegate
{
public:
    virtual ~KXSmartFolderEditingDelegate() = default;
    virtual void smartFolderEditingDidFinish(KXSmartFolderEditingViewController* editor) = 0;
};

// The sheet that creates a smart folder in the current project or edits the current smart
// folder (layout "KXSmartFolderEditingViewController"): a name, the rule's rows and one button
// that creates or saves. The rule is stored as the predicate's format text.
class KXSmartFolderEditingViewController : public KPWindowController
{
    KP_OBJECT(KXSmartFolderEditingViewController)

public:
    KXSmartFolderEditingViewController();
    ~KXSmartFolderEditingViewController() override;

    // Create mode, proposing "Untitled Smart Folder <n>" (n counts the editors made in create
    // mode in this run); null when the layout cannot be loaded.
    static std::shared_ptr<KXSmartFolderEditingViewController> create();
    // Edit mode for the selection's current folder, a smart folder. Null when the layout cannot
    // be loaded, or (with the error) when the stored rule does not parse or holds a comparison
    // no row can show: such a rule is never loaded, so saving cannot overwrite it.
    static std::shared_ptr<KXSmartFolderEditingViewController> createForEdit(KPError* error = nullptr);

    QString windowNibName() const override { return QStringLiteral("KXSmartFolderEditingViewController"); }

    KXSmartFolderEditingDelegate* delegate() const { return mDelegate; }
    void setDelegate(KXSmartFolderEditingDelegate* delegate) { mDelegate = delegate; }
    KPPredicateEditor* predicateEditor() const;
    void setPredicateEditor(KPPredicateEditor* editor);
    QLineEdit* settingNameTextField() const;
    void setSettingNameTextField(QLineEdit* field);
    QAbstractButton* addEditButton() const;
    void setAddEditButton(QAbstractButton* button);
    QAbstractButton* cancelButton() const;
    void setCancelButton(QAbstractButton* button);
    QScrollArea* scrollView() const;
    void setScrollView(QScrollArea* scrollView);
    qsizetype previousRowCount() const { return mPreviousRowCount; }
    void setPreviousRowCount(qsizetype count) { mPreviousRowCount = count; }
    KXFolderRef smartFolder() const { return mSmartFolder; }
    void setSmartFolder(const KXFolderRef& folder) { mSmartFolder = folder; }
    // The folder that Add made; null after an edit or a cancel.
    KXFolderRef createdFolder() const { return mCreatedFolder; }
    std::shared_ptr<KXDynamicTextFieldPredicateEditorRowTemplate> namesEditorRowTemplate() const { return mNames; }
    std::shared_ptr<KXDynamicTextFieldPredicateEditorRowTemplate> numbersEditorRowTemplate() const { return mNumbers; }
    void setNamesEditorRowTemplate(std::shared_ptr<KXDynamicTextFieldPredicateEditorRowTemplate> rowTemplate);
    void setNumbersEditorRowTemplate(std::shared_ptr<KXDynamicTextFieldPredicateEditorRowTemplate> rowTemplate);

    // Sizes the two text row templates to the sheet.
    void awakeFromNib();
    // The button actions.
    void addNewSmartFolder();
    void editSmartFolder();
    void cancelNewSmartFolder();
    // Loads the edited folder's rule into the rows; false (with the error) when it cannot.
    bool fillPredicateEditor(KPError* error = nullptr);
    // A stored specific-day range on a date key path as the row's equality with that day.
    static std::shared_ptr<const KPComparisonPredicate>
    transformPredicate(const std::shared_ptr<const KPComparisonPredicate>& predicate);
    // The editor's action: at least one row, and the sheet grown or shrunk by whole rows with
    // its top edge in place.
    void predicateEditorChanged();

    // The system beep (replaceable; tests count it). None puts back QApplication::beep().
    static void setBeep(std::function<void()> beep);

protected:
    void windowDidLoad() override;

private:
    static void beep();
    bool hasEmptyName() const;

    KXSmartFolderEditingDelegate* mDelegate = nullptr;
    QPointer<KPPredicateEditor> mPredicateEditor;
    QPointer<QLineEdit> mSettingNameTextField;
    QPointer<QAbstractButton> mAddEditButton;
    QPointer<QAbstractButton> mCancelButton;
    QPointer<QScrollArea> mScrollView;
    qsizetype mPreviousRowCount = 2;
    KXFolderRef mSmartFolder;
    KXFolderRef mCreatedFolder;
    std::shared_ptr<KXDynamicTextFieldPredicateEditorRowTemplate> mNames;
    std::shared_ptr<KXDynamicTextFieldPredicateEditorRowTemplate> mNumbers;
    std::function<void()> mAddEditAction;
};
