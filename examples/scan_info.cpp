// scan_info INPUT OUTPUT: reads a powder diffraction scan with the KAVIT library, says what it
// holds, and converts it into OUTPUT (its format told by the extension, e.g. ".gsa").
//
// The scan is read twice, once from its path and once from its bytes in memory (as a program
// does that has the file from a network or an archive); the two readings agree.

#include <kavit/kavit.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// The whole file, byte for byte.
bool LoadFile(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

bool SameScan(const kavit::Scan& a, const kavit::Scan& b) {
  return a.title == b.title && a.twoThetaStart == b.twoThetaStart &&
         a.twoThetaStep == b.twoThetaStep && a.twoThetaEnd == b.twoThetaEnd &&
         a.intensities == b.intensities && a.sigmas == b.sigmas && a.alpha1 == b.alpha1 &&
         a.alpha2 == b.alpha2 && a.ratio == b.ratio && a.countTime == b.countTime &&
         a.source == b.source;
}

// The name the programs' lists give a format id ("uxd": "Siemens uxd").
std::string_view FormatName(std::string_view id) {
  for (const kavit::Format& format : kavit::Formats()) {
    if (format.id == id) return format.name;
  }
  return "?";
}

void PrintScan(const kavit::ReadResult& read) {
  const kavit::Scan& scan = read.scan;
  std::cout << "format          " << read.format << " (" << FormatName(read.format) << ")\n"
            << "title           " << scan.title << '\n'
            << "2theta start    " << scan.twoThetaStart << '\n'
            << "2theta step     " << scan.twoThetaStep << '\n'
            << "2theta end      " << scan.twoThetaEnd << '\n'
            << "points          " << scan.size() << '\n'
            << "wavelengths     " << scan.alpha1;
  if (scan.alpha2 != 0) std::cout << ' ' << scan.alpha2 << " (ratio " << scan.ratio << ')';
  std::cout << "\nfirst counts   ";
  const std::size_t shown = std::min<std::size_t>(scan.size(), 3);
  for (std::size_t point = 0; point < shown; ++point) std::cout << ' ' << scan.intensities[point];
  std::cout << '\n';
  for (const std::string& note : read.notes) std::cout << "note            " << note << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: scan_info INPUT OUTPUT   (KAVIT " << kavit::Version() << ")\n";
    return 2;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];

  // Nothing throws for a file that cannot be read: the result says why, as the programs do.
  const kavit::ReadResult read = kavit::ReadScan(input);
  if (!read.ok()) {
    std::cerr << read.message << '\n';
    return 1;
  }

  // The same bytes from memory: the name only helps to tell the format, and is never opened.
  std::string bytes;
  if (!LoadFile(input, bytes)) {
    std::cerr << "cannot read " << input << '\n';
    return 1;
  }
  const kavit::ReadResult fromMemory = kavit::ReadScanFromMemory(bytes, input);
  if (!fromMemory.ok() || fromMemory.format != read.format || fromMemory.notes != read.notes ||
      !SameScan(fromMemory.scan, read.scan)) {
    std::cerr << "the file and its bytes in memory read differently\n";
    return 1;
  }

  PrintScan(read);

  // Read, lift intensities below 0.001, write: what the batch converter does for one file.
  const kavit::ConvertResult converted = kavit::ConvertFile(input, output);
  if (!converted.ok()) {
    std::cerr << converted.message << '\n';
    return 1;
  }
  std::cout << "wrote           " << output << " (" << converted.written.format << ")\n";
  for (const std::string& lost : converted.written.notes) {
    std::cout << "not written     " << lost << '\n';
  }
  return 0;
}
