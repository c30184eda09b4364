/*
 * Tests writing a value back through a binding, and looking up established bindings by name and
 * key path. Each test builds a BoundField, whose line edit shows a dictionary's "count" through a
 * doubling transformer, so the model's 4 appears as "8". Values then travel the other way through
 * propagateValue, and the model is read to see what arrived. Log output is checked by pointing the
 * log's descriptor at a temporary file while a CapturedLog lives.
 */
#include "extensions/appkit/KUBindingsExtension.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPLog.h"
#include "platform/ui/KPBinding.h"

#include <QLineEdit>
#include <QTemporaryFile>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Forward gives a string and reverse an int: 4 becomes "8", and "20" comes back as 10. The flag
// changes only what allowsReverseTransformation reports, so a caller has to ask before reversing.
class Doubling : public KPValueTransformer
{
public:
    explicit Doubling(bool reversible) : mReversible(reversible) {}
    QVariant transformedValue(const QVariant& value) const override { return QString::number(value.toInt() * 2); }
    bool allowsReverseTransformation() const override { return mReversible; }
    QVariant reverseTransformedValue(const QVariant& value) const override { return value.toInt() / 2; }

private:
    bool mReversible;
};

// What kpLog writes while it lives.
class CapturedLog
{
public:
    CapturedLog()
    {
        mFile.open();
        mSaved = kpStandardErrorDescriptor();
        kpSetStandardErrorDescriptor(mFile.handle());
    }
    // This body runs before mFile is destroyed, so the log is never left pointing at a closed
    // descriptor.
    ~CapturedLog() { kpSetStandardErrorDescriptor(mSaved); }
    QStringList lines()
    {
        // The log writes through this same descriptor, so the offset stands after its output and
        // must be rewound before reading.
        mFile.seek(0);
        QStringList result;
        for (const QByteArray& line : mFile.readAll().split('\n')) {
            if (!line.isEmpty())
                result << QString::fromUtf8(line);
        }
        return result;
    }

private:
    QTemporaryFile mFile;
    int mSaved = 2;
};

struct BoundField
{
    explicit BoundField(bool reversible)
    {
        KPBindingOptions options;
        options.valueTransformer = std::make_shared<Doubling>(reversible);
        model.setObjectForKey(4, QStringLiteral("count"));
        KPBinding::bind(&field, QStringLiteral("value"), &model, QStringLiteral("count"), options);
    }
    // Declared before the field so that it is destroyed after it: the bound model outlives the
    // widget.
    KPMutableDictionary model;
    QLineEdit field;
};
} // namespace

TEST(KUCustomBindings, PropagateWritesTheReverseTransformedValue)
{
    BoundField bound(true);
    EXPECT_EQ(bound.field.text(), QStringLiteral("8"));
    CapturedLog log;
    KUCustomBindings::propagateValue(&bound.field, QStringLiteral("20"), QStringLiteral("value"));
    EXPECT_EQ(bound.model.objectForKey(QStringLiteral("count")).toInt(), 10);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(KUCustomBindings, ANonReversibleTransformerWritesTheRawValueAndLogsOneLine)
{
    BoundField bound(false);
    CapturedLog log;
    KUCustomBindings::propagateValue(&bound.field, QStringLiteral("20"), QStringLiteral("value"));
    EXPECT_EQ(bound.model.objectForKey(QStringLiteral("count")).toString(), QStringLiteral("20"));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral(
        "binding \"value\" has value transformer, but it doesn't allow reverse transformations in "
        "-[NSObject(KUCustomBindings) propagateValue:forBinding:]")))
        << lines.front().toStdString();
}

TEST(KUCustomBindings, AnUnboundNameDoesNothingAndAnEmptyNameIsAProgrammingError)
{
    BoundField bound(true);
    CapturedLog log;
    // If the name were ignored, 99 would reach the model as 99 / 2 = 49, so a count of 4 shows
    // that nothing was written.
    KUCustomBindings::propagateValue(&bound.field, 99, QStringLiteral("enabled"));
    EXPECT_EQ(bound.model.objectForKey(QStringLiteral("count")).toInt(), 4);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_THROW(KUCustomBindings::propagateValue(&bound.field, 99, QString()), KPException);
}

TEST(KUBindingsExtension, EstablishedBindingsByKeyPath)
{
    BoundField bound(true);
    EXPECT_TRUE(KUBindingsExtension::hasEstablishedBinding(&bound.field, QStringLiteral("value"), QStringLiteral("count")));
    // "counts" begins with "count", so this would catch a lookup that compared only part of the
    // key path.
    EXPECT_FALSE(KUBindingsExtension::hasEstablishedBinding(&bound.field, QStringLiteral("value"), QStringLiteral("counts")));
    EXPECT_FALSE(KUBindingsExtension::hasEstablishedBinding(&bound.field, QStringLiteral("enabled"), QStringLiteral("count")));
    EXPECT_TRUE(KUBindingsExtension::hasEstablishedAnyBindingWithKeyPath(&bound.field, QStringLiteral("count")));
    EXPECT_FALSE(KUBindingsExtension::hasEstablishedAnyBindingWithKeyPath(&bound.field, QStringLiteral("other")));
    QObject plain;
    EXPECT_TRUE(KPBinding::exposedBindings(&plain).isEmpty());
    EXPECT_FALSE(KUBindingsExtension::hasEstablishedAnyBindingWithKeyPath(&plain, QStringLiteral("count")));
}
