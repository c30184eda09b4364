/*
 * Builds the multi-line text that describes a KPError, and registers the builder with KPError
 * during static initialization. The entry point picks one of two layouts that start with the same
 * head and label errors through one table of validation codes. The multiple-errors layout also
 * walks the errors nested in the user information and asks each for its own description.
 */
#include "extensions/foundation/KUErrorCoreDataExtensions.h"

#include "platform/core/KPFormat.h"

#include <QVariantList>

namespace {

// The comma expression makes the registration call and then yields true, so initializing this
// constant is what installs the provider; nothing needs to read it.
[[maybe_unused]] const bool installed =
    (KPError::setDescriptionProvider(&KUErrorCoreDataExtensions::description), true);

struct CodeName
{
    qint64 code;
    const char* name;
};

const CodeName kValidationNames[] = {
    {KPManagedObjectValidationError, "NSManagedObjectValidationError"},
    {KPValidationMultipleErrorsError, "NSValidationMultipleErrorsError"},
    {KPValidationMissingMandatoryPropertyError, "NSValidationMissingMandatoryPropertyError"},
    {KPValidationRelationshipLacksMinimumCountError, "NSValidationRelationshipLacksMinimumCountError"},
    {KPValidationRelationshipExceedsMaximumCountError, "NSValidationRelationshipExceedsMaximumCountError"},
    {KPValidationRelationshipDeniedDeleteError, "NSValidationRelationshipDeniedDeleteError"},
    {KPValidationNumberTooLargeError, "NSValidationNumberTooLargeError"},
    {KPValidationNumberTooSmallError, "NSValidationNumberTooSmallError"},
    {KPValidationDateTooLateError, "NSValidationDateTooLateError"},
    {KPValidationDateTooSoonError, "NSValidationDateTooSoonError"},
    {KPValidationInvalidDateError, "NSValidationInvalidDateError"},
    {KPValidationStringTooLongError, "NSValidationStringTooLongError"},
    {KPValidationStringTooShortError, "NSValidationStringTooShortError"},
    {KPValidationStringPatternMatchingError, "NSValidationStringPatternMatchingError"},
};

// Class and address, domain, code and user information: the lines both descriptions share.
QString descriptionHead(const KPError& error)
{
    QString text = kpFormat("<%@ ", QStringLiteral("KPError"));
    text += kpFormat("%p>\n", error.address());
    if (!error.domain().isEmpty()) text += kpFormat("\t domain: %@\n", error.domain());
    text += kpFormat("\t code: %ld\n", error.code());
    text += kpFormat("\t userInfo: %@\n", QVariant(error.userInfo()));
    return text;
}

} // namespace

namespace KUErrorCoreDataExtensions {

QString description(const KPError& error)
{
    // The domain is tested along with the code because codes are only distinct within a domain.
    // Other validation errors take the standard layout, so the else branch of
    // coreDataErrorDescription serves only direct callers.
    if (error.domain() == KPCocoaErrorDomain && error.code() == KPValidationMultipleErrorsError)
        return coreDataErrorDescription(error);
    return standardErrorDescription(error);
}

QString standardErrorDescription(const KPError& error)
{
    QString text = descriptionHead(error);
    text += kpFormat("\t localizedDesciption: %@\n", error.localizedDescription());
    text += kpFormat("\t errorName: %@\n", errorName(error));
    return text;
}

QString coreDataErrorDescription(const KPError& error)
{
    QString text = descriptionHead(error);
    if (error.code() == KPValidationMultipleErrorsError) {
        // A missing entry, or one that is not a list, converts to an empty list, and the text then
        // ends after the shared head.
        const QVariantList detailed = error.userInfoValue(KPDetailedErrorsKey).toList();
        for (const QVariant& item : detailed) {
            const KPError detail = item.value<KPError>();
            text += QStringLiteral("\t detailed error");
            text += kpFormat("\t error : %@, %@", detail.description(), QVariant(detail.userInfo()));
            text += kpFormat("\t errorName: %@\n", errorName(detail));
        }
    } else {
        text += kpFormat("\t errorName:%@\n", errorName(error));
    }
    return text;
}

QString errorName(const KPError& error)
{
    if (error.domain() != KPCocoaErrorDomain) return QString();
    // A linear search by code; a validation code added to the table needs no change here.
    for (const CodeName& entry : kValidationNames)
        if (entry.code == error.code()) return QString::fromLatin1(entry.name);
    return QStringLiteral("Unknown");
}

} // namespace KUErrorCoreDataExtensions
