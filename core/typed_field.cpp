/*
 * Reads text typed into dialog boxes through record layouts, each parsed once, on the first call,
 * and shared by later ones.
 */
#include "core/typed_field.h"

#include "core/record_format.h"

namespace kavit {

namespace {

// Layouts are matched by their characters; one that matches none of the first three gets the title
// layout, so a new numeric layout needs its own comparison here.
const RecordFormat& Layout(std::string_view layout) {
  static const RecordFormat wavelength(kWavelengthLayout);
  static const RecordFormat countTime(kCountTimeLayout);
  static const RecordFormat headerLines(kHeaderLinesLayout);
  static const RecordFormat title(kTitleLayout);
  if (layout == kWavelengthLayout) return wavelength;
  if (layout == kCountTimeLayout) return countTime;
  if (layout == kHeaderLinesLayout) return headerLines;
  return title;
}

}  // namespace

std::optional<float> ReadTypedReal(std::string_view text, std::string_view layout) {
  float value = 0;
  // With (F8.5), "154056" gives 1.54056: the last five digits become decimals.
  if (Layout(layout).readText(text, {value}) != IoOutcome::done) return std::nullopt;
  return value;
}

std::optional<std::int32_t> ReadTypedInteger(std::string_view text, std::string_view layout) {
  std::int32_t value = 0;
  if (Layout(layout).readText(text, {value}) != IoOutcome::done) return std::nullopt;
  return value;
}

FixedText<60> ReadTypedTitle(std::string_view text) {
  const FixedText<kTypedTextLength> box(text);
  FixedText<60> title;
  // A60 takes the first 60 of the box's 100 characters.
  Layout(kTitleLayout).readText(box.view(), {title});
  return title;
}

}  // namespace kavit
