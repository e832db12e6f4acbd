/*
 * Computes the WCAG contrast ratio of two colours from their relative luminance. It uses that
 * ratio to tint a text colour towards white or black in 5% steps until the text reads on a
 * background.
 */
#include "ui/common/ThemeColours.h"

#include <algorithm>
#include <cmath>

namespace mailmoat {

namespace {

double Linear(double channel) {
  // Undoes the sRGB transfer curve for a channel in the range 0..1.
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
  const QColor rgb = c.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double share) {
  const QColor a = from.toRgb();
  const QColor b = to.toRgb();
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // White on black: (1 + 0.05) / (0 + 0.05) = 21; the order of the arguments does not matter.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background, double minimum) {
  if (ContrastRatio(wanted, background) >= minimum) return wanted;
  // Towards the end of the scale that lies farther from the background.
  const QColor end = Luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
  for (int step = 1; step <= 20; ++step) {
    const QColor tint = Mix(wanted, end, step / 20.0);
    if (ContrastRatio(tint, background) >= minimum) return tint;
  }
  // Reached only when even the pure end colour falls short; it is returned anyway.
  return end;
}

}  // namespace mailmoat
