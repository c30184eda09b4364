#pragma once

#include "platform/core/KPDateFormatter.h"

#include <QString>
#include <QVariant>

// What a field needs of a formatter: the text of a value, and the value of a text or a refusal.
class KPFormatter
{
public:
    virtual ~KPFormatter() = default;
    virtual QString stringForObjectValue(const QVariant& value) const = 0;
    // False refuses the text and leaves the value as it was.
    virtual bool getObjectValue(QVariant* value, const QString& text) const = 0;
};

// A date formatter through that interface: dates (QDateTime) and their texts; no value and a
// value that is no date give the empty text; the empty text is no date (a null value).
class KPDateValueFormatter : public KPFormatter
{
public:
    KPDateValueFormatter() = default;
    explicit KPDateValueFormatter(const KPDateFormatter& formatter) : mFormatter(formatter) {}
    KPDateFormatter& dateFormatter() { return mFormatter; }
    const KPDateFormatter& dateFormatter() const { return mFormatter; }
    QString stringForObjectValue(const QVariant& value) const override;
    bool getObjectValue(QVariant* value, const QString& text) const override;

private:
    KPDateFormatter mFormatter;
};
