#pragma once

#include "logging/KUAbstractLogAppender.h"

// Standard error (the original stream while it is captured): the item's text form and a newline.
class KUStdErrAppender : public KUAbstractLogAppender
{
    KP_OBJECT(KUStdErrAppender)

public:
    using KUAbstractLogAppender::KUAbstractLogAppender;
    void addLogItem(const KULogItemRef& item) override;
};
