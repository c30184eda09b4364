#pragma once

#include "platform/core/KPNumberFormatter.h"

// Shutter times in seconds: "1/50" below half a second, "0.5 s" and "2.0 s" from there, the
// empty text for none and for 0. Reads those texts back and any fraction "a/b" (C locale).
class KXShutterNumberFormatter : public KPNumberFormatter
{
public:
    KXShutterNumberFormatter();
    // Partial validation stays off: a fraction is no number until it is complete.
    void setPartialStringValidationEnabled(bool) {}
    bool isPartialStringValidationEnabled() const { return false; }
    QString stringForObjectValue(const QVariant& value) const override;
    // The empty text is refused (no shutter time of 0 is typed).
    bool getObjectValue(QVariant* value, const QString& text) const override;
};
