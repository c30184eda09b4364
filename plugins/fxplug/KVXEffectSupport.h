#pragma once

#include <QString>
#include <memory>

class KPFilter;

// The named filter of the Filters folder with its defaults. Without it: with reportPath, "ERROR:
// filter not available at path: %@." when the unit is not in the folder; always "ERROR: loading
// _CIFilter %@ failed.".
std::shared_ptr<KPFilter> kvxLoadFilter(const QString& name, bool reportPath);
