// The window layouts of the edit panels: an EditPanel with its bubble, the title, the current
// value, the kind's control for the new value, the apply-to-selection check box and its labels,
// the sequential controls and the Revert, Cancel and Apply buttons.
#include "app/info/KXEditPanelController.h"
#include "app/info/KXEditPanelKinds.h"
#include "app/info/KXEditPanelWindow.h"
#include "app/info/KXTimecodeEditPanelController.h"
#include "platform/ui/KPLayouts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Used for the first size and for the fixed size at the end of buildPanel(), so the two agree.
constexpr int kPanelWidth = 300;

// Scales the label's own font instead of setting a fixed size, so it follows the application font:
// 10 points become 8.5.
QLabel* smallLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

// The value control of a kind, in its row; connects the kind's outlets.
using ValueControl = std::function<QWidget*(KXEditPanelController& controller, QWidget* parent)>;

// Builds the rows from top to bottom and hands each widget the controller works with to its setter
// as soon as it exists. The panel is created without a parent, so whoever calls the layout takes
// it over. The button and check box handlers capture the plain controller pointer, so the
// controller has to outlive the content view.
QWidget* buildPanel(KPResponder& owner, const ValueControl& makeControl, bool timecodeSequential = false)
{
    auto* controller = dynamic_cast<KXEditPanelController*>(&owner);
    // Tested before anything is created, so an owner of another class leaves no widgets behind.
    if (!controller)
        return nullptr;
    auto* panel = new EditPanel;
    panel->resize(kPanelWidth, KXEditPanelController::kCompactHeight);
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new EditPanelContentView(panel);
    outer->addWidget(content);
    QPalette palette = content->palette();
    // Set on the content view, so that the labels created in it below inherit the light text
    // colour.
    palette.setColor(QPalette::WindowText, QColor(232, 232, 232));
    content->setPalette(palette);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(30, 8, 30, 8);
    rows->setSpacing(4);

    auto* title = new QLabel(content);
    title->setObjectName(QStringLiteral("titleTextField"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    rows->addWidget(title);
    controller->setTitleTextField(title);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->addWidget(smallLabel(QStringLiteral("Current:"), content), 0, 0);
    auto* original = new QLineEdit(content);
    original->setObjectName(QStringLiteral("originalValueTextField"));
    // Read-only and without a frame, the field looks like a label, but its text can still be
    // selected and copied.
    original->setReadOnly(true);
    original->setFrame(false);
    grid->addWidget(original, 0, 1);
    controller->setOriginalValueTextField(original);
    grid->addWidget(smallLabel(QStringLiteral("New:"), content), 1, 0);
    // The call also sets the kind's outlet on the controller, so the control is known there before
    // the window is handed out.
    grid->addWidget(makeControl(*controller, content), 1, 1);
    rows->addLayout(grid);

    auto* selectionRow = new QHBoxLayout;
    auto* check = new QCheckBox(content);
    check->setObjectName(QStringLiteral("applyToSelectionCheckboxButton"));
    auto* checkLabel = smallLabel(QStringLiteral("Apply to selection"), content);
    auto* info = smallLabel(QString(), content);
    info->setObjectName(QStringLiteral("applyToSelectionInfoLabel"));
    selectionRow->addWidget(check);
    selectionRow->addWidget(checkLabel);
    selectionRow->addStretch(1);
    selectionRow->addWidget(info);
    rows->addLayout(selectionRow);
    controller->setApplyToSelectionCheckboxButton(check);
    controller->setApplyToSelectionLabel(checkLabel);
    controller->setApplyToSelectionInfoLabel(info);
    // The clicked signal comes from the user's click and not from setChecked(), so code can set
    // the box without running applyCheckbox().
    QObject::connect(check, &QCheckBox::clicked, content, [controller] { controller->applyCheckbox(); });

    if (timecodeSequential) {
        auto* sequential = new QCheckBox(QStringLiteral("Number sequentially"), content);
        sequential->setObjectName(QStringLiteral("sequentialCheckboxButton"));
        rows->addWidget(sequential);
        // The check box is built for any controller when asked for, but only a timecode controller
        // is told about it.
        if (auto* timecode = dynamic_cast<KXTimecodeEditPanelController*>(controller))
            timecode->setSequentialCheckboxButton(sequential);
    }

    auto* suffixGrid = new QGridLayout;
    suffixGrid->setHorizontalSpacing(6);
    auto* suffixLabel = smallLabel(QStringLiteral("Suffix:"), content);
    auto* suffixField = new QLineEdit(content);
    suffixField->setObjectName(QStringLiteral("sequentialSuffixTextField"));
    // A placeholder is just a hint: the field's text stays empty until the user types a suffix.
    suffixField->setPlaceholderText(QStringLiteral("_01"));
    auto* resultLabel = smallLabel(QStringLiteral("Result:"), content);
    auto* resultField = new QLineEdit(content);
    resultField->setObjectName(QStringLiteral("sequentialSuffixResultField"));
    resultField->setReadOnly(true);
    resultField->setFrame(false);
    suffixGrid->addWidget(suffixLabel, 0, 0);
    suffixGrid->addWidget(suffixField, 0, 1);
    suffixGrid->addWidget(resultLabel, 1, 0);
    suffixGrid->addWidget(resultField, 1, 1);
    rows->addLayout(suffixGrid);
    controller->setSequentialSuffixLabel(suffixLabel);
    controller->setSequentialSuffixTextField(suffixField);
    controller->setSequentialSuffixResultLabel(resultLabel);
    controller->setSequentialSuffixResultField(resultField);
    // textEdited reports the user's typing but not setText(), so a controller that fills the field
    // does not call itself again.
    QObject::connect(suffixField, &QLineEdit::textEdited, content, [controller] { controller->controlTextDidChange(); });
    // The flag is read once, while the window is built, so a kind has to set it earlier, as the
    // constructors do. Hidden widgets take no room in the grid. The casts give the list one common
    // element type.
    if (!controller->supportsSequentialSuffix())
        for (QWidget* widget : {static_cast<QWidget*>(suffixLabel), static_cast<QWidget*>(suffixField),
                                static_cast<QWidget*>(resultLabel), static_cast<QWidget*>(resultField)})
            widget->hide();

    // The stretch takes the height left over and keeps the buttons at the bottom edge.
    rows->addStretch(1);
    auto* buttons = new QHBoxLayout;
    auto* revert = new QPushButton(QStringLiteral("Revert"), content);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    auto* apply = new QPushButton(QStringLiteral("Apply"), content);
    apply->setDefault(true);
    buttons->addWidget(revert);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    rows->addLayout(buttons);
    // revert() and apply() are virtual, so these buttons reach the override of the kind; the combo
    // box, for one, checks its value before the base applies it.
    QObject::connect(revert, &QPushButton::clicked, content, [controller] { controller->revert(); });
    QObject::connect(cancel, &QPushButton::clicked, content, [controller] { controller->cancel(); });
    QObject::connect(apply, &QPushButton::clicked, content, [controller] { controller->apply(); });
    // The fixed size keeps the user from resizing the panel, which starts at 300 by 164.
    panel->setFixedSize(kPanelWidth, KXEditPanelController::kCompactHeight);
    return panel;
}

// Makes the text field shared by the simple, production and timecode layouts. The parent may be a
// row inside the panel, and it is also the context that ends the connections when it is deleted.
QWidget* textControl(KXEditPanelController& controller, QWidget* parent, bool timecode)
{
    QLineEdit* field = timecode ? new TimecodeTextField(parent) : new QLineEdit(parent);
    field->setObjectName(QStringLiteral("nextValueTextField"));
    // The cast also succeeds for subclasses of the simple kind, such as the production panel. With
    // any other controller the field works but is not set as an outlet here.
    if (auto* simple = dynamic_cast<KXSimpleEditPanelController*>(&controller))
        simple->setNextValueTextField(field);
    KXEditPanelController* target = &controller;
    QObject::connect(field, &QLineEdit::textEdited, parent, [target] { target->controlTextDidChange(); });
    // Return in the field applies the value through the same virtual apply() as the button.
    QObject::connect(field, &QLineEdit::returnPressed, parent, [target] { target->apply(); });
    return field;
}

// The name is the default windowNibName of the simple controller, and the other kinds' layouts
// follow the same rule. A renamed layout needs the same change in the constructor. These
// registrations are objects at namespace scope, so they are constructed during static
// initialisation.
const KPLayoutRegistration kSimple("KXSimpleEditPanel", [](KPResponder& owner) {
    return buildPanel(owner, [](KXEditPanelController& c, QWidget* p) { return textControl(c, p, false); });
});

const KPLayoutRegistration kProduction("KXProductionInfoEditPanelController", [](KPResponder& owner) {
    return buildPanel(owner, [](KXEditPanelController& c, QWidget* p) -> QWidget* {
        auto* row = new QWidget(p);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        // The field gets the stretch and takes the free width, while the button keeps its natural
        // size. The row has no margins, so the field lines up with the one above.
        layout->addWidget(textControl(c, row, false), 1);
        auto* take = new QPushButton(QStringLiteral("From Project"), row);
        take->setObjectName(QStringLiteral("takeValueFromProjectOverview"));
        layout->addWidget(take);
        auto* production = dynamic_cast<KXProductionInfoEditPanelController*>(&c);
        QObject::connect(take, &QPushButton::clicked, row, [production] {
            // With a controller of another kind the button is still there but does nothing.
            if (production)
                production->takeValueFromProjectOverview();
        });
        return row;
    });
});

const KPLayoutRegistration kDropDown("KXDropDownListEditPanel", [](KPResponder& owner) {
    return buildPanel(owner, [](KXEditPanelController& c, QWidget* p) -> QWidget* {
        // The button starts without menu and title; both come from the controller's reset.
        auto* button = new QPushButton(p);
        button->setObjectName(QStringLiteral("popupButton"));
        if (auto* dropDown = dynamic_cast<KXDropDownListEditPanelController*>(&c))
            dropDown->setPopupButton(button);
        return button;
    });
});

const KPLayoutRegistration kComboBox("KXComboBoxEditPanel", [](KPResponder& owner) {
    return buildPanel(owner, [](KXEditPanelController& c, QWidget* p) -> QWidget* {
        auto* box = new QComboBox(p);
        box->setObjectName(QStringLiteral("comboBox"));
        // Has to come first: a combo box that is not editable has no line edit, and both the
        // completer and the connection below need one.
        box->setEditable(true);
        // Return must not add the typed text as a row, because the rows have to match the
        // controller's value list.
        box->setInsertPolicy(QComboBox::NoInsert);
        // Qt's own completer would otherwise compete with the handler below.
        box->setCompleter(nullptr);
        auto* combo = dynamic_cast<KXComboBoxEditPanelController*>(&c);
        if (combo)
            combo->setComboBox(box);
        // Prefix completion from the list's texts; the completed part stays selected.
        QObject::connect(box->lineEdit(), &QLineEdit::textEdited, box, [combo, box](const QString& typed) {
            if (!combo)
                return;
            const QString completed = combo->completedString(typed);
            // An empty text matches the first entry of the list, so without this test the user
            // could never clear the box.
            if (completed != typed && !typed.isEmpty()) {
                box->lineEdit()->setText(completed);
                // Typing "Al" with "Alpha" in the list selects 3 characters from position 2, the
                // "pha", so the next key replaces the guessed part.
                box->lineEdit()->setSelection(int(typed.size()), int(completed.size() - typed.size()));
            }
            // Comes after the completion, so the controller finds the completed text in the box.
            combo->controlTextDidChange();
        });
        return box;
    });
});

const KPLayoutRegistration kDateTime("KXDateTimeEditPanel", [](KPResponder& owner) {
    return buildPanel(owner, [](KXEditPanelController& c, QWidget* p) -> QWidget* {
        auto* picker = new QDateTimeEdit(p);
        picker->setObjectName(QStringLiteral("datePicker"));
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The picker shows Qt's default date until the controller's revert() puts in the object's
        // value or the present moment.
        if (auto* date = dynamic_cast<KXDateTimeEditPanelController*>(&c))
            date->setDatePicker(picker);
        return picker;
    });
});

// The last argument adds the "Number sequentially" check box; the layout below has the same field
// without it.
const KPLayoutRegistration kTimecode("KXTimecodeEditPanel", [](KPResponder& owner) {
    return buildPanel(
        owner, [](KXEditPanelController& c, QWidget* p) { return textControl(c, p, true); }, true);
});

const KPLayoutRegistration kTimecodeNonSequential("KXTimecodeNonSequentialEditPanel", [](KPResponder& owner) {
    return buildPanel(owner, [](KXEditPanelController& c, QWidget* p) { return textControl(c, p, true); });
});

} // namespace
