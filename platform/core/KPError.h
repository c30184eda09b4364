#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

inline const QString KPCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
inline const QString KPPOSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
inline const QString KPLocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
inline const QString KPLocalizedFailureReasonErrorKey = QStringLiteral("NSLocalizedFailureReason");
inline const QString KPUnderlyingErrorKey = QStringLiteral("NSUnderlyingError");
inline const QString KPDetailedErrorsKey = QStringLiteral("NSDetailedErrors");
inline const QString KPFilePathErrorKey = QStringLiteral("NSFilePath");

// The object-graph store's published validation codes (domain KPCocoaErrorDomain).
inline constexpr qint64 KPManagedObjectValidationError = 1550;
inline constexpr qint64 KPValidationMultipleErrorsError = 1560;
inline constexpr qint64 KPValidationMissingMandatoryPropertyError = 1570;
inline constexpr qint64 KPValidationRelationshipLacksMinimumCountError = 1580;
inline constexpr qint64 KPValidationRelationshipExceedsMaximumCountError = 1590;
inline constexpr qint64 KPValidationRelationshipDeniedDeleteError = 1600;
inline constexpr qint64 KPValidationNumberTooLargeError = 1610;
inline constexpr qint64 KPValidationNumberTooSmallError = 1620;
inline constexpr qint64 KPValidationDateTooLateError = 1630;
inline constexpr qint64 KPValidationDateTooSoonError = 1640;
inline constexpr qint64 KPValidationInvalidDateError = 1650;
inline constexpr qint64 KPValidationStringTooLongError = 1660;
inline constexpr qint64 KPValidationStringTooShortError = 1670;
inline constexpr qint64 KPValidationStringPatternMatchingError = 1680;

// An error value: domain, code and user information. A default-constructed error is null
// ("no error"); copies share their data, so an error has one identity and address.
class KPError
{
public:
    KPError() = default;
    KPError(const QString& domain, qint64 code, const QVariantMap& userInfo = {});

    bool isNull() const { return !d; }
    explicit operator bool() const { return bool(d); }

    QString domain() const;
    qint64 code() const;
    QVariantMap userInfo() const;
    QVariant userInfoValue(const QString& key) const;

    // The failure reason, or an empty string where none is stored.
    QString localizedFailureReason() const;
    // The stored description, else the platform's generic sentence with domain and code.
    QString localizedDescription() const;
    KPError underlyingError() const;
    // The process-wide description; a library may replace it (see setDescriptionProvider).
    QString description() const;
    // The platform's own description, whatever provider is installed.
    QString defaultDescription() const;
    const void* address() const { return d.get(); }

    bool operator==(const KPError& other) const { return d == other.d; }

    using DescriptionProvider = std::function<QString(const KPError&)>;
    static void setDescriptionProvider(DescriptionProvider provider);

private:
    struct Data
    {
        QString domain;
        qint64 code = 0;
        QVariantMap userInfo;
    };
    std::shared_ptr<const Data> d;
};
Q_DECLARE_METATYPE(KPError)

// Stores an error into an optional out-parameter.
inline void kpSetError(KPError* out, const KPError& error)
{
    if (out)
        *out = error;
}
