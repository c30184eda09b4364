/*
 * Builds the autosave name from the owner's class name, read from C++ type information for a
 * QObject and from className() for a KPObject.
 */
#include "app/browser/KXTableHeaderAutosave.h"

#include "platform/core/KPObject.h"

#include <QObject>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {
QString kxTableColumnsName(const QString& className)
{
    return className + QStringLiteral("-TableColumns");
}
} // namespace

QString tableHeaderMenuAutosaveName(const QObject& owner)
{
    // Our widgets carry no meta-object of their own, so the C++ class names the owner.
    int status = 0;
    // The demangler allocates its result with malloc, so free must release it. If it fails, the
    // class name comes from the meta-object instead.
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(owner).name(), nullptr, nullptr, &status), &std::free);
    return kxTableColumnsName(status == 0 && name ? QString::fromLatin1(name.get())
                                                  : QString::fromLatin1(owner.metaObject()->className()));
}

QString tableHeaderMenuAutosaveName(const KPObject& owner)
{
    return kxTableColumnsName(owner.className());
}
