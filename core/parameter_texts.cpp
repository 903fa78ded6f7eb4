#include "core/parameter_texts.h"

#include <cstddef>

#include "core/fixed_text.h"
#include "core/record_format.h"
#include "core/text.h"

namespace kavit {

namespace {

// A number as a dialog shows it: written with its layout into a text of kNumberTextLength
// characters, of which the first `width` are shown, leading blanks and all.
struct NumberLayout {
  RecordFormat format;
  std::size_t width;
};

constexpr std::size_t kNumberTextLength = 100;

// Each layout parsed once.
struct Layouts {
  NumberLayout angle{RecordFormat("(F8.3)"), 8};
  NumberLayout count{RecordFormat("(I5)"), 5};
  NumberLayout wavelength{RecordFormat("(F7.5)"), 7};
  NumberLayout countLine{RecordFormat("(2X, I5, ' Data converted')"), 50};
};

const Layouts& Layout() {
  static const Layouts layouts;
  return layouts;
}

// The shown part of the number's text, without trailing blanks; empty if the layout cannot
// write it.
std::string NumberText(const NumberLayout& number, const WriteItem& value) {
  FixedText<kNumberTextLength> text;
  if (number.format.writeText(text.span(), {value}) != IoOutcome::done) return {};
  return std::string(DropTrailingBlanks(text.view().substr(0, number.width)));
}

}  // namespace

ParametersTexts ParametersTextsOf(const ScanNumbers& numbers) {
  const Layouts& layout = Layout();
  return {.title = std::string(DropTrailingBlanks(numbers.title)),
          .twoThetaStart = NumberText(layout.angle, numbers.twoThetaStart),
          .twoThetaEnd = NumberText(layout.angle, numbers.twoThetaEnd),
          .twoThetaStep = NumberText(layout.angle, numbers.twoThetaStep),
          .pointCount = NumberText(layout.count, numbers.pointCount),
          .wavelength1 = NumberText(layout.wavelength, numbers.wavelength1),
          .wavelength2 = NumberText(layout.wavelength, numbers.wavelength2),
          .intensityRatio = NumberText(layout.wavelength, numbers.intensityRatio)};
}

ParametersTexts ParametersTextsOf(const PowderPattern& pattern) {
  return ParametersTextsOf(ScanNumbers{.title = pattern.title.view(),
                                       .twoThetaStart = pattern.twoThetaStart,
                                       .twoThetaEnd = pattern.twoThetaEnd,
                                       .twoThetaStep = pattern.twoThetaStep,
                                       .pointCount = pattern.pointCount,
                                       .wavelength1 = pattern.wavelength1,
                                       .wavelength2 = pattern.wavelength2,
                                       .intensityRatio = pattern.intensityRatio});
}

std::string ConvertedCountLine(std::int32_t pointCount) {
  return NumberText(Layout().countLine, pointCount);
}

}  // namespace kavit
