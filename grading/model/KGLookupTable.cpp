/*
 * Reads and writes the name under a mutex of its own.
 */
#include "grading/model/KGLookupTable.h"

QString KGLookupTable::name() const
{
    std::lock_guard lock(mNameMutex);
    return mName;
}

void KGLookupTable::setName(const QString& name)
{
    std::lock_guard lock(mNameMutex);
    mName = name;
}
