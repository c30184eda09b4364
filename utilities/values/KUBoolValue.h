#pragma once

#include <QVariant>
#include <optional>

// The platform's boolValue of an object: booleans and numbers (non-zero is true), texts (a
// leading "Y", "y", "T", "t" or non-zero digit after white space is true); none for anything
// that answers no boolean value (null, dates, collections).
std::optional<bool> kuBoolValue(const QVariant& value);
