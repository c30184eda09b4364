/*
 * Carries a name and a reason through a throw, with a ready-made text for handlers that know only
 * std::exception.
 */
#pragma once

#include <QString>
#include <exception>
#include <string>

// A programming error: the platform's named exception with a reason text.
class KPException : public std::exception
{
public:
    KPException(QString name, QString reason);

    const QString& name() const { return mName; }
    const QString& reason() const { return mReason; }
    // The pointer is valid only as long as this exception object lives.
    const char* what() const noexcept override { return mWhat.c_str(); }

    [[noreturn]] static void raise(const QString& name, const QString& reason);

private:
    QString mName;
    QString mReason;
    // Must stay declared after the name and reason: members are initialised in this order, and it
    // is built from both.
    std::string mWhat;
};

inline const QString KPInvalidArgumentException = QStringLiteral("NSInvalidArgumentException");
inline const QString KPRangeException = QStringLiteral("NSRangeException");
inline const QString KPInternalInconsistencyException = QStringLiteral("NSInternalInconsistencyException");
inline const QString KPGenericException = QStringLiteral("NSGenericException");
inline const QString KPUndefinedKeyException = QStringLiteral("NSUnknownKeyException");
