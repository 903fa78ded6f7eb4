#pragma once

#include <optional>
#include <string_view>

namespace kavit {

class ScanInput;

// The wavelength that a title or header line of a neutron diffractometer's file states: the
// number after "lambda", "wavelength" or "WL" (and an "=" or ":"), or a number followed by the
// unit ("1.9114 A", "1.594 Angstrom"); only a value of 0.1 to 20 Angstrom is taken. Nothing when
// the text states none.
std::optional<float> WavelengthInText(std::string_view text);

// Takes the single wavelength a file states, with a note saying where it came from, or asks for
// the wavelengths when it states none.
void TakeStatedWavelength(ScanInput& input, std::optional<float> wavelength,
                          std::string_view where);

}  // namespace kavit
