#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

// A grade as a node of the grade bin browser.
class KXGradeOutlinePlaceholder : public KPObject
{
    KP_OBJECT(KXGradeOutlinePlaceholder)

public:
    explicit KXGradeOutlinePlaceholder(KXGradeRef grade = nullptr) : mGrade(std::move(grade)) {}
    KXGradeRef grade() const { return mGrade; }

private:
    KXGradeRef mGrade;
};
