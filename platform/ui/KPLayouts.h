#pragma once

#include <QString>
#include <functional>

class KPResponder;
class QWidget;

// Window and view layouts by name, in place of layout resources. A builder makes the layout's
// top widget for its owner (a view or window controller), connects the owner's outlets and
// returns the widget, or null when it cannot; code or a uic form alike.
namespace KPLayouts {
using Builder = std::function<QWidget*(KPResponder& owner)>;

// A second builder under a name replaces the first.
void registerLayout(const QString& name, Builder builder);
bool hasLayout(const QString& name);
// The builder registered under the name (empty when none), to put it back after a replacement.
Builder builder(const QString& name);
// The layout built for the owner; null when no builder has the name or the builder failed.
QWidget* load(const QString& name, KPResponder& owner);
} // namespace KPLayouts

// Registers a layout builder at load time.
struct KPLayoutRegistration
{
    KPLayoutRegistration(const char* name, KPLayouts::Builder builder)
    {
        KPLayouts::registerLayout(QString::fromLatin1(name), std::move(builder));
    }
};
