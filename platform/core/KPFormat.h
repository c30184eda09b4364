#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <locale.h>
#include <string>

// The platform's string formatting in the C locale: printf conversions (%d %i %u %x %X %o %c
// %s %f %e %g %p and their flags, widths, precisions and length modifiers, q included) plus
// %@ for the description of any value. Numbers never follow the user's locale.
QString kpFormatList(const QString& format, const QVariantList& args);

inline QVariant kpFormatArg(const QVariant& v) { return v; }
inline QVariant kpFormatArg(const QString& v) { return v; }
inline QVariant kpFormatArg(const char* v) { return QString::fromUtf8(v); }
inline QVariant kpFormatArg(const std::string& v) { return QString::fromStdString(v); }
inline QVariant kpFormatArg(bool v) { return v; }
inline QVariant kpFormatArg(char v) { return int(v); }
inline QVariant kpFormatArg(int v) { return v; }
inline QVariant kpFormatArg(unsigned v) { return v; }
inline QVariant kpFormatArg(long v) { return qlonglong(v); }
inline QVariant kpFormatArg(unsigned long v) { return qulonglong(v); }
inline QVariant kpFormatArg(long long v) { return qlonglong(v); }
inline QVariant kpFormatArg(unsigned long long v) { return qulonglong(v); }
inline QVariant kpFormatArg(double v) { return v; }
inline QVariant kpFormatArg(float v) { return double(v); }
inline QVariant kpFormatArg(const void* v) { return QVariant::fromValue(reinterpret_cast<quintptr>(v)); }
template <typename T> QVariant kpFormatArg(const T& v) { return QVariant::fromValue(v); }

template <typename... Args> QString kpFormat(const QString& format, const Args&... args)
{
    return kpFormatList(format, QVariantList{kpFormatArg(args)...});
}

// snprintf in the C locale, whatever the process locale is.
std::string kpCFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The C locale as a locale object, for the C library's *_l functions (strftime_l, strtod_l).
locale_t kpCLocale();

// Switches the calling thread to the C locale while it lives, for C library calls (printf,
// strtod) made by code beneath the platform layer.
class KPCLocaleScope
{
public:
    KPCLocaleScope();
    ~KPCLocaleScope();
    KPCLocaleScope(const KPCLocaleScope&) = delete;
    KPCLocaleScope& operator=(const KPCLocaleScope&) = delete;

private:
    void* mPrevious;
};
