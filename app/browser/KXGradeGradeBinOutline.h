#pragma once

class KXGrade;

// KXGrade(GradeBinOutline): a grade shown directly in a grade bin outline is a leaf with its own
// name, thumbnail and creation date. The key "isLeafInGradeBinOutline" of every grade answers
// YES once this library is loaded.
namespace KXGradeGradeBinOutline {
inline bool isLeafInGradeBinOutline(const KXGrade&)
{
    return true;
}
} // namespace KXGradeGradeBinOutline
