#pragma once

#include "platform/ui/KPBinding.h"

#include <QString>

class KPViewController;
class KXInfoPanelTextField;
class QGridLayout;
class QWidget;

// The label and value rows of the activity detail's panes: a theme-coloured label beside a
// self-sizing value field bound to a key path of the pane's represented object.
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

    // Dates in the short date and time style, progress fractions as percentages.
    static KPValueTransformerRef dateTransformer();
    static KPValueTransformerRef percentTransformer();
    // The placeholder "-" for a missing value.
    static KPBindingOptions dashOptions(KPValueTransformerRef transformer = nullptr);

private:
    KPViewController& mOwner;
    QWidget* mWidget;
    QGridLayout* mGrid;
};
