/*
 * Checks how errors are built from optional parts and how they describe themselves as text. The
 * first tests look at which user information keys each initializer stores and at the reasons made
 * from format strings. The later ones cover names for validation codes and the multi-line
 * description, which the library installs for every error when it loads, so that calling
 * description() is enough to reach it. An error with several detailed errors lists them one after
 * another in that text.
 */
#include "extensions/foundation/KUErrorCoreDataExtensions.h"
#include "extensions/foundation/KUErrorInitializers.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using namespace KUErrorInitializers;

const QString kDomain = KVErrorDomainKorvaneExtensions;
// A cause from another domain than the errors under test, so a mix-up of the two would show in the
// comparison.
const KPError kCause(KPPOSIXErrorDomain, 28);

TEST(KUErrorInitializers, StoreWhicheverValuesArePresent)
{
    struct Case
    {
        const char* what;
        KPError error;
        // The complete set of keys expected in the user information, so a key too many fails as
        // well as one too few.
        QStringList keys;
    };
    const QString reason = QStringLiteral("The disk is full.");
    const QString message = QStringLiteral("The copy failed.");
    // A null QString means "not given" and stores no key, whereas an empty but non-null one is
    // stored. The overload with 0 as third argument takes the message first and the reason second.
    const Case cases[] = {
        {"no reason", errorWithDomain(kDomain, 1, QString()), {}},
        {"reason", errorWithDomain(kDomain, 1, reason), {KPLocalizedFailureReasonErrorKey}},
        {"empty reason", errorWithDomain(kDomain, 1, QStringLiteral("")), {KPLocalizedFailureReasonErrorKey}},
        {"cause only", errorWithDomain(kDomain, 1, QString(), kCause), {KPUnderlyingErrorKey}},
        {"reason and cause",
         errorWithDomain(kDomain, 1, reason, kCause),
         {KPLocalizedFailureReasonErrorKey, KPUnderlyingErrorKey}},
        {"message and reason",
         errorWithDomain(kDomain, 1, 0, message, reason),
         {KPLocalizedDescriptionKey, KPLocalizedFailureReasonErrorKey}},
        {"reason without message",
         errorWithDomain(kDomain, 1, 0, QString(), reason),
         {KPLocalizedFailureReasonErrorKey}},
        {"message without reason",
         errorWithDomain(kDomain, 1, 0, message, QString()),
         {KPLocalizedDescriptionKey}},
        {"neither", errorWithDomain(kDomain, 1, 0, QString(), QString()), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.domain(), kDomain) << c.what;
        EXPECT_EQ(c.error.code(), 1) << c.what;
        QStringList keys = c.error.userInfo().keys();
        QStringList expected = c.keys;
        // Both lists are sorted because only the set of keys matters, not their order.
        keys.sort();
        expected.sort();
        EXPECT_EQ(keys, expected) << c.what;
        // The accessor must hand out the stored reason itself when there is one.
        if (c.keys.contains(KPLocalizedFailureReasonErrorKey)) {
            EXPECT_EQ(c.error.localizedFailureReason(),
                      c.error.userInfoValue(KPLocalizedFailureReasonErrorKey));
        }
        if (c.keys.contains(KPUnderlyingErrorKey)) {
            EXPECT_EQ(c.error.underlyingError(), kCause) << c.what;
        }
    }
    // The table compares keys only; these two lines make sure that message and reason are not
    // swapped.
    EXPECT_EQ(errorWithDomain(kDomain, 1, 0, QString(), reason).localizedFailureReason(), reason);
    EXPECT_EQ(errorWithDomain(kDomain, 1, 0, message, reason).localizedDescription(), message);
}

TEST(KUErrorInitializers, ReasonFormats)
{
    // %@ takes a string object and %d an int, in the order of the arguments.
    const KPError plain = errorWithDomainReasonFormat(kDomain, 7, "Could not read %@ after %d attempts.",
                                                      QStringLiteral("A001.mov"), 3);
    EXPECT_EQ(plain.localizedFailureReason(), QStringLiteral("Could not read A001.mov after 3 attempts."));
    EXPECT_TRUE(plain.underlyingError().isNull());
    // %qi reads a 64-bit integer, so the literal is widened to qlonglong; a plain int would not
    // fit the conversion.
    const KPError caused =
        errorWithDomainUnderlyingErrorReasonFormat(kDomain, 8, kCause, "%qi bytes missing", qlonglong(4096));
    EXPECT_EQ(caused.localizedFailureReason(), QStringLiteral("4096 bytes missing"));
    EXPECT_EQ(caused.underlyingError(), kCause);
    // The constant's text is its own name, and that text appears in the descriptions checked
    // below.
    EXPECT_EQ(KVErrorDomainKorvaneExtensions, QStringLiteral("KVErrorDomainKorvaneExtensions"));
}

TEST(KUErrorCoreDataExtensions, ErrorNames)
{
    // Only exact codes have a name: 1555 lies between two known ones and is still "Unknown".
    const std::pair<qint64, const char*> cocoa[] = {
        {1550, "NSManagedObjectValidationError"},
        {1560, "NSValidationMultipleErrorsError"},
        {1570, "NSValidationMissingMandatoryPropertyError"},
        {1580, "NSValidationRelationshipLacksMinimumCountError"},
        {1590, "NSValidationRelationshipExceedsMaximumCountError"},
        {1600, "NSValidationRelationshipDeniedDeleteError"},
        {1610, "NSValidationNumberTooLargeError"},
        {1620, "NSValidationNumberTooSmallError"},
        {1630, "NSValidationDateTooLateError"},
        {1640, "NSValidationDateTooSoonError"},
        {1650, "NSValidationInvalidDateError"},
        {1660, "NSValidationStringTooLongError"},
        {1670, "NSValidationStringTooShortError"},
        {1680, "NSValidationStringPatternMatchingError"},
        {4, "Unknown"},
        {1555, "Unknown"},
    };
    for (const auto& [code, name] : cocoa)
        EXPECT_EQ(KUErrorCoreDataExtensions::errorName(KPError(KPCocoaErrorDomain, code)),
                  QString::fromLatin1(name))
            << code;
    // Outside the Cocoa domain even a known code such as 1570 gives an empty text and not
    // "Unknown"; the same holds without a domain.
    EXPECT_EQ(KUErrorCoreDataExtensions::errorName(KPError(kDomain, 1570)), QString());
    EXPECT_EQ(KUErrorCoreDataExtensions::errorName(KPError(QString(), 1570)), QString());
}

TEST(KUErrorCoreDataExtensions, StandardDescription)
{
    const KPError error = errorWithDomain(kDomain, 12, QStringLiteral("Disk full."));
    // description() is called as any user of the class would call it, and has to equal the
    // extension's own text.
    const QString text = error.description();
    EXPECT_EQ(text, KUErrorCoreDataExtensions::standardErrorDescription(error))
        << "installed when the library loads";
    const QStringList lines = text.split(QLatin1Char('\n'));
    // An assertion and not an expectation, as the lines are indexed right below.
    ASSERT_GE(lines.size(), 6);
    // The first line carries the address the error itself reports, so it differs from run to run
    // and has to be formatted here.
    EXPECT_EQ(lines[0], kpFormat("<KPError %p>", error.address()));
    EXPECT_EQ(lines[1], QStringLiteral("\t domain: KVErrorDomainKorvaneExtensions"));
    EXPECT_EQ(lines[2], QStringLiteral("\t code: 12"));
    EXPECT_TRUE(
        text.contains(QStringLiteral("\t userInfo: {\n    NSLocalizedFailureReason = \"Disk full.\";\n}\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\t localizedDesciption: The operation couldn’t be completed. "
                                             "(KVErrorDomainKorvaneExtensions error 12.)\n")));
    // Another domain than the store's names nothing.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\t errorName: \n")));

    // With no domain its line is left out altogether, while the code is still printed.
    const QString withoutDomain = KPError(QString(), 3).description();
    EXPECT_FALSE(withoutDomain.contains(QStringLiteral("domain:")));
    EXPECT_TRUE(withoutDomain.contains(QStringLiteral("\t code: 3\n")));
    EXPECT_TRUE(
        KPError(KPCocoaErrorDomain, 4).description().endsWith(QStringLiteral("\t errorName: Unknown\n")));
}

TEST(KUErrorCoreDataExtensions, MultipleValidationErrorsAreExpanded)
{
    // User information of its own makes this description differ from that of the second error in
    // more than the code.
    const KPError missing(KPCocoaErrorDomain, 1570,
                          {{QStringLiteral("NSValidationErrorKey"), QStringLiteral("name")}});
    const KPError tooLong(KPCocoaErrorDomain, 1660);
    const KPError multiple(
        KPCocoaErrorDomain, 1560,
        {{KPDetailedErrorsKey, QVariantList{QVariant::fromValue(missing), QVariant::fromValue(tooLong)}}});
    const QString text = multiple.description();
    // The separator stands before each detailed error, so two of them split the text into three
    // parts, the first being the description of the outer error.
    const QStringList parts = text.split(QStringLiteral("\t detailed error\t error : "));
    ASSERT_EQ(parts.size(), 3) << text.toStdString();
    // The detailed errors' own descriptions appear inside the user information; the error's own
    // localized description does not.
    EXPECT_FALSE(text.contains(QStringLiteral("\t localizedDesciption: ") + multiple.localizedDescription()));
    EXPECT_TRUE(parts[0].startsWith(
        kpFormat("<KPError %p>\n\t domain: NSCocoaErrorDomain\n\t code: 1560\n", multiple.address())));
    // Each part begins with the full description of its own error, in the order of the list.
    EXPECT_TRUE(parts[1].startsWith(missing.description()));
    EXPECT_TRUE(
        parts[1].endsWith(QStringLiteral("\t errorName: NSValidationMissingMandatoryPropertyError\n")));
    EXPECT_TRUE(parts[2].startsWith(tooLong.description()));
    EXPECT_TRUE(parts[2].endsWith(QStringLiteral("\t errorName: NSValidationStringTooLongError\n")));

    // Without detailed errors nothing is appended; another code names itself without a blank.
    const KPError none(KPCocoaErrorDomain, 1560);
    EXPECT_TRUE(none.description().endsWith(QStringLiteral("\t userInfo: {\n}\n")));
    EXPECT_TRUE(KUErrorCoreDataExtensions::coreDataErrorDescription(tooLong).endsWith(
        QStringLiteral("\t errorName:NSValidationStringTooLongError\n")));
}

} // namespace
