#pragma once

#include "logging/KUAbstractLogAppender.h"

#include <QList>

// Adopted by the one class of a host program registered under the name "KUDefaultLogAppenders"
// (KP_REGISTER_CLASS(KUDefaultLogAppenders, KPObject)): the logger creates it once, when it is
// created itself, and subscribes the appenders it returns, in order.
class KUDefaultLogAppenderProviding
{
public:
    virtual ~KUDefaultLogAppenderProviding() = default;
    virtual QList<KUAbstractLogAppenderRef> defaultLogAppenders() const = 0;
};
