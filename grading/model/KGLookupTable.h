#pragma once

#include "platform/core/KPObject.h"

#include <mutex>

// The module name of the grading library's log items.
inline const QString KGGradingModuleName = QStringLiteral("KorvaneGrading");

// The common base of the lookup tables a grade holds (3D LUTs and tone curves).
class KGLookupTable : public KPObject
{
    KP_OBJECT(KGLookupTable)
public:
    KGLookupTable() = default;
    KGLookupTable(const KGLookupTable&) = delete;
    KGLookupTable& operator=(const KGLookupTable&) = delete;

    // The display name; for a table read from a file, the file name with its extension.
    QString name() const;
    void setName(const QString& name);

    virtual bool isEdited() const { return false; }
    // Without an equality of its own a table equals only itself.
    virtual bool isEqual(const KGLookupTable* other) const { return other == this; }

private:
    mutable std::mutex mNameMutex;
    QString mName;
};
