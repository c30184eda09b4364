#pragma once

#include "inputdevice/KIDOptionsViewControllers.h"

#include <functional>

class QWidget;

// The options views of the devices' option controllers: a builder per options class (by class
// name), by default a form with a check box or a pop-up per field, each bound to its option.
namespace KIDOptionsViews {
using Builder = std::function<QWidget*(const QList<KIDOptionField>& fields, KIDOptions& options)>;

// A second builder under a class name replaces the first.
void registerViewBuilder(const QString& className, Builder builder);
// The form of check boxes and pop-ups.
QWidget* defaultView(const QList<KIDOptionField>& fields, KIDOptions& options);

// A new view, owned by the caller. Throws a KPException (invalid argument, "No options view")
// for a class without builder or without fields.
QWidget* viewForImportOptions(const KIDImportOptionsViewController& controller);
QWidget* viewForCopyOptions(const KIDCopyOptionsViewController& controller);
} // namespace KIDOptionsViews
