#pragma once

#include <span>
#include <string_view>

#include "core/file_sample.h"

namespace kavit {

// A format that users take for a scan this program reads: another instrument's binary, a
// variant of a format read here that no reader here reads, an archive, a picture. Each is
// recognised by its signature, and named in messages as its entry says.
struct LookAlike {
  std::string_view name;                        // "BRUKER RAW", "GSAS ALT", "PNG IMAGE", ...
  bool (*recognise)(const FileSample& sample);  // reads nothing outside sample.bytes
};

// Every look-alike, the more particular before the more general ("GSAS RALF" before "GSAS ALT").
std::span<const LookAlike> LookAlikes();

// The name of the first look-alike that recognises the sample; empty when none does.
std::string_view RecogniseLookAlike(const FileSample& sample);

}  // namespace kavit
