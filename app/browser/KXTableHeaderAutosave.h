#pragma once

#include <QString>

class KPObject;
class QObject;

// The default autosave name of a table's header menu: "%@-TableColumns" with the class name of
// the object that owns the table (the dynamic class of a widget; the registered class name of a
// controller).
QString tableHeaderMenuAutosaveName(const QObject& owner);
QString tableHeaderMenuAutosaveName(const KPObject& owner);
