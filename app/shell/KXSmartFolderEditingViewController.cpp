/*
 * Builds and runs the sheet that makes a new smart folder or changes the current one.
 * kxBuildSmartFolderSheet lays out the widgets and hands them to the controller; create and
 * createForEdit load that window first and then choose what the default button does. While edited,
 * the rule is the predicate editor's object value; in the folder it is predicate format text,
 * which saving writes and fillPredicateEditor parses back into rows. The sheet's height follows
 * the number of rows through predicateEditorChanged, measured from mPreviousRowCount. Saving and
 * cancelling end in the same delegate message.
 */
#include "app/shell/KXSmartFolderEditingViewController.h"

#include "app/browser/KXDynamicTextFieldPredicateEditorRowTemplate.h"
#include "app/browser/KXLabelPredicateEditorRowTemplate.h"
#include "app/shell/KXBooleanPredicateEditorRowTemplate.h"
#include "app/shell/KXDatePredicateEditorRowTemplate.h"
#include "app/shell/KXRatingPredicateEditorRowTemplate.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXSmartFolderInfo.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPredicateEditor.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

KP_REGISTER_CLASS(KXSmartFolderEditingViewController, KPWindowController);

namespace {

// Counts the sheets made by create in this run, not the folders: a cancelled sheet uses up its
// number too, so the one after "Untitled Smart Folder 1" is 2 either way.
int gKXUntitledSmartFolderCount = 0;

// One replacement beep shared by all controllers; while it is empty, beep() falls back to
// QApplication::beep.
std::function<void()>& kxSmartFolderBeep()
{
    static std::function<void()> beep;
    return beep;
}

QList<KPExpressionRef> kxKeyPaths(std::initializer_list<const char*> keyPaths)
{
    QList<KPExpressionRef> expressions;
    for (const char* keyPath : keyPaths)
        expressions.append(KPExpression::expressionForKeyPath(QString::fromLatin1(keyPath)));
    return expressions;
}

// Shared by the number, date and rating rows. Between is not among them, so transformPredicate
// rewrites a stored date range as EqualTo before the editor is given it.
const QList<KPPredicateOperatorType> kxOrderOperators = {KPPredicateOperatorType::EqualTo, KPPredicateOperatorType::LessThan,
                                                         KPPredicateOperatorType::GreaterThan};

// The sheet: the name, the rule's rows in a scroll view, Cancel and the create or save button.
QWidget* kxBuildSmartFolderSheet(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXSmartFolderEditingViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* window = new QWidget(nullptr, Qt::Sheet);
    window->setWindowTitle(QStringLiteral("Smart Folder"));
    auto* layout = new QVBoxLayout(window);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Name:")));
    auto* name = new QLineEdit;
    name->setObjectName(QStringLiteral("settingNameTextField"));
    nameRow->addWidget(name, 1);
    layout->addLayout(nameRow);

    auto* editor = new KPPredicateEditor;
    editor->setObjectName(QStringLiteral("predicateEditor"));
    auto names = std::make_shared<KXDynamicTextFieldPredicateEditorRowTemplate>(
        kxKeyPaths({"videoClip.name", "videoClip.scene", "videoClip.shot", "videoClip.take", "videoClip.reelName",
                    "videoClip.userInfo.comment"}),
        KPAttributeType::String, KPComparisonPredicateModifier::Direct,
        QList<KPPredicateOperatorType>{KPPredicateOperatorType::Contains, KPPredicateOperatorType::BeginsWith,
                                       KPPredicateOperatorType::EndsWith, KPPredicateOperatorType::EqualTo},
        KPCaseInsensitivePredicateOption);
    // Titles go with the key paths by position: the fifth, videoClip.reelName, reads "Reel Name".
    // A key path added to one of these templates needs its title at the same place.
    names->setLeftExpressionTitles({"Name", "Scene", "Shot", "Take", "Reel Name", "Comment"});
    auto numbers = std::make_shared<KXDynamicTextFieldPredicateEditorRowTemplate>(
        kxKeyPaths({"videoClip.duration", "videoClip.fps", "videoClip.resources.@count"}), KPAttributeType::Integer64,
        KPComparisonPredicateModifier::Direct, kxOrderOperators, 0u);
    numbers->setLeftExpressionTitles({"Duration", "Frame Rate", "Number of Copies"});
    auto dates = std::make_shared<KXDatePredicateEditorRowTemplate>(
        kxKeyPaths({"videoClip.creationDate", "videoClip.shootingDate"}), KPAttributeType::Date,
        KPComparisonPredicateModifier::Direct, kxOrderOperators, 0u);
    dates->setLeftExpressionTitles({"Registration Date", "Shooting Date"});
    auto rating = std::make_shared<KXRatingPredicateEditorRowTemplate>(
        kxKeyPaths({"videoClip.userInfo.rating"}), KPAttributeType::Integer64, KPComparisonPredicateModifier::Direct,
        kxOrderOperators, 0u);
    rating->setLeftExpressionTitles({"Rating"});
    auto flag = std::make_shared<KXBooleanPredicateEditorRowTemplate>(kxKeyPaths({"owner.userInfo.flag"}));
    flag->setLeftExpressionTitles({"Flagged"});
    flag->setRightExpressionTitles({"On", "Off"});
    auto label = std::make_shared<KXLabelPredicateEditorRowTemplate>(kxKeyPaths({"owner.userInfo.label"}));
    label->setLeftExpressionTitles({"Label"});
    // The first template offers the And, Or and Not of a group; the others make the comparison
    // rows inside it.
    editor->setRowTemplates({std::make_shared<KPPredicateEditorRowTemplate>(QList<KPCompoundPredicateType>{
                                 KPCompoundPredicateType::And, KPCompoundPredicateType::Or, KPCompoundPredicateType::Not}),
                             names, numbers, dates, rating, flag, label});
    editor->setAction([controller] { controller->predicateEditorChanged(); });

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("predicateEditorScrollView"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(editor);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* addEdit = new QPushButton(QStringLiteral("Create"));
    addEdit->setObjectName(QStringLiteral("addEditButton"));
    addEdit->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(addEdit);
    layout->addLayout(buttons);
    // Two rows (the group and its first row) fit; every further row grows the sheet.
    window->resize(640, 150 + 2 * int(editor->rowHeight()));

    // The controller must have these widgets before loadWindow returns, because windowDidLoad
    // connects the buttons and create fills the name field and the editor right after loading.
    controller->setSettingNameTextField(name);
    controller->setPredicateEditor(editor);
    controller->setScrollView(scroll);
    controller->setAddEditButton(addEdit);
    controller->setCancelButton(cancel);
    controller->setNamesEditorRowTemplate(names);
    controller->setNumbersEditorRowTemplate(numbers);
    return window;
}

// Constructed during static initialization, so the builder is registered under this name before
// the first sheet is loaded.
const KPLayoutRegistration kKXSmartFolderSheetLayout("KXSmartFolderEditingViewController", kxBuildSmartFolderSheet);

} // namespace

KXSmartFolderEditingViewController::KXSmartFolderEditingViewController() = default;

KXSmartFolderEditingViewController::~KXSmartFolderEditingViewController()
{
    mSmartFolder.reset();
    mPredicateEditor.clear();
    mSettingNameTextField.clear();
    mAddEditButton.clear();
    mNames.reset();
    mNumbers.reset();
}

void KXSmartFolderEditingViewController::setNamesEditorRowTemplate(
    std::shared_ptr<KXDynamicTextFieldPredicateEditorRowTemplate> rowTemplate)
{
    mNames = std::move(rowTemplate);
}

void KXSmartFolderEditingViewController::setNumbersEditorRowTemplate(
    std::shared_ptr<KXDynamicTextFieldPredicateEditorRowTemplate> rowTemplate)
{
    mNumbers = std::move(rowTemplate);
}

void KXSmartFolderEditingViewController::setBeep(std::function<void()> beep)
{
    kxSmartFolderBeep() = std::move(beep);
}

void KXSmartFolderEditingViewController::beep()
{
    if (kxSmartFolderBeep())
        kxSmartFolderBeep()();
    else
        QApplication::beep();
}

// The add or save button looks up mAddEditAction at the moment of the click, since create and
// createForEdit set it only after the window has loaded. The buttons are the connections' context
// objects, so each connection ends with its button.
void KXSmartFolderEditingViewController::windowDidLoad()
{
    QObject::connect(mAddEditButton, &QAbstractButton::clicked, mAddEditButton, [this] {
        if (mAddEditAction)
            mAddEditAction();
    });
    QObject::connect(mCancelButton, &QAbstractButton::clicked, mCancelButton, [this] { cancelNewSmartFolder(); });
    awakeFromNib();
}

void KXSmartFolderEditingViewController::awakeFromNib()
{
    const float width = window() ? float(window()->width()) : 0.0f;
    if (mNames)
        mNames->setSuperviewWidth(width);
    if (mNumbers)
        mNumbers->setSuperviewWidth(width);
}

std::shared_ptr<KXSmartFolderEditingViewController> KXSmartFolderEditingViewController::create()
{
    auto editor = std::make_shared<KXSmartFolderEditingViewController>();
    if (!editor->loadWindow())
        return nullptr;
    // The action is stored in the editor itself; a shared pointer captured in it would form a
    // cycle that keeps the editor alive for good.
    editor->mAddEditAction = [raw = editor.get()] { raw->addNewSmartFolder(); };
    ++gKXUntitledSmartFolderCount;
    editor->mSettingNameTextField->setText(QStringLiteral("Untitled Smart Folder %1").arg(gKXUntitledSmartFolderCount));
    // Two is the row count the sheet was sized for: with a row height of 25 it is 150 + 2 * 25 =
    // 200 high. It is set before addRow, so that a change reported during that call is measured
    // from there.
    editor->mPreviousRowCount = 2;
    editor->mPredicateEditor->addRow();
    return editor;
}

std::shared_ptr<KXSmartFolderEditingViewController> KXSmartFolderEditingViewController::createForEdit(KPError* error)
{
    // There must be a current folder, it must be of the smart folder type, and it must have its
    // info object; otherwise error, if given, says so. A window that fails to load also gives null
    // but leaves error untouched.
    const KXFolderRef folder = KXSelectionController::sharedController()->currentFolder();
    if (!folder || !folder->isOfType(KXFolderTypeSmartFolder) || !folder->smartFolderInfo()) {
        if (error)
            *error = KPError(KPPredicateEditorErrorDomain, 0,
                             {{KPLocalizedFailureReasonErrorKey, QStringLiteral("The current folder is no smart folder.")}});
        return nullptr;
    }
    auto editor = std::make_shared<KXSmartFolderEditingViewController>();
    if (!editor->loadWindow())
        return nullptr;
    // The folder is kept here, so a later change of the selection does not redirect what
    // editSmartFolder saves.
    editor->mSmartFolder = folder;
    editor->mAddEditAction = [raw = editor.get()] { raw->editSmartFolder(); };
    editor->mAddEditButton->setText(QStringLiteral("Save"));
    editor->mSettingNameTextField->setText(folder->name());
    if (!editor->fillPredicateEditor(error))
        return nullptr;
    return editor;
}

bool KXSmartFolderEditingViewController::hasEmptyName() const
{
    return !mSettingNameTextField || mSettingNameTextField->text().isEmpty();
}

void KXSmartFolderEditingViewController::addNewSmartFolder()
{
    if (hasEmptyName())
        return beep();
    // Without a project nothing can be created: the sheet stays, as for an empty name, instead
    // of closing as if the folder existed.
    const KXFolderRef project = KXSelectionController::sharedController()->currentProject();
    auto* context = project ? dynamic_cast<KDManagedObjectContext*>(project->managedObjectContext()) : nullptr;
    const KPPredicateRef rule = mPredicateEditor ? mPredicateEditor->objectValue() : nullptr;
    if (!context || !rule)
        return beep();
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QString());
    mCreatedFolder = XMManagedObjectContext::insertNewSmartFolderWithTitle(context, mSettingNameTextField->text(),
                                                                           rule->predicateFormat(), project);
    context->endTransaction(transaction);
    if (mDelegate)
        mDelegate->smartFolderEditingDidFinish(this);
}

void KXSmartFolderEditingViewController::editSmartFolder()
{
    const KPPredicateRef rule = mPredicateEditor ? mPredicateEditor->objectValue() : nullptr;
    // mSmartFolder is set by createForEdit alone. Without it context is null, so the test of
    // context has to come before mSmartFolder is dereferenced in the condition below.
    auto* context = mSmartFolder ? dynamic_cast<KDManagedObjectContext*>(mSmartFolder->managedObjectContext()) : nullptr;
    if (!context || !rule || !mSmartFolder->smartFolderInfo())
        return beep();
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QString());
    mSmartFolder->setName(mSettingNameTextField->text());
    mSmartFolder->smartFolderInfo()->setPredicateString(rule->predicateFormat());
    context->endTransaction(transaction);
    if (mDelegate)
        mDelegate->smartFolderEditingDidFinish(this);
}

// Serves both kinds of sheet. The delegate gets the same message as after a save; the difference
// is that no transaction was opened and mCreatedFolder was not set.
void KXSmartFolderEditingViewController::cancelNewSmartFolder()
{
    if (mDelegate)
        mDelegate->smartFolderEditingDidFinish(this);
}

std::shared_ptr<const KPComparisonPredicate>
KXSmartFolderEditingViewController::transformPredicate(const std::shared_ptr<const KPComparisonPredicate>& predicate)
{
    if (!predicate || predicate->predicateOperatorType() != KPPredicateOperatorType::Between)
        return predicate;
    const KPExpressionRef& left = predicate->leftExpression();
    bool dateKeyPath = false;
    for (const char* keyPath : {"videoClip.creationDate", "videoClip.shootingDate"})
        dateKeyPath =
            dateKeyPath || (left && left->isEqual(*KPExpression::expressionForKeyPath(QString::fromLatin1(keyPath))));
    const KPExpressionRef& right = predicate->rightExpression();
    if (!dateKeyPath || !right)
        return predicate;
    // The bounds may come as an aggregate of expressions or as one constant holding a list; in
    // both the first entry is the start. An empty aggregate, one that begins with something other
    // than a constant, or an empty list leaves start invalid, and the predicate goes back
    // unchanged.
    QVariant start;
    if (right->expressionType() == KPExpressionType::Aggregate && !right->arguments().isEmpty() &&
        right->arguments().first()->expressionType() == KPExpressionType::ConstantValue)
        start = right->arguments().first()->constantValue();
    else if (right->expressionType() == KPExpressionType::ConstantValue &&
             right->constantValue().typeId() == QMetaType::QVariantList)
        start = right->constantValue().toList().value(0);
    if (!start.isValid())
        return predicate;
    return KPComparisonPredicate::create(left, KPExpression::expressionForConstantValue(start),
                                         predicate->comparisonPredicateModifier(), KPPredicateOperatorType::EqualTo,
                                         predicate->options());
}

// Puts the stored rule into the editor. On false createForEdit drops the whole sheet. error is
// filled here when the text does not parse, and it is handed on to setObjectValue as well.
bool KXSmartFolderEditingViewController::fillPredicateEditor(KPError* error)
{
    const KXSmartFolderInfoRef info = mSmartFolder ? mSmartFolder->smartFolderInfo() : nullptr;
    if (!info || !mPredicateEditor)
        return false;
    // A folder without a rule starts with one new row, as a new one does.
    if (info->predicateString().trimmed().isEmpty()) {
        mPredicateEditor->addRow();
        mPreviousRowCount = 2;
        predicateEditorChanged();
        return true;
    }
    KPError parseError;
    const KPPredicateRef parsed = KPPredicate::predicateWithFormat(info->predicateString(), {}, &parseError);
    if (!parsed) {
        if (error)
            *error = parseError;
        return false;
    }
    // The editor is given a group at the root in either case, so a lone comparison is wrapped:
    // videoClip.fps == 25 becomes an And group with that one member. A stored group keeps its
    // type.
    const KPCompoundPredicate* compound = parsed->asCompound();
    const KPCompoundPredicateType type = compound ? compound->compoundPredicateType() : KPCompoundPredicateType::And;
    QList<KPPredicateRef> members = compound ? compound->subpredicates() : QList<KPPredicateRef>{parsed};
    // The list is this method's own, so replacing an entry leaves the parsed predicate as it was.
    // Only comparisons directly in the group are looked at; a nested group goes to the editor as
    // parsed.
    for (KPPredicateRef& member : members) {
        if (!member->asComparison())
            continue;
        const auto comparison = std::static_pointer_cast<const KPComparisonPredicate>(member);
        const auto transformed = transformPredicate(comparison);
        if (!transformed->isEqual(*comparison))
            member = transformed;
    }
    if (!mPredicateEditor->setObjectValue(KPCompoundPredicate::create(type, members), error))
        return false;
    // Counting starts from the two rows of the fresh sheet: an And group of three comparisons has
    // four rows, so the call below makes the sheet two rows taller.
    mPreviousRowCount = 2;
    predicateEditorChanged();
    return true;
}

void KXSmartFolderEditingViewController::predicateEditorChanged()
{
    if (!mPredicateEditor)
        return;
    // An emptied editor gets a new row at once; the rows are counted only afterwards, so that the
    // new one is included.
    if (mPredicateEditor->numberOfRows() < 1)
        mPredicateEditor->addRow();
    const qsizetype rows = mPredicateEditor->numberOfRows();
    if (rows == mPreviousRowCount)
        return;
    QWidget* sheet = window();
    if (sheet) {
        // The scroll view follows through the sheet's layout; the top edge stays where it is.
        const int change = int(std::lround(std::abs(mPredicateEditor->rowHeight() * double(rows - mPreviousRowCount))));
        // The change is a positive amount and the comparison below gives its direction: from 2 to
        // 5 rows at a row height of 25 the sheet grows by 75, and from 5 back to 4 it shrinks by
        // 25. setHeight moves the bottom edge only.
        QRect frame = sheet->geometry();
        frame.setHeight(rows > mPreviousRowCount ? frame.height() + change : frame.height() - change);
        sheet->setGeometry(frame);
    }
    mPreviousRowCount = rows;
}

KPPredicateEditor* KXSmartFolderEditingViewController::predicateEditor() const
{
    return mPredicateEditor;
}

QLineEdit* KXSmartFolderEditingViewController::settingNameTextField() const
{
    return mSettingNameTextField;
}

QAbstractButton* KXSmartFolderEditingViewController::addEditButton() const
{
    return mAddEditButton;
}

QAbstractButton* KXSmartFolderEditingViewController::cancelButton() const
{
    return mCancelButton;
}

QScrollArea* KXSmartFolderEditingViewController::scrollView() const
{
    return mScrollView;
}

// This setter and the ones below are called by the layout builder while the window loads; the
// controller stores the pointers and does not create the widgets.
void KXSmartFolderEditingViewController::setPredicateEditor(KPPredicateEditor* editor)
{
    mPredicateEditor = editor;
}

void KXSmartFolderEditingViewController::setSettingNameTextField(QLineEdit* field)
{
    mSettingNameTextField = field;
}

void KXSmartFolderEditingViewController::setAddEditButton(QAbstractButton* button)
{
    mAddEditButton = button;
}

void KXSmartFolderEditingViewController::setCancelButton(QAbstractButton* button)
{
    mCancelButton = button;
}

void KXSmartFolderEditingViewController::setScrollView(QScrollArea* scrollView)
{
    mScrollView = scrollView;
}
