/*
 * Declares a typed view of the keys that a CDL grade adds to KXGrade. Values are held by the base
 * under string keys, so the class adds no data members, and the getters return by value: changing
 * a result does not change the grade until the matching setter is called.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXGrade.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "CDLGrade".
class KXCDLGradeProperties : public KXGrade
{
public:
    // Passing std::nullopt to a setter is how a caller expresses "no number", which differs from
    // passing 0.0.
    std::optional<double> slopeR() const;
    void setSlopeR(std::optional<double> value);
    std::optional<double> slopeG() const;
    void setSlopeG(std::optional<double> value);
    std::optional<double> slopeB() const;
    void setSlopeB(std::optional<double> value);
    std::optional<double> offsetR() const;
    void setOffsetR(std::optional<double> value);
    std::optional<double> offsetG() const;
    void setOffsetG(std::optional<double> value);
    std::optional<double> offsetB() const;
    void setOffsetB(std::optional<double> value);
    std::optional<double> powerR() const;
    void setPowerR(std::optional<double> value);
    std::optional<double> powerG() const;
    void setPowerG(std::optional<double> value);
    std::optional<double> powerB() const;
    void setPowerB(std::optional<double> value);
    std::optional<double> saturation() const;
    void setSaturation(std::optional<double> value);
    // A plain QByteArray, not an optional, so an unset key and a stored empty array look the same
    // to the caller.
    QByteArray lookupTablesArchive() const;
    void setLookupTablesArchive(const QByteArray& value);
};
