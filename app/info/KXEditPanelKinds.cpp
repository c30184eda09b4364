/*
 * Fills the value controls of the edit panels and turns what the user enters back into a value. On
 * a reset a kind loads its list, where it has one, puts the primary object's value at the edited
 * key path into its control and then hands on to the base class. A revert reads that value from
 * the object again. editedValue() answers what the control holds, with an invalid QVariant for no
 * value. The combo box kind also checks the value and can store a new one in the user defaults
 * before the base applies it. The widgets are set from outside and may be null, so they are tested
 * before use.
 */
#include "app/info/KXEditPanelKinds.h"

#include "app/shell/KXAppLog.h"
#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormatter.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/KPValue.h"
#include "platform/store/predicates/KPSortDescriptor.h"
#include "shared/library/KXSelectionController.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

KP_REGISTER_CLASS(KXSimpleEditPanelController, KXEditPanelController);
KP_REGISTER_CLASS(KXProductionInfoEditPanelController, KXSimpleEditPanelController);
KP_REGISTER_CLASS(KXDropDownListEditPanelController, KXEditPanelController);
KP_REGISTER_CLASS(KXComboBoxEditPanelController, KXEditPanelController);
KP_REGISTER_CLASS(KXDateTimeEditPanelController, KXEditPanelController);

// Simple kind

KXSimpleEditPanelController::KXSimpleEditPanelController(const QString& windowNibName) : KXEditPanelController(windowNibName)
{
    // buildPanel() reads this flag while it builds the window, so it has to be set by then; the
    // constructor is early enough.
    setSupportsSequentialSuffix(true);
}

QString KXSimpleEditPanelController::nextStringValue() const
{
    return mNextValueTextField ? mNextValueTextField->text() : QString();
}

void KXSimpleEditPanelController::setNextStringValue(const QString& value)
{
    if (mNextValueTextField)
        mNextValueTextField->setText(value);
}

QString KXSimpleEditPanelController::previousStringValue() const
{
    return originalValueTextField() ? originalValueTextField()->text() : QString();
}

void KXSimpleEditPanelController::setPreviousStringValue(const QString& value)
{
    if (originalValueTextField())
        originalValueTextField()->setText(value);
}

// Puts one text into both fields, so the current and the new value start out equal. Without a
// primary object or a key path the fields keep the texts they have. The fields are filled before
// the base reset runs, so it finds the new texts.
void KXSimpleEditPanelController::resetController()
{
    if (primaryEditedObject().isValid() && !editedKeyPath().isEmpty()) {
        const QString text = textForValue(kpValueForKeyPath(primaryEditedObject(), editedKeyPath()), formatter().get());
        setPreviousStringValue(text);
        setNextStringValue(text);
    }
    KXEditPanelController::resetController();
    // With the whole text selected, the first key typed replaces the old value.
    if (mNextValueTextField) {
        mNextValueTextField->setFocus();
        mNextValueTextField->selectAll();
    }
}

// Reads the object again instead of copying the field with the current value, so a change made to
// the object since the reset is picked up. That field is the fallback when there is no object or
// key path to read.
void KXSimpleEditPanelController::revert()
{
    if (primaryEditedObject().isValid() && !editedKeyPath().isEmpty())
        setNextStringValue(textForValue(kpValueForKeyPath(primaryEditedObject(), editedKeyPath()), formatter().get()));
    else
        setNextStringValue(previousStringValue());
    KXEditPanelController::revert();
}

// Production information

KXProductionInfoEditPanelController::KXProductionInfoEditPanelController()
    : KXSimpleEditPanelController(QStringLiteral("KXProductionInfoEditPanelController"))
{
    // Undoes what the simple kind's constructor has just switched on, so buildPanel() hides the
    // suffix and result rows for this panel.
    setSupportsSequentialSuffix(false);
}

// Reads the same key path as the panel edits, but from the current project's info object. Without
// a project or its info the value is invalid and goes through textForValue() like any other. No
// formatter is passed, so the field gets the value's own text.
void KXProductionInfoEditPanelController::takeValueFromProjectOverview()
{
    const KXFolderRef project = KXSelectionController::sharedController()->currentProject();
    const KXProjectInfoRef info = project ? project->projectInfo() : nullptr;
    const QVariant value = info ? kpValueForKeyPath(kpObjectValue(info), editedKeyPath()) : QVariant();
    setNextStringValue(textForValue(value, nullptr));
    // Setting a field's text from code does not emit textEdited, so the result has to be refreshed
    // by hand here.
    updateResultField();
}

// Drop-down list

KXDropDownListEditPanelController::KXDropDownListEditPanelController(const QString& windowNibName)
    : KXEditPanelController(windowNibName)
{
}

// An item list set by the owner wins over the one in the user defaults. With neither of them the
// error is logged first and the exception follows below, because the stored value stays invalid.
void KXDropDownListEditPanelController::resetController()
{
    if (mUserDefaultsKey.isEmpty() && !mHasItemList)
        KULogger::logMessage(QStringLiteral("KXDropDownListEditPanelController requires a userDefaultsKey or a item list"),
                             0, QStringLiteral("error"), KXAppLogModule);
    if (!mHasItemList) {
        const QVariant stored =
            mUserDefaultsKey.isEmpty() ? QVariant() : KPUserDefaults::standardUserDefaults().objectForKey(mUserDefaultsKey);
        // Both list types are accepted, since toStringList() below converts either of them. Any
        // other type raises before the menu is touched.
        if (stored.metaType() != QMetaType::fromType<QVariantList>() && stored.metaType() != QMetaType::fromType<QStringList>())
            KPException::raise(KPGenericException,
                               QStringLiteral("KXDropDownListEditPanelController requieres a valid item list or a valid "
                                              "nsuserdefaults key"));
        // This also sets mHasItemList, so a later reset uses the same list without reading the
        // defaults, until setItemList() is called with no list.
        setItemList(stored.toStringList());
    }
    updateMenuList();
    if (primaryEditedObject().isValid()) {
        if (editedKeyPath().isEmpty())
            KPException::raise(KPGenericException, QStringLiteral("KXDropDownListEditPanelController has no key path"));
        const QVariant value = kpValueForKeyPath(primaryEditedObject(), editedKeyPath());
        // A null string stands for no value, which is different from an empty text: editedValue()
        // answers none for the first and treats the second as a title.
        selectTitle(value.isValid() && !value.isNull() ? textForValue(value, formatter().get()) : QString());
    }
    KXEditPanelController::resetController();
}

void KXDropDownListEditPanelController::selectTitle(const QString& title)
{
    mSelectedTitle = title;
    // With a null title the button reads "No Value" if none is allowed and stays blank otherwise.
    if (mPopupButton)
        mPopupButton->setText(title.isNull() ? (allowsNilValue() ? QStringLiteral("No Value") : QString()) : title);
}

// Builds a new menu from the item list, swaps it in for the old one and ends with revert(). A
// choice that has not been applied is therefore lost when the list is updated.
void KXDropDownListEditPanelController::updateMenuList()
{
    QMenu* menu = new QMenu(QStringLiteral("DropDownMenu"), mPopupButton);
    menu->setObjectName(QStringLiteral("DropDownMenu"));
    if (allowsNilValue()) {
        // The menu is the context object of the connection, so the connection ends when the menu
        // is deleted.
        QObject::connect(menu->addAction(QStringLiteral("No Value")), &QAction::triggered, menu, [this] { setNilValue(); });
        menu->addSeparator();
    }
    if (mItemList.isEmpty()) {
        // The entry is disabled, so an empty list shows a hint that cannot be chosen as a value.
        menu->addAction(QCoreApplication::translate("KXDropDownListEditPanelController", "No Values Set"))->setEnabled(false);
    } else {
        // The lambda keeps its own copy of the item, because the item list may be replaced while
        // the menu is still in use.
        for (const QString& item : std::as_const(mItemList))
            QObject::connect(menu->addAction(item), &QAction::triggered, menu, [this, item] { changeItem(item); });
    }
    if (mPopupButton) {
        // The old menu is deleted later, from the event loop, so an action of it that is still
        // running can finish first.
        if (QMenu* previous = mPopupButton->menu())
            previous->deleteLater();
        mPopupButton->setMenu(menu);
    }
    // Without a button the menu has no parent to delete it, so the menu built before is deleted
    // here.
    if (mMenu && mMenu != menu && !mPopupButton)
        delete mMenu;
    mMenu = menu;
    revert();
}

void KXDropDownListEditPanelController::changeItem(const QString& title)
{
    selectTitle(title);
}

void KXDropDownListEditPanelController::setNilValue()
{
    selectTitle(QString());
}

// Unlike the reset, a missing key path does not raise here; it counts as no value.
void KXDropDownListEditPanelController::revert()
{
    const QVariant value = primaryEditedObject().isValid() && !editedKeyPath().isEmpty()
                               ? kpValueForKeyPath(primaryEditedObject(), editedKeyPath())
                               : QVariant();
    if (value.isValid() && !value.isNull()) {
        selectTitle(textForValue(value, formatter().get()));
    } else {
        // The first item: "No Value" where none is allowed.
        selectTitle(QString());
    }
    KXEditPanelController::revert();
}

QVariant KXDropDownListEditPanelController::editedValue() const
{
    if (mSelectedTitle.isNull())
        return QVariant();
    // The title goes back through the formatter that made the text, so the result has the type of
    // the edited value. A title the formatter cannot read gives no value.
    if (const std::shared_ptr<KPFormatter> f = formatter()) {
        QVariant value;
        return f->getObjectValue(&value, mSelectedTitle) ? value : QVariant();
    }
    return mSelectedTitle;
}

// Combo box

KXComboBoxEditPanelController::KXComboBoxEditPanelController(const QString& windowNibName)
    : KXEditPanelController(windowNibName)
{
}

// The texts are built on first use and kept in the same order as the values. setListValues()
// clears them, so a new list never shows the old texts.
QStringList KXComboBoxEditPanelController::stringRepresentationOfListValues() const
{
    if (mStrings.isEmpty())
        for (const QVariant& value : mListValues)
            mStrings.append(stringForObjectValue(value));
    return mStrings;
}

// Sorts a copy by the descriptor, else by the comparator, else by the built-in order. The sort is
// stable, so values that compare equal keep their order.
QVariantList KXComboBoxEditPanelController::sortedArray(const QVariantList& values) const
{
    QVariantList sorted = values;
    if (mSortDescriptor) {
        const KPSortDescriptor& descriptor = *mSortDescriptor;
        // compareObjects() answers a three-way result; the test for less than zero turns it into
        // the strict "comes before" the sort needs.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&descriptor](const QVariant& a, const QVariant& b) { return descriptor.compareObjects(a, b) < 0; });
    } else if (mSortComparator) {
        std::stable_sort(sorted.begin(), sorted.end(), mSortComparator);
    } else if (!sorted.isEmpty()) {
        // Numbers by their value, texts in code order; numbers before texts.
        std::stable_sort(sorted.begin(), sorted.end(), [](const QVariant& a, const QVariant& b) {
            // The values "b", 10, "a", 2 come out as 2, 10, "a", "b". Compared as texts, 10 would
            // come before 2.
            const bool na = kpIsNumber(a);
            const bool nb = kpIsNumber(b);
            if (na && nb)
                return a.toDouble() < b.toDouble();
            if (na != nb)
                return na;
            return a.toString() < b.toString();
        });
    }
    return sorted;
}

// Needs a user-defaults key: without one nothing below runs, the base reset included.
void KXComboBoxEditPanelController::resetController()
{
    if (mUserDefaultsKey.isEmpty())
        return;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    QVariant stored = defaults.objectForKey(mUserDefaultsKey);
    // Anything other than a QVariantList is replaced by an empty list, which is also written back
    // under the key.
    if (stored.metaType() != QMetaType::fromType<QVariantList>()) {
        stored = QVariantList();
        defaults.setObject(stored, mUserDefaultsKey);
    }
    // Has to come before the box is filled, since it clears the cached texts. The rows then match
    // mListValues index by index, as comboBoxObjectValueForItemAtIndex() expects.
    setListValues(sortedArray(stored.toList()));
    if (mComboBox) {
        mComboBox->clear();
        mComboBox->addItems(stringRepresentationOfListValues());
        mComboBox->setEditable(true);
    }
    // Has to follow the refill: adding items to an empty combo box makes the first one current,
    // and its text would stand in the edit line instead of the object's value.
    revert();
    KXEditPanelController::resetController();
}

void KXComboBoxEditPanelController::showValue(const QVariant& value)
{
    if (mComboBox)
        mComboBox->setEditText(value.isValid() && !value.isNull() ? stringForObjectValue(value) : QString());
}

// Answers the first match in list order, with case respected. With "Alpha" and "Alpine" in the
// list, "Al" gives "Alpha", "Alpi" gives "Alpine" and "al" comes back unchanged. An empty text
// matches the first entry.
QString KXComboBoxEditPanelController::completedString(const QString& typed) const
{
    for (const QString& text : stringRepresentationOfListValues())
        if (text.startsWith(typed, Qt::CaseSensitive))
            return text;
    return typed;
}

bool KXComboBoxEditPanelController::isValidObject(const QVariant& value) const
{
    return !objectValidator() || objectValidator()(value);
}

// Text the formatter cannot read, an empty text without a formatter and a value the validator
// rejects all give the same answer: no value.
QVariant KXComboBoxEditPanelController::editedValue() const
{
    if (!mComboBox)
        return QVariant();
    const QString text = mComboBox->currentText();
    QVariant value;
    if (const std::shared_ptr<KPFormatter> f = formatter()) {
        if (!f->getObjectValue(&value, text))
            return QVariant();
    } else if (!text.isEmpty()) {
        value = text;
    }
    if (!value.isValid() || value.isNull())
        return QVariant();
    return isValidObject(value) ? value : QVariant();
}

void KXComboBoxEditPanelController::revert()
{
    showValue(primaryEditedObject().isValid() && !editedKeyPath().isEmpty()
                  ? kpValueForKeyPath(primaryEditedObject(), editedKeyPath())
                  : QVariant());
}

void KXComboBoxEditPanelController::apply()
{
    const QVariant value = editedValue();
    // Where none is not allowed, a missing value stops the apply: the user hears a beep, the box
    // shows the object's value again and the base apply does not run.
    if ((!value.isValid() || value.isNull()) && !allowsNilValue()) {
        beep();
        revert();
        return;
    }
    if (mSavesNewValuesInDefaults)
        addValueToUserDefinedListIfNew(value);
    KXEditPanelController::apply();
}

void KXComboBoxEditPanelController::addValueToUserDefinedListIfNew(const QVariant& value)
{
    if (!value.isValid() || value.isNull() || !mSavesNewValuesInDefaults || mUserDefaultsKey.isEmpty())
        return;
    // New means that no listed value has the same text, so two values the formatter writes alike
    // count as one.
    if (stringRepresentationOfListValues().contains(stringForObjectValue(value)) || !isValidObject(value))
        return;
    QVariantList list = mListValues;
    list.append(value);
    mStrings.clear();
    KPUserDefaults::standardUserDefaults().setObject(sortedArray(list), mUserDefaultsKey);
}

// Date and time

namespace {
// One function is shared by all date panels. It is created on first use, and the reference lets
// setCurrentDateFunction() replace it in place.
std::function<QDateTime()>& currentDateFunction()
{
    static std::function<QDateTime()> function = [] { return QDateTime::currentDateTime(); };
    return function;
}
} // namespace

// An empty function brings back the system clock. Passing the answered function in again restores
// the earlier state.
std::function<QDateTime()> KXDateTimeEditPanelController::setCurrentDateFunction(std::function<QDateTime()> function)
{
    std::function<QDateTime()> previous = currentDateFunction();
    currentDateFunction() = function ? std::move(function) : [] { return QDateTime::currentDateTime(); };
    return previous;
}

KXDateTimeEditPanelController::KXDateTimeEditPanelController(const QString& windowNibName)
    : KXEditPanelController(windowNibName)
{
}

void KXDateTimeEditPanelController::revert()
{
    if (!mDatePicker || !primaryEditedObject().isValid() || editedKeyPath().isEmpty())
        return;
    const QVariant value = kpValueForKeyPath(primaryEditedObject(), editedKeyPath());
    const QDateTime date = value.toDateTime();
    // The picker cannot be empty, so an object without a date shows the present moment, and
    // editedValue() then answers that moment.
    mDatePicker->setDateTime(date.isValid() ? date : currentDateFunction()());
}

void KXDateTimeEditPanelController::resetController()
{
    revert();
    KXEditPanelController::resetController();
}

QVariant KXDateTimeEditPanelController::editedValue() const
{
    return mDatePicker ? QVariant(mDatePicker->dateTime()) : QVariant();
}

// Outlets

QLineEdit* KXSimpleEditPanelController::nextValueTextField() const
{
    return mNextValueTextField;
}

// The outlets are QPointers: the controller does not own the widgets, and a pointer turns null
// when its widget is deleted.
void KXSimpleEditPanelController::setNextValueTextField(QLineEdit* field)
{
    mNextValueTextField = field;
}

QPushButton* KXDropDownListEditPanelController::popupButton() const
{
    return mPopupButton;
}

// Gives the button neither menu nor title; updateMenuList() does both on the next reset.
void KXDropDownListEditPanelController::setPopupButton(QPushButton* button)
{
    mPopupButton = button;
}

// Null until updateMenuList() has run for the first time.
QMenu* KXDropDownListEditPanelController::menu() const
{
    return mMenu;
}

QComboBox* KXComboBoxEditPanelController::comboBox() const
{
    return mComboBox;
}

void KXComboBoxEditPanelController::setComboBox(QComboBox* box)
{
    mComboBox = box;
}

QDateTimeEdit* KXDateTimeEditPanelController::datePicker() const
{
    return mDatePicker;
}

void KXDateTimeEditPanelController::setDatePicker(QDateTimeEdit* picker)
{
    mDatePicker = picker;
}
