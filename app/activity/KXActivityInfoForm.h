#pragma once

#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPResponder.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

class KPViewController;
class KXActivityInfoSeparatorView;
class KXInfoPanelTextField;
class QGridLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The label and value rows of the activity detail's panes: a theme-coloured label beside a
// self-sizing value field bound to a key path of the pane's represented object. The fields are
// bound to the represented object itself, bound anew whenever it changes: a binding to the
// controller would hold the controller, which holds the fields.
class KXActivityInfoForm
{
public:
    enum class Kind { Value, Error };

    KXActivityInfoForm(QWidget* parent, KPViewController& owner);
    QGridLayout* grid() const { return mGrid; }
    QWidget* widget() const { return mWidget; }
    KXInfoPanelTextField* addRow(const QString& label, const QString& keyPath, Kind kind = Kind::Value,
                                 KPBindingOptions options = {});
    // A value field without a binding (the code sets or binds it).
    KXInfoPanelTextField* addUnboundRow(const QString& label, Kind kind = Kind::Value);
    void addWidgetRow(const QString& label, QWidget* widget);
    // A row bound with the placeholder "-" and the transformer, if any.
    KXInfoPanelTextField* addDashRow(const QString& label, const QString& keyPath, Kind kind = Kind::Value,
                                     KPValueTransformerRef transformer = nullptr);
    // A row of flat link buttons, each with its action.
    void addButtons(const QList<QPair<QString, std::function<void()>>>& buttons);

    // A flat link button that runs the action when clicked.
    static QPushButton* linkButton(const QString& title, QWidget* parent, std::function<void()> action);
    // A kind view's top widget: a column without margins headed by its separator.
    static QWidget* kindViewColumn(QVBoxLayout** column, KXActivityInfoSeparatorView** separator);

    // Dates in the short date and time style, progress fractions as percentages.
    static KPValueTransformerRef dateTransformer();
    static KPValueTransformerRef percentTransformer();
    // The placeholder "-" for a missing value.
    static KPBindingOptions dashOptions(KPValueTransformerRef transformer = nullptr);

    template <typename List> static QVariantList objectValues(const List& objects)
    {
        QVariantList values;
        for (const auto& object : objects)
            values.append(kpObjectValue(object));
        return values;
    }

    struct BoundRow;

private:
    KPViewController& mOwner;
    QWidget* mWidget;
    QGridLayout* mGrid;
    std::shared_ptr<QList<BoundRow>> mBoundRows;
};

// The layout builder of a controller that builds its own view.
template <typename Controller> KPLayouts::Builder kxActivityLayoutBuilder()
{
    return [](KPResponder& owner) -> QWidget* {
        auto* controller = dynamic_cast<Controller*>(&owner);
        return controller ? controller->buildLayout() : nullptr;
    };
}
