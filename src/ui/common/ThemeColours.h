#pragma once

#include <QColor>

namespace mailmoat {

// The contrast ratio of two colours by their relative luminance (WCAG 2): 1 for equal
// colours, 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);

// Text that carries meaning by its colour, readable on `background`: `wanted` itself where it
// keeps `minimum` contrast (maroon and blue on a light window), else the nearest tint of it
// towards white on a dark background, or towards black on a light one, that does.
QColor ReadableOn(const QColor& wanted, const QColor& background, double minimum = 4.5);

}  // namespace mailmoat
