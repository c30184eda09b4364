/*
 * Defines the two wildcard handling choices as shared elements and offers them, with their
 * default, to the KUEnum machinery. The identifiers are what copy option blobs store, so changing
 * one makes blobs written earlier fall back to the default.
 */
#include "jobs/common/internal/KXEnumWildcardHandling.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXEnumWildcardHandling, KUEnum);

const KUEnumElementRef& KXEnumWildcardHandlingInheritMetadata()
{
    // Created on the first call and then shared, so the default and the listed element are the
    // same object.
    static const KUEnumElementRef element =
        KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.wildcards.documents.inherit"),
                                            QStringLiteral("Inherit Metadata from Clips"), QStringLiteral("inherit"));
    return element;
}

const KUEnumElementRef& KXEnumWildcardHandlingPreserveStructure()
{
    static const KUEnumElementRef element =
        KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.wildcards.documents.preserve"),
                                            QStringLiteral("Always Preserve Folder Structure"), QStringLiteral("preserve"));
    return element;
}

std::vector<KUEnumElementRef> KXEnumWildcardHandling::classElements()
{
    // The base enumeration lists no elements of its own.
    return {KXEnumWildcardHandlingInheritMetadata(), KXEnumWildcardHandlingPreserveStructure()};
}

KUEnumElementRef KXEnumWildcardHandling::classDefaultElement()
{
    return KXEnumWildcardHandlingInheritMetadata();
}
