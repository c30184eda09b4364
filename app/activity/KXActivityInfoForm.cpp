/*
 * Builds a two-column grid of titles and value fields and keeps the bound fields in step with the
 * owner's represented object. addRow records each bound field with its key path and options and
 * binds it at once; the observation made in the constructor binds the recorded rows again whenever
 * the represented object changes. Both reach the rows through one shared list, so the refresh goes
 * on working after the form object is gone, for as long as its widget lives. The owner must
 * outlive the form, which reads the represented object from it for each new row.
 */
#include "app/activity/KXActivityInfoForm.h"

#include "app/activity/KXActivityInfoSeparatorView.h"
#include "app/activity/KXActivityInfoViewLabelTextField.h"
#include "app/activity/KXActivityInfoViewValueTextFieldCell.h"
#include "app/activity/KXInfoPanelTextField.h"
#include "platform/core/KPValue.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPViewController.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <QLocale>
#include <QPointer>

namespace {

class KXActivityDateTransformer : public KPValueTransformer
{
public:
    QVariant transformedValue(const QVariant& value) const override
    {
        // A value that is no valid date becomes a null result, leaving the binding's placeholder
        // to stand in for it. The C locale and fixed pattern give the same text under any user
        // locale; only the time zone is the user's.
        const QDateTime date = value.toDateTime();
        return date.isValid() ? QVariant(QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                              : QVariant();
    }
};

class KXActivityPercentTransformer : public KPValueTransformer
{
public:
    QVariant transformedValue(const QVariant& value) const override
    {
        if (kpIsNullOrMissing(value))
            return {};
        return QStringLiteral("%1 %").arg(qRound(value.toDouble() * 100));
    }
};

// Keeps the observation of the owner's represented object as long as the form's widget.
class KXActivityInfoFormObservation : public QObject
{
public:
    KXActivityInfoFormObservation(QObject* parent, KPKeyValueObservation observation)
        : QObject(parent), mObservation(std::move(observation))
    {
    }

private:
    KPKeyValueObservation mObservation;
};

} // namespace

struct KXActivityInfoForm::BoundRow
{
    // Turns null when the field is deleted, so a row left in the shared list is skipped by
    // kxBindRow.
    QPointer<KXInfoPanelTextField> field;
    QString keyPath;
    KPBindingOptions options;
};

namespace {
void kxBindRow(const KXActivityInfoForm::BoundRow& row, const QVariant& representedObject)
{
    if (!row.field)
        return;
    const KPObjectRef object = kpObjectFromValue(representedObject);
    if (object) {
        row.field->bind(QStringLiteral("value"), object.get(), row.keyPath, row.options);
    } else {
        // With no object to bind to, the old binding is released and the text emptied, so that
        // nothing of the previously shown object remains.
        row.field->unbind(QStringLiteral("value"));
        row.field->setText(QString());
    }
}
} // namespace

KXActivityInfoForm::KXActivityInfoForm(QWidget* parent, KPViewController& owner)
    : mOwner(owner), mWidget(new QWidget(parent)), mGrid(new QGridLayout(mWidget)),
      mBoundRows(std::make_shared<QList<BoundRow>>())
{
    KPViewController* controller = &owner;
    // The callback holds the list itself instead of the form, since the form may be a short-lived
    // local of the code that builds the pane. The controller is held as a plain pointer and must
    // be alive whenever the callback runs.
    const std::shared_ptr<QList<BoundRow>> rows = mBoundRows;
    new KXActivityInfoFormObservation(mWidget,
                                      kpObserve(controller, QStringLiteral("representedObject"), 0,
                                                [controller, rows](const QString&, KPObject*, const KPKeyValueChange&) {
                                                    for (const BoundRow& row : *rows)
                                                        kxBindRow(row, controller->representedObject());
                                                }));
    mGrid->setContentsMargins(10, 4, 10, 4);
    mGrid->setHorizontalSpacing(8);
    mGrid->setVerticalSpacing(2);
    mGrid->setColumnStretch(1, 1);
}

KXInfoPanelTextField* KXActivityInfoForm::addUnboundRow(const QString& label, Kind kind)
{
    auto* field = new KXInfoPanelTextField(mWidget);
    if (kind == Kind::Error)
        field->setCell(std::make_unique<KXActivityInfoViewErrorTextFieldCell>());
    else
        field->setCell(std::make_unique<KXActivityInfoViewValueTextFieldCell>());
    field->setFont(KPFonts::systemFont(11));
    // The starting height is that of a single line.
    field->setFixedHeight(int(KXInfoPanelTextField::heightForLines(1)));
    addWidgetRow(label, field);
    field->awakeFromNib();
    return field;
}

KXInfoPanelTextField* KXActivityInfoForm::addRow(const QString& label, const QString& keyPath, Kind kind,
                                                 KPBindingOptions options)
{
    KXInfoPanelTextField* field = addUnboundRow(label, kind);
    // The row is recorded for later changes and also bound right away, because the observer runs
    // only on a change: a represented object set before this call would otherwise leave the field
    // empty until the next one.
    mBoundRows->append({field, keyPath, options});
    kxBindRow(mBoundRows->last(), mOwner.representedObject());
    return field;
}

void KXActivityInfoForm::addWidgetRow(const QString& label, QWidget* widget)
{
    // QGridLayout counts one row even when empty, so the first entry lands in row 1 and each later
    // one below it, in the order of the calls.
    const int row = mGrid->rowCount();
    auto* title = new KXActivityInfoViewLabelTextField(label, mWidget);
    title->setFont(KPFonts::systemFont(11));
    title->setAlignment(Qt::AlignRight | Qt::AlignTop);
    mGrid->addWidget(title, row, 0, Qt::AlignTop);
    widget->setParent(mWidget);
    mGrid->addWidget(widget, row, 1);
}

KPValueTransformerRef KXActivityInfoForm::dateTransformer()
{
    // The transformer has no state, so one instance, created on first use, serves every binding.
    static const auto transformer = std::make_shared<KXActivityDateTransformer>();
    return transformer;
}

KPValueTransformerRef KXActivityInfoForm::percentTransformer()
{
    static const auto transformer = std::make_shared<KXActivityPercentTransformer>();
    return transformer;
}

KPBindingOptions KXActivityInfoForm::dashOptions(KPValueTransformerRef transformer)
{
    KPBindingOptions options;
    options.valueTransformer = std::move(transformer);
    options.nullPlaceholder = QStringLiteral("-");
    return options;
}

KXInfoPanelTextField* KXActivityInfoForm::addDashRow(const QString& label, const QString& keyPath, Kind kind,
                                                     KPValueTransformerRef transformer)
{
    return addRow(label, keyPath, kind, dashOptions(std::move(transformer)));
}

void KXActivityInfoForm::addButtons(const QList<QPair<QString, std::function<void()>>>& buttons)
{
    auto* row = new QWidget(mWidget);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto& [title, action] : buttons)
        layout->addWidget(linkButton(title, row, action));
    layout->addStretch(1);
    // The empty title keeps the buttons in the value column, aligned with the fields above.
    addWidgetRow(QString(), row);
}

QPushButton* KXActivityInfoForm::linkButton(const QString& title, QWidget* parent, std::function<void()> action)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    // The button is also the connection's context and the action lives in the connection, so both
    // end with the button. Whatever the action captures must stay valid until then, and it must
    // not be empty, as calling an empty std::function throws.
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

// The returned view has no parent, so the caller has to place or own it; the layout and separator
// belong to it. Both output pointers are written unconditionally and must not be null.
QWidget* KXActivityInfoForm::kindViewColumn(QVBoxLayout** column, KXActivityInfoSeparatorView** separator)
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The kind view takes the height of the area it is shown in: content that grows past it (a
    // box fitted to hundreds of destinations) runs on below its bottom edge and is cut off there,
    // neither forcing the area and the window to its height nor painted where nobody sees it.
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    auto* bar = new KXActivityInfoSeparatorView(view);
    layout->addWidget(bar);
    *column = layout;
    *separator = bar;
    return view;
}
