#pragma once

#include "platform/core/KPFormatter.h"

#include <QStringList>

// A clip's source colour space between its stored number (a position in the list of names) and
// the name shown: numbers outside the list and values that are no numbers have no text; a text
// not in the list (compared exactly) is refused.
class KXColorspaceFormatter : public KPFormatter
{
public:
    explicit KXColorspaceFormatter(const QStringList& enumStrings);

    const QStringList& colorSpaceStrings() const { return mColorSpaceStrings; }
    void setColorSpaceStrings(const QStringList& strings) { mColorSpaceStrings = strings; }

    // Null for no text.
    QString stringForObjectValue(const QVariant& value) const override;
    bool getObjectValue(QVariant* value, const QString& text) const override;
    // A refusal stores null in the value and "Unknown Enum String <text>." in the error.
    bool getObjectValue(QVariant* value, const QString& text, QString* errorDescription) const;

private:
    QStringList mColorSpaceStrings;
};
