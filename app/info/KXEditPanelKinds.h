#pragma once

#include "app/info/KXEditPanelController.h"

#include <QDateTime>
#include <QStringList>

class KPSortDescriptor;
class QComboBox;
class QDateTimeEdit;
class QMenu;
class QPushButton;

// A text field for the new value (a string, never none), with sequential suffixes.
class KXSimpleEditPanelController : public KXEditPanelController
{
    KP_OBJECT(KXSimpleEditPanelController)
public:
    explicit KXSimpleEditPanelController(const QString& windowNibName = QStringLiteral("KXSimpleEditPanel"));
    QLineEdit* nextValueTextField() const;
    void setNextValueTextField(QLineEdit* field);
    QString nextStringValue() const;
    void setNextStringValue(const QString& value);
    QString previousStringValue() const;
    void setPreviousStringValue(const QString& value);
    QVariant editedValue() const override { return nextStringValue(); }
    void resetController() override;
    void revert() override;

private:
    QPointer<QLineEdit> mNextValueTextField;
};

// The simple panel with a button that takes the current project's value of the same key.
class KXProductionInfoEditPanelController : public KXSimpleEditPanelController
{
    KP_OBJECT(KXProductionInfoEditPanelController)
public:
    KXProductionInfoEditPanelController();
    void takeValueFromProjectOverview();
};

// A pop-up list over an item list or the list stored under a user-defaults key.
class KXDropDownListEditPanelController : public KXEditPanelController
{
    KP_OBJECT(KXDropDownListEditPanelController)
public:
    explicit KXDropDownListEditPanelController(const QString& windowNibName = QStringLiteral("KXDropDownListEditPanel"));
    QString userDefaultsKey() const { return mUserDefaultsKey; }
    void setUserDefaultsKey(const QString& key) { mUserDefaultsKey = key; }
    QStringList itemList() const { return mItemList; }
    void setItemList(const std::optional<QStringList>& list)
    {
        mItemList = list.value_or(QStringList());
        mHasItemList = list.has_value();
    }
    // Null: no value.
    QString selectedTitle() const { return mSelectedTitle; }
    void setSelectedTitle(const QString& title) { mSelectedTitle = title; }
    QPushButton* popupButton() const;
    void setPopupButton(QPushButton* button);
    QMenu* menu() const;

    // Logs and raises without item list and usable defaults key, and with a primary object but
    // no key path (programming errors).
    void resetController() override;
    void updateMenuList();
    void changeItem(const QString& title);
    void setNilValue();
    void revert() override;
    QVariant editedValue() const override;

private:
    void selectTitle(const QString& title);
    QString mUserDefaultsKey;
    QStringList mItemList;
    bool mHasItemList = false;
    QString mSelectedTitle;
    QPointer<QPushButton> mPopupButton;
    QPointer<QMenu> mMenu;
};

// A combo box over a value list kept in the user defaults, which applied new values extend.
class KXComboBoxEditPanelController : public KXEditPanelController
{
    KP_OBJECT(KXComboBoxEditPanelController)
public:
    explicit KXComboBoxEditPanelController(const QString& windowNibName = QStringLiteral("KXComboBoxEditPanel"));
    QString userDefaultsKey() const { return mUserDefaultsKey; }
    void setUserDefaultsKey(const QString& key) { mUserDefaultsKey = key; }
    QVariantList listValues() const { return mListValues; }
    void setListValues(const QVariantList& values)
    {
        mListValues = values;
        mStrings.clear();
    }
    using Comparator = std::function<bool(const QVariant&, const QVariant&)>;
    void setSortComparator(Comparator comparator) { mSortComparator = std::move(comparator); }
    // Sorts before the comparator when set.
    void setSortDescriptor(std::shared_ptr<KPSortDescriptor> descriptor) { mSortDescriptor = std::move(descriptor); }
    bool savesNewValuesInDefaults() const { return mSavesNewValuesInDefaults; }
    void setSavesNewValuesInDefaults(bool flag) { mSavesNewValuesInDefaults = flag; }
    QComboBox* comboBox() const;
    void setComboBox(QComboBox* box);

    QString stringForObjectValue(const QVariant& value) const { return textForValue(value, formatter().get()); }
    QStringList stringRepresentationOfListValues() const;
    QVariantList sortedArray(const QVariantList& values) const;
    void resetController() override;
    QVariant comboBoxObjectValueForItemAtIndex(int index) const { return mListValues.value(index); }
    int numberOfItemsInComboBox() const { return int(mListValues.size()); }
    QString completedString(const QString& typed) const;
    void addValueToUserDefinedListIfNew(const QVariant& value);
    bool isValidObject(const QVariant& value) const;
    QVariant editedValue() const override;
    void revert() override;
    void apply() override;

private:
    void showValue(const QVariant& value);
    QString mUserDefaultsKey;
    QVariantList mListValues;
    mutable QStringList mStrings;
    Comparator mSortComparator;
    std::shared_ptr<KPSortDescriptor> mSortDescriptor;
    bool mSavesNewValuesInDefaults = false;
    QPointer<QComboBox> mComboBox;
};

// A date and time picker with a calendar pop-up.
class KXDateTimeEditPanelController : public KXEditPanelController
{
    KP_OBJECT(KXDateTimeEditPanelController)
public:
    explicit KXDateTimeEditPanelController(const QString& windowNibName = QStringLiteral("KXDateTimeEditPanel"));
    QDateTimeEdit* datePicker() const;
    void setDatePicker(QDateTimeEdit* picker);
    void resetController() override;
    void revert() override;
    QVariant editedValue() const override;
    // The present moment (replaceable: tests fix it); answers the previous function.
    static std::function<QDateTime()> setCurrentDateFunction(std::function<QDateTime()> function);

private:
    QPointer<QDateTimeEdit> mDatePicker;
};
