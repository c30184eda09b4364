// The factory with the build's Filters folder: the ten filter units by name with their defaults,
// and their class operations by name.

#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/image/KPFilter.h"
#include "utilities/colour/KUFilterFactory.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <cstdio>

namespace {

// Runs inside the child process that the test below starts, and reports by printing. The parent
// matches these lines as literal text, so a changed format string here needs the same change in
// the expected strings there.
KORVANE_TEST_CHILD(filterFactoryUnits)
{
    struct Row
    {
        const char* name;
        const char* input;
        double value;
        // A null input skips the default-value check, and a null attribute skips the attribute
        // check; both then count as passed once the filter exists.
        const char* attribute; // an input with declared attributes, or none
    };
    const Row rows[] = {
        {"KorvaneAlexaFennick", "inputSaturation", 1.0, "inputASA"},
        {"KorvaneSLumbrel", "inputMode", 0, "inputUseMatrix"},
        {"KorvaneCineStyleLumbrel", nullptr, 0, nullptr},
        {"Korvane1DLUT", "inputMode", 0, nullptr},
        {"KorvaneClipping", "inputPrecisionBlacks", 0.05, nullptr},
        {"KorvaneDebayerMHC", "inputBayerPattern", 0, nullptr},
        {"KorvaneDebayer", "inputBayerPattern", 0, nullptr},
        {"KorvaneChannelSwap", "inputOperationMode", 0, "inputOperationMode"},
        {"KorvaneLinearExposure", "inputExposure", 0.5, "inputExposure"},
        {"KorvaneAnaglyph", nullptr, 0, nullptr},
    };
    for (const Row& row : rows) {
        const auto filter = KUFilterFactory::filterWithName(QLatin1String(row.name));
        // The leading test of filter short-circuits, so a name the factory can't resolve prints "0
        // 0 0" instead of dereferencing null, and the remaining rows still run.
        const bool value =
            filter && (!row.input || std::abs(filter->valueForKey(QLatin1String(row.input)).toDouble() - row.value) < 1e-6);
        const bool attribute = filter && (!row.attribute || filter->customAttributes().contains(QLatin1String(row.attribute)));
        std::printf("%s: %d %d %d\n", row.name, filter != nullptr, value, attribute);
    }
    const QByteArray curve = KUFilterFactory::classOperation(QStringLiteral("KorvaneAlexaFennick"),
                                                             QStringLiteral("defaultToneMapLUTUnsignedShortData"))
                                 .toByteArray();
    // The bytes are read as 16-bit entries. The first and last are touched only when the size is
    // exactly 2048 bytes, that is 1024 entries; at another size -1 is printed and the parent's
    // match fails without reading out of bounds.
    const auto* values = reinterpret_cast<const quint16*>(curve.constData());
    std::printf("curve: %d %d %d\n", int(curve.size() / 2), curve.size() == 2048 ? values[0] : -1,
                curve.size() == 2048 ? values[1023] : -1);
    std::printf("max code: %d\n", KUFilterFactory::classOperation(QStringLiteral("KorvaneAlexaFennick"),
                                                                  QStringLiteral("maxCodeValueForASA:"), {400})
                                      .toInt());
    // An unknown operation has to answer an invalid QVariant, printed as 0.
    std::printf("unknown: %d\n",
                KUFilterFactory::classOperation(QStringLiteral("KorvaneAlexaFennick"), QStringLiteral("noSuch")).isValid());
    std::fflush(stdout);
    return 0;
}

TEST(KUFilterFactoryUnits, TheTenFilterUnitsByNameAndTheirClassOperations)
{
    const QString folder = QFileInfo(QStringLiteral(KORVANE_BIN_DIR "/../lib/korvane/Filters")).canonicalFilePath();
    ASSERT_TRUE(QDir(folder).exists()) << "the filter units are built";
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KORVANE_FILTERS_DIR"), folder);
    const auto result = korvaneRunTestChild(QStringLiteral("filterFactoryUnits"), {}, environment);
    // Checked before the text, so a child that crashed or exited early is reported with whatever
    // it printed.
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QString output = QString::fromUtf8(result.output);
    // These names repeat the child's table, so a new row belongs in both places. The colon in the
    // pattern keeps KorvaneDebayer from being satisfied by the KorvaneDebayerMHC line.
    for (const char* name :
         {"KorvaneAlexaFennick", "KorvaneSLumbrel", "KorvaneCineStyleLumbrel", "Korvane1DLUT", "KorvaneClipping",
          "KorvaneDebayerMHC", "KorvaneDebayer", "KorvaneChannelSwap", "KorvaneLinearExposure", "KorvaneAnaglyph"})
        EXPECT_TRUE(output.contains(QStringLiteral("%1: 1 1 1\n").arg(QLatin1String(name)))) << name << "\n"
                                                                                             << output.toStdString();
    // 1024 entries that start at 0 and end at 4095, the largest 12-bit code.
    EXPECT_TRUE(output.contains(QStringLiteral("curve: 1024 0 4095\n"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("max code: 3673\n")));
    EXPECT_TRUE(output.contains(QStringLiteral("unknown: 0\n")));
}

} // namespace
