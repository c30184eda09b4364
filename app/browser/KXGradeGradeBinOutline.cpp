/*
 * Registers, during static initialisation, a key on KXGrade that answers true without looking at
 * the object.
 */
#include "app/browser/KXGradeGradeBinOutline.h"

#include "platform/core/KPKeyExtensions.h"

namespace {
[[maybe_unused]] const bool gKXGradeBinOutlineKeys = [] {
    KPKeyExtensions::registerKey(QStringLiteral("KXGrade"), QStringLiteral("isLeafInGradeBinOutline"),
                                 [](const KPObject&) { return QVariant(true); });
    return true;
}();
} // namespace
