// The compiled half of the Python module `kavit`: the library's calls with Python's values. The
// Python half (kavit/__init__.py) turns what these return into Scan objects and exceptions.
//
// While a file is read or written the interpreter's lock is let go, so that threads convert
// files in parallel. The arrays of a scan read are handed to numpy without a copy: each owns
// the vector it was read into.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavit/kavit.h"

namespace py = pybind11;

namespace {

// ScanNumber both tests against this and prints it in its message, so the two cannot drift apart.
constexpr std::int32_t kMostScans = 99999;  // as kavit-convert's --scan takes it

// A read-only numpy array that owns `values`.
template <typename T>
py::array_t<T> ArrayOwning(std::vector<T>&& values) {
  // The vector moves to the heap so that the buffer numpy is pointed at outlives this call. Moving
  // takes over the buffer, so the elements themselves are not copied.
  auto* owned = new std::vector<T>(std::move(values));
  // The capsule becomes the array's base object: numpy keeps a reference to it, and the vector is
  // deleted when the last array or view on it is gone. Without a base, pybind11 would copy the
  // data instead.
  py::capsule free(owned, [](void* held) { delete static_cast<std::vector<T>*>(held); });
  py::array_t<T> array(static_cast<py::ssize_t>(owned->size()), owned->data(), free);
  // An array built over a capsule starts out writeable, so the flag is cleared by hand. Slices
  // taken of it in Python inherit the read-only state.
  py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return array;
}

// Both halves stand together because kavit::SetAnswer takes the two at once. Read uses only
// `read`, Write only `write`, and Convert both.
struct Answers {
  kavit::ReadAnswers read;
  kavit::WriteAnswers write;
};

// Compares with the dashed spelling of the library's table, so a caller replaces '_' by '-' first.
// Null means that no option has this name.
const kavit::AnswerOption* OptionNamed(std::string_view name) {
  for (const kavit::AnswerOption& option : kavit::AnswerOptions()) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The names a call takes, for the message about one it does not.
std::string NamesTaken(bool reading, bool writing) {
  std::string names;
  for (const kavit::AnswerOption& option : kavit::AnswerOptions()) {
    // An option belongs to one side: a writing option is left out unless the call writes, a
    // reading one unless it reads. AnswersOf refuses by the same test, and the two must agree or
    // the message would list names the call does not take.
    if (option.forWriting ? !writing : !reading) continue;
    if (!names.empty()) names += ", ";
    for (const char c : option.name) names += c == '-' ? '_' : c;
  }
  return names;
}

// A number given for an answer the batch converter takes as text: its value, in single
// precision for the reals (a text would be read as its box reads it, and "1" in an F8.5 box is
// 0.00001; a Python 1 means one).
void SetNumber(Answers& answers, std::string_view name, const py::handle& value) {
  // Lines are counted, so a float is refused here even when it is whole, such as 2.0. True and
  // False, which Python counts as integers, were refused by the caller.
  if (name == "header-lines") {
    if (!py::isinstance<py::int_>(value)) {
      throw py::type_error("header_lines takes a whole number or its text");
    }
    // Taken as 64 bits so that a number such as 5000000000 still reaches the range test and gets
    // its message.
    const auto lines = value.cast<long long>();
    if (lines < 0 || lines > 99999) {
      throw py::value_error("header_lines takes 0 to 99999 lines, not " + std::to_string(lines));
    }
    answers.read.headerLines = static_cast<std::int32_t>(lines);
    return;
  }
  const double number = value.cast<double>();
  const auto real = static_cast<float>(number);
  // Both precisions are tested because 1e39 is finite as a double but infinite as a float, which
  // ends near 3.4e38.
  if (!std::isfinite(number) || !std::isfinite(real)) {
    throw py::value_error(std::string(name) + " takes a finite number, not " +
                          py::repr(value).cast<std::string>());
  }
  if (name == "alpha1") {
    answers.read.alpha1 = real;
  } else if (name == "alpha2") {
    answers.read.alpha2 = real;
  } else if (name == "ratio") {
    answers.read.ratio = real;
  } else if (name == "count-time") {
    answers.read.countTime = real;
  } else {
    // A name without a branch above ends here, so a new numeric option needs its own branch before
    // Python numbers are taken for it.
    throw py::type_error(std::string(name) + " takes a text");
  }
}

// The answers of a call, from its keyword arguments: named after kavit-convert's options with
// '_' for '-'; a text is read as the option's dialog box reads it, a switch is True or False.
Answers AnswersOf(const py::dict& keywords, std::string_view call, bool reading, bool writing) {
  Answers answers;
  for (const auto& [key, value] : keywords) {
    std::string name = py::str(key);
    // Only the copy is changed: the messages below quote `key`, so the user sees the spelling that
    // was typed.
    for (char& c : name) c = c == '_' ? '-' : c;
    const kavit::AnswerOption* option = OptionNamed(name);
    // An option of the other side is treated like a misspelt one: read() refuses a writing option,
    // while convert() takes both kinds.
    if (option == nullptr || (option->forWriting ? !writing : !reading)) {
      throw py::type_error(std::string(call) + "() got an unexpected keyword argument '" +
                           py::str(key).cast<std::string>() +
                           "' (its answers: " + NamesTaken(reading, writing) + ")");
    }
    if (option->value.empty()) {  // a switch
      // Only a real bool passes. A 1 or a text is refused instead of being taken for its truth
      // value.
      if (!py::isinstance<py::bool_>(value)) {
        throw py::type_error(py::str(key).cast<std::string>() + " is a switch: True or False");
      }
      // True is passed on with an empty text. False makes no call and leaves the default, just as
      // if the keyword had not been given.
      if (value.cast<bool>()) kavit::SetAnswer(answers.read, answers.write, name, "");
      continue;
    }
    if (py::isinstance<py::str>(value)) {
      // SetAnswer gives back nothing when it took the text, and otherwise the reason it did not,
      // which becomes the ValueError's message.
      if (const auto refused =
              kavit::SetAnswer(answers.read, answers.write, name, value.cast<std::string>())) {
        throw py::value_error(py::str(key).cast<std::string>() + ": " + *refused);
      }
      continue;
    }
    // In Python bool is a subclass of int, so it has to be ruled out explicitly or True would pass
    // as the number 1.
    const bool number = (py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value)) &&
                        !py::isinstance<py::bool_>(value);
    const bool textOnly = name == "title" || name == "output-title" || name == "columns";
    if (!number || textOnly) {
      throw py::type_error(py::str(key).cast<std::string>() + " takes " +
                           (textOnly ? "a text" : "a number or its text") + ", not " +
                           py::repr(value).cast<std::string>());
    }
    SetNumber(answers, name, value);
  }
  return answers;
}

// The range is tested on the 64-bit value, so the narrowing at the end cannot change it: 1 and
// 99999 pass, 0 and 100000 raise ValueError.
std::int32_t ScanNumber(long long scan) {
  if (scan < 1 || scan > kMostScans) {
    throw py::value_error("scan counts from 1 to " + std::to_string(kMostScans) + ", not " +
                          std::to_string(scan));
  }
  return static_cast<std::int32_t>(scan);
}

// Takes the scan as an rvalue because its two vectors are moved into the arrays. ScanFrom reads
// the same eleven keys, so a key renamed here has to be renamed there too.
py::dict ScanFields(kavit::Scan&& scan) {
  py::dict fields;
  fields["title"] = scan.title;
  fields["start"] = scan.twoThetaStart;
  fields["step"] = scan.twoThetaStep;
  fields["end"] = scan.twoThetaEnd;
  fields["intensity"] = ArrayOwning(std::move(scan.intensities));
  // A scan without sigmas gives None, not an empty array, and ScanFrom turns None back into an
  // empty vector.
  if (scan.sigmas.empty()) {
    fields["sigma"] = py::none();
  } else {
    fields["sigma"] = ArrayOwning(std::move(scan.sigmas));
  }
  fields["alpha1"] = scan.alpha1;
  fields["alpha2"] = scan.alpha2;
  fields["ratio"] = scan.ratio;
  fields["count_time"] = scan.countTime;
  fields["source"] = scan.source;
  return fields;
}

py::dict ReadFields(kavit::ReadResult&& read) {
  py::dict fields;
  fields["status"] = static_cast<std::int32_t>(read.status);
  fields["message"] = read.message;
  fields["line"] = read.line;
  fields["reason"] = read.reason;
  fields["notes"] = read.notes;
  fields["format"] = read.format;
  // Both branches are made py::object because a dict and None have no common type for the
  // conditional operator. A read that is not ok() hands over no scan, only its status, message and
  // notes.
  fields["scan"] =
      read.ok() ? py::object(ScanFields(std::move(read.scan))) : py::object(py::none());
  return fields;
}

// Serves Write and the written half of Convert, so Python finds the same four keys in both.
py::dict WriteFields(const kavit::WriteResult& written) {
  py::dict fields;
  fields["status"] = static_cast<std::int32_t>(written.status);
  fields["message"] = written.message;
  fields["notes"] = written.notes;
  fields["format"] = written.format;
  return fields;
}

// A float32 copy of a one-dimensional array of numbers.
std::vector<float> FloatsOf(const py::handle& values) {
  // `ensure` returns an empty array instead of throwing when the value cannot be converted, so one
  // test covers that and a wrong shape. c_style makes the values contiguous, which a slice such as
  // a[::2] is not, and the pointer range below depends on it.
  const auto array = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(values);
  if (!array || array.ndim() != 1) throw py::value_error("a scan's values are one-dimensional");
  return {array.data(), array.data() + array.size()};
}

// The Scan of the library from the fields a Python Scan keeps.
kavit::Scan ScanFrom(const py::dict& fields) {
  // A missing key or a value of the wrong type raises here, while the lock is still held and
  // before the library has been called.
  kavit::Scan scan;
  scan.title = fields["title"].cast<std::string>();
  scan.twoThetaStart = fields["start"].cast<float>();
  scan.twoThetaStep = fields["step"].cast<float>();
  scan.twoThetaEnd = fields["end"].cast<float>();
  scan.intensities = FloatsOf(fields["intensity"]);
  if (!fields["sigma"].is_none()) scan.sigmas = FloatsOf(fields["sigma"]);
  scan.alpha1 = fields["alpha1"].cast<float>();
  scan.alpha2 = fields["alpha2"].cast<float>();
  scan.ratio = fields["ratio"].cast<float>();
  scan.countTime = fields["count_time"].cast<float>();
  scan.source = fields["source"].cast<std::string>();
  return scan;
}

std::string_view CertaintyName(kavit::Certainty certainty) {
  // There is no default label, so compilers that check switches can warn when a certainty is
  // added. `none` shares the return below, which also ends the path on which no case matches.
  switch (certainty) {
    case kavit::Certainty::possible:
      return "possible";
    case kavit::Certainty::likely:
      return "likely";
    case kavit::Certainty::certain:
      return "certain";
    case kavit::Certainty::none:
      break;
  }
  return "none";
}

// Reads from a path (str) or from bytes, the lock let go while the library reads. The bytes
// stay alive in `source` for the whole reading.
py::dict Read(const py::object& source, const std::string& name, const std::string& format,
              long long scan, const py::dict& keywords) {
  // The answers and the scan number are checked first because they touch Python objects and may
  // raise, and both need the interpreter's lock.
  Answers answers = AnswersOf(keywords, "read", true, false);
  answers.read.scan = ScanNumber(scan);
  const kavit::ReadOptions options{.format = format, .answers = answers.read};
  kavit::ReadResult read;
  if (py::isinstance<py::bytes>(source)) {
    const std::string_view bytes = source.cast<std::string_view>();
    // The release ends with this block, so ReadFields below has the lock again when it makes its
    // Python objects. `name` is used only in this branch.
    py::gil_scoped_release unlocked;
    read = kavit::ReadScanFromMemory(bytes, name, options);
  } else {
    const std::string path = source.cast<std::string>();
    py::gil_scoped_release unlocked;
    read = kavit::ReadScan(path, options);
  }
  return ReadFields(std::move(read));
}

py::dict Write(const py::dict& fields, const std::string& path, const std::string& format,
               const py::dict& keywords) {
  // Keywords and fields are turned into C++ values before the lock is let go, so a bad argument
  // raises before the library opens anything.
  const Answers answers = AnswersOf(keywords, "write", false, true);
  const kavit::Scan scan = ScanFrom(fields);
  kavit::WriteResult written;
  {
    py::gil_scoped_release unlocked;
    written = kavit::WriteScan(scan, path, format, answers.write);
  }
  return WriteFields(written);
}

py::dict Convert(const std::string& source, const std::string& target,
                 const std::string& fromFormat, const std::string& toFormat, long long scan,
                 const py::dict& keywords) {
  const Answers answers = AnswersOf(keywords, "convert", true, true);
  kavit::ConvertOptions options{
      .from = fromFormat, .to = toFormat, .read = answers.read, .write = answers.write};
  // The number goes into the read answers held by `options`, after they were copied from the
  // keywords' answers.
  options.read.scan = ScanNumber(scan);
  kavit::ConvertResult converted;
  {
    py::gil_scoped_release unlocked;
    converted = kavit::ConvertFile(source, target, options);
  }
  py::dict result;
  result["status"] = static_cast<std::int32_t>(converted.status);
  result["message"] = converted.message;
  // Taken while `converted` is still whole, since the next statement moves its read half away.
  result["notes"] = converted.notes();
  py::dict read = ReadFields(std::move(converted.read));
  read["scan"] = py::none();  // a conversion hands back no arrays
  result["read"] = read;
  result["written"] = WriteFields(converted.written);
  return result;
}

py::dict Detect(const py::object& source, const std::string& name) {
  kavit::Detection detection;
  if (py::isinstance<py::bytes>(source)) {
    const std::string_view bytes = source.cast<std::string_view>();
    py::gil_scoped_release unlocked;
    detection = kavit::DetectFormatInMemory(bytes, name);
  } else {
    const std::string path = source.cast<std::string>();
    py::gil_scoped_release unlocked;
    detection = kavit::DetectFormat(path);
  }
  py::dict result;
  result["format"] = detection.format;
  result["certainty"] = CertaintyName(detection.certainty);
  result["looks_like"] = detection.looksLike;
  result["by_extension"] = detection.byExtension;
  result["by_content"] = detection.byContent;
  result["content_disagrees"] = detection.contentDisagrees;
  return result;
}

py::list Formats() {
  py::list formats;
  for (const kavit::Format& format : kavit::Formats()) {
    formats.append(
        py::make_tuple(format.id, format.name, format.extension, format.canRead, format.canWrite));
  }
  return formats;
}

py::dict StepOfPositions(const py::handle& positions) {
  const auto array =
      py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(positions);
  if (!array || array.ndim() != 1) throw py::value_error("two_theta is one-dimensional");
  // The span only borrows the array's memory, so `array` has to live until the call returns. The
  // positions stay doubles: a float near 80 is good to only about 0.000008, which would blur the
  // deviation being measured.
  kavit::PositionsStep step = kavit::StepOfPositions(
      std::span<const double>(array.data(), static_cast<std::size_t>(array.size())));
  py::dict result;
  result["status"] = static_cast<std::int32_t>(step.status);
  result["message"] = step.message;
  result["start"] = step.start;
  result["step"] = step.step;
  result["end"] = step.end;
  result["largest_deviation"] = step.largestDeviation;
  result["tolerance"] = step.tolerance;
  result["notes"] = step.notes;
  return result;
}

}  // namespace

// The name has to match that of the built extension file, because Python looks for the function
// PyInit__kavit in it.
PYBIND11_MODULE(_kavit, module) {
  module.doc() = "The compiled calls of kavit; use the module kavit.";
  // No argument has a default, and `answers` is one dict rather than keywords of its own, so the
  // caller passes everything.
  module.def("read", &Read, py::arg("source"), py::arg("name"), py::arg("format"), py::arg("scan"),
             py::arg("answers"));
  module.def("write", &Write, py::arg("fields"), py::arg("path"), py::arg("format"),
             py::arg("answers"));
  module.def("convert", &Convert, py::arg("source"), py::arg("target"), py::arg("from_format"),
             py::arg("to_format"), py::arg("scan"), py::arg("answers"));
  module.def("detect", &Detect, py::arg("source"), py::arg("name"));
  module.def("formats", &Formats);
  module.def("step_of_positions", &StepOfPositions, py::arg("positions"));
  module.def("answer_options", [] {
    py::list options;
    // A tuple is read by position, so its order is fixed: name, value, help, layout, forWriting.
    // Names keep their dashes here, and an empty value marks a switch.
    for (const kavit::AnswerOption& option : kavit::AnswerOptions()) {
      options.append(
          py::make_tuple(option.name, option.value, option.help, option.layout, option.forWriting));
    }
    return options;
  });
  module.attr("MOST_POINTS") = kavit::kMostPoints;
  module.attr("__version__") = std::string(kavit::Version());
}
