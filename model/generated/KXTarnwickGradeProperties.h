/*
 * Declares a KXGrade subclass made up of getter and setter pairs for optional doubles. It adds no
 * data members: each pair works on one key in the inherited store. Getters are const and return by
 * value, so changing a returned optional does not change the grade; the new number has to go back
 * through the setter. Setters accept a plain double or std::nullopt, since both convert to the
 * parameter type.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXGrade.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "TarnwickGrade".
class KXTarnwickGradeProperties : public KXGrade
{
public:
    std::optional<double> exposure() const;
    void setExposure(std::optional<double> value);
    // Distinct from contrast2() further down, which reads another key.
    std::optional<double> contrast() const;
    void setContrast(std::optional<double> value);
    std::optional<double> softContrast() const;
    void setSoftContrast(std::optional<double> value);
    std::optional<double> whiteBalance() const;
    void setWhiteBalance(std::optional<double> value);
    std::optional<double> tint() const;
    void setTint(std::optional<double> value);
    std::optional<double> saturation() const;
    void setSaturation(std::optional<double> value);
    std::optional<double> shadowsBlur() const;
    void setShadowsBlur(std::optional<double> value);
    std::optional<double> shadowsSharpen() const;
    void setShadowsSharpen(std::optional<double> value);
    std::optional<double> shadowsMix() const;
    void setShadowsMix(std::optional<double> value);
    // Singular "highlight" here and in the next two pairs, plural "highlights" in the colour pairs
    // below.
    std::optional<double> highlightBlur() const;
    void setHighlightBlur(std::optional<double> value);
    std::optional<double> highlightSharpen() const;
    void setHighlightSharpen(std::optional<double> value);
    std::optional<double> highlightMix() const;
    void setHighlightMix(std::optional<double> value);
    std::optional<double> dissolveTime() const;
    void setDissolveTime(std::optional<double> value);
    std::optional<double> contrast2() const;
    void setContrast2(std::optional<double> value);
    std::optional<double> softContrast2() const;
    void setSoftContrast2(std::optional<double> value);
    // The three shadow channels are independent, so each may be empty on its own.
    std::optional<double> shadowsRed2() const;
    void setShadowsRed2(std::optional<double> value);
    std::optional<double> shadowsGreen2() const;
    void setShadowsGreen2(std::optional<double> value);
    std::optional<double> shadowsBlue2() const;
    void setShadowsBlue2(std::optional<double> value);
    std::optional<double> highlightsRed2() const;
    void setHighlightsRed2(std::optional<double> value);
    std::optional<double> highlightsGreen2() const;
    void setHighlightsGreen2(std::optional<double> value);
    std::optional<double> highlightsBlue2() const;
    void setHighlightsBlue2(std::optional<double> value);
    std::optional<double> sharpen2() const;
    void setSharpen2(std::optional<double> value);
    // Not paired with an unsuffixed haze accessor in this class.
    std::optional<double> haze2() const;
    void setHaze2(std::optional<double> value);
};
