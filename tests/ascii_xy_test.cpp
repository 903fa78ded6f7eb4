/*
 * Checks the reading and writing of x-y text files, first through the codec with scripted answers
 * to its dialogs, then through the batch converter with command-line options. The fixture's read
 * and write script the question, run the codec and leave the results in the pattern `p`, the
 * written text or the session's notes. `p` lasts through a whole test, so cases set markers in it
 * beforehand, and one test relies on what stays behind. The batch tests work without the fixture
 * and compare exit status, error lines and whole files in a temporary directory.
 */
#include "formats/ascii_xy.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/batch_converter.h"
#include "tests/test_support.h"
#include "ui/option_dialogs.h"

namespace kavit {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The id of the button with which the scripted user accepts a dialog.
constexpr int kOk = 1;

// The result has exactly `width` characters: resize adds blanks to a shorter text and cuts a
// longer one.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// A value right-aligned in a 15-column field, as a fixed-column x-y file holds it.
std::string Field15(const std::string& value) {
  // "10.0" gets 11 blanks in front. The value must not be longer than 15 characters, because the
  // unsigned subtraction would wrap round to a huge count.
  return std::string(15 - value.size(), ' ') + value;
}

// What the user types into the x-y input question; a box left out is accepted as it opens.
struct InputAnswers {
  // The tables below fill these fields by position as title, count time, header lines and sigma,
  // so a new field belongs at the end. An empty optional means the box is not touched at all.
  std::optional<std::string> title;
  std::optional<std::string> countTime;
  std::optional<std::string> headerLines;
  bool readSigma = false;
};

// What the user does with the ascii output question.
struct OutputAnswers {
  // True means that the box is left as it opens, which is ticked; write() acts only on false. For
  // `writeSigma` it is the other way round.
  bool writeTitle = true;
  std::optional<std::string> title;
  bool writeSigma = false;
};

// The functions read and write hide those of the base class. A test that scripts the question
// itself calls CodecFixture::read or CodecFixture::write by name.
class XyFixture : public test::CodecFixture {
 protected:
  XyFixture() : CodecFixture(ReadAsciiXy, WriteAsciiXy) {}

  // The input question answered as given, on every read of the test: a file that ends before
  // the question leaves no answer for the next read.
  ConversionStatus read(const std::string& text, const InputAnswers& answers = {}) {
    // The answers are captured by value: the default argument is a temporary, and the player stays
    // set after this function has returned.
    t.toolkit.setPlayer(xy_input_dialog::kTemplate, [answers](MemoryUser& user) {
      if (answers.title) user.type(xy_input_dialog::kTitle, *answers.title);
      if (answers.countTime) user.type(xy_input_dialog::kCountTime, *answers.countTime);
      if (answers.headerLines) user.type(xy_input_dialog::kHeaderLines, *answers.headerLines);
      if (answers.readSigma) user.tick(xy_input_dialog::kReadSigma, true);
      user.press(kOk);
    });
    return CodecFixture::read(text);
  }

  ConversionStatus write(const OutputAnswers& answers = {}) {
    // The title line is unticked before a title is typed, so a case with both shows what becomes
    // of a title typed while the line is off.
    t.toolkit.queuePlay(ascii_output_dialog::kTemplate, [answers](MemoryUser& user) {
      if (!answers.writeTitle) user.tick(ascii_output_dialog::kWriteTitle, false);
      if (answers.title) user.type(ascii_output_dialog::kTitle, *answers.title);
      if (answers.writeSigma) user.tick(ascii_output_dialog::kWriteSigma, true);
      user.press(kOk);
    });
    return CodecFixture::write();
  }

  // A scan of 10 degrees onwards in steps of 0.02 with the given intensities and sigmas.
  void scan(const std::vector<float>& intensities, const std::vector<float>& sigmas = {}) {
    // Leaves twoThetaEnd and the entries past the new count as they were. The writer's positions
    // are start plus index times step, so the third point stands at 10.04.
    p.title.assign("Quartz");
    p.twoThetaStart = 10.0F;
    p.twoThetaStep = 0.02F;
    p.pointCount = static_cast<std::int32_t>(intensities.size());
    for (std::size_t i = 0; i < intensities.size(); ++i) {
      p.intensities[i] = intensities[i];
      // A sigma of 0 stands for none known, and the writer then derives one from the intensity. A
      // shorter sigma list is therefore filled up with zeros.
      p.sigmas[i] = i < sigmas.size() ? sigmas[i] : 0.0F;
    }
  }
};

TEST_F(XyFixture, ReadsPointsAsTheQuestionsAreAnswered) {
  // Exactly as many header lines as the first five digits of "123456" give. If all six counted,
  // the file would end among its header lines instead of giving the points at 20.0 and 20.5.
  std::vector<std::string> manyHeaderLines(12345, "header line");
  manyHeaderLines.insert(manyHeaderLines.end(), {"20.0,1", "20.5,2"});
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    InputAnswers answers;
    std::string title;
    float countTime;
    float start, end, step;
    std::vector<float> intensities;
    std::vector<float> sigmas;
  };
  // clang-format off
  const std::vector<Case> cases{
      {"accepted unchanged: the first line is the title and the first point",
       {"10.000,100", "10.020,200", "10.040,300"}, {},
       "10.000,100", 1.0F, 10.0F, 10.04F, 0.02F, {100, 200, 300}, {0, 0, 0}},
      {"a comma ends a field early; whole numbers need no point",
       {"10.02,234", "  10.040,  234.500"}, {},
       "10.02,234", 1.0F, 10.02F, 10.04F, 0.02F, {234, 234.5F}, {0, 0}},
      {"values standing in their 15-column fields",
       {Field15("10.0") + Field15("5.5"), Field15("10.5") + Field15("-6")}, {},
       Field15("10.0") + Field15("5.5"), 1.0F, 10.0F, 10.5F, 0.5F, {5.5F, -6}, {0, 0}},
      {"a blank inside a field joins its digits when the file stands in the fields",
       {"10.00,1", "10.04,  2 34"}, {},
       "10.00,1", 1.0F, 10.0F, 10.04F, 0.04F, {1, 234}, {0, 0}},
      {"header lines skipped; title and count time as typed",
       {"Quartz run 7", "2theta counts", "10.0,5", "10.5,6", "11.0,7"}, {"Quartz", "2.5", "2"},
       "Quartz", 2.5F, 10.0F, 11.0F, 0.5F, {5, 6, 7}, {0, 0, 0}},
      {"a skipped first line is still the proposed title",
       {"My scan", "10,1", "11,2"}, {{}, "60", "1"},
       "My scan", 60.0F, 10.0F, 11.0F, 1.0F, {1, 2}, {0, 0}},
      {"a count time of 0 becomes one second per step",
       {"10,1", "11,2"}, {{}, "0", {}},
       "10,1", 1.0F, 10.0F, 11.0F, 1.0F, {1, 2}, {0, 0}},
      {"a negative header-line count skips no line",
       {"10,1", "11,2"}, {{}, {}, "-3"},
       "10,1", 1.0F, 10.0F, 11.0F, 1.0F, {1, 2}, {0, 0}},
      {"123456 header lines are read as 12345",
       manyHeaderLines, {{}, {}, "123456"},
       "header line", 1.0F, 20.0F, 20.5F, 0.5F, {1, 2}, {0, 0}},
      {"a sigma column; a line with two values has no sigma",
       {"10.0,100,10", "10.1,200", "10.2,300,17.5"}, {{}, {}, {}, true},
       "10.0,100,10", 1.0F, 10.0F, 10.2F, 0.1F, {100, 200, 300}, {10, 0, 17.5F}},
      {"a sigma column that is not asked for is not read",
       {"10.0,100,10", "10.1,200,abc"}, {},
       "10.0,100,10", 1.0F, 10.0F, 10.1F, 0.1F, {100, 200}, {0, 0}},
      {"one data line: one point with step 0",
       {"Title", "12.5,40"}, {{}, {}, "1"},
       "Title", 1.0F, 12.5F, 12.5F, 0.0F, {40}, {0}},
      {"blank lines are no points",
       {"10,1", "", " \t ", "10.02,2", "", ""}, {},
       "10,1", 1.0F, 10.0F, 10.02F, 0.02F, {1, 2}, {0, 0}},
      {"nothing after column 60 is read",
       {Padded("10.0,5", 60) + "more than sixty columns", Padded("10.5,6", 60) + "x,y,z"}, {},
       "10.0,5", 1.0F, 10.0F, 10.5F, 0.5F, {5, 6}, {0, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 9 is a marker: where a case expects 0, the reader must have stored that 0 itself.
    p.sigmas.fill(9.0F);  // left from an earlier conversion
    // Asserted, not just expected: after a failed read the fields compared below would be those of
    // the case before.
    ASSERT_EQ(read(CrLf(c.lines), c.answers), ConversionStatus::success);
    // The title always fills 60 characters, so the expected one is padded or cut to that width
    // before it is compared.
    EXPECT_EQ(p.title.view(), Padded(c.title, 60).substr(0, 60));
    EXPECT_EQ(p.countTime, c.countTime);
    ASSERT_EQ(p.pointCount, static_cast<std::int32_t>(c.intensities.size()));
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_EQ(p.twoThetaEnd, c.end);
    // The exact comparison holds because the step was rounded: in single precision (10.04 - 10) /
    // 2 is not quite 0.02, but rounded to four decimals it becomes the same float as the literal.
    EXPECT_EQ(p.twoThetaStep, c.step);
    for (std::size_t i = 0; i < c.intensities.size(); ++i) {
      EXPECT_EQ(p.intensities[i], c.intensities[i]) << i;
      EXPECT_EQ(p.sigmas[i], c.sigmas[i]) << i;
    }
    // The wavelength question, accepted as it opens.
    EXPECT_EQ(p.wavelength1, 1.5405F);
    EXPECT_EQ(p.wavelength2, 1.5443F);
    EXPECT_EQ(p.intensityRatio, 0.5F);
  }
}

// The mean spacing, kept as the points give it where four decimals would carry the last point
// away from the file's last 2-theta.
float Spacing(float first, float last, std::size_t points) {
  // Worked out in double precision and narrowed once, since the result is compared exactly. From 7
  // to 33.26 over 1001 points it gives 26.26 / 1000 = 0.02626. At least two points are needed, or
  // the divisor is 0.
  return static_cast<float>((static_cast<double>(last) - static_cast<double>(first)) /
                            static_cast<double>(points - 1));
}

TEST_F(XyFixture, TheStepIsTheMeanSpacingRoundedToFourDecimalsWhenTheEndStaysPut) {
  // D in the notes is the spacing in ten-thousandths before rounding: 69.9996 / 3500 gives
  // 199.9988, which rounds to 200 and so to 0.02. From 0 to 1 in 4001 lines the spacing is
  // 0.00025; as 0.0003 it would end at 1.2, so it is kept unrounded.
  struct Case {
    const char* first;
    const char* last;
    std::size_t lines;
    float step;
  };
  // clang-format off
  const std::vector<Case> cases{
      {"10.000", "80.000", 3501, 0.02F},
      {"10.000", "79.9996", 3501, 0.02F},  // D = 199.9988: 0.0004 off at the end
      {"0", "0.00025", 2, 0.0003F},        // D = 2.5: halves go away from zero
      {"0.00025", "0", 2, -0.0003F},       // D = -2.5
      // Rounded, the step would put the last point 0.0014 away from 79.9986.
      {"10.000", "79.9986", 3501, Spacing(10.0F, 79.9986F, 3501)},
      // 0.02626 as 0.0263 ends a thousand steps 0.04 degrees too far.
      {"7", "33.26", 1001, Spacing(7.0F, 33.26F, 1001)},
      {"0", "1", 4001, Spacing(0.0F, 1.0F, 4001)},
      {"1", "0", 4001, Spacing(1.0F, 0.0F, 4001)},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " to " + c.last);
    // The positions between the first and the last line lie on the line between them, printed
    // to seven decimals.
    const double first = std::stod(c.first);
    // Divided by the gaps, not the lines: 3501 lines have 3500 steps between them.
    const double spacing = (std::stod(c.last) - first) / static_cast<double>(c.lines - 1);
    std::vector<std::string> lines(c.lines);
    // Leaves out the first and last line, which are set below from the case's own spelling. With
    // two lines the loop does not run at all.
    for (std::size_t i = 1; i + 1 < c.lines; ++i) {
      std::array<char, 32> digits{};
      const auto end =
          std::to_chars(digits.data(), digits.data() + digits.size(),
                        first + static_cast<double>(i) * spacing, std::chars_format::fixed, 7)
              .ptr;
      lines[i] = std::string(digits.data(), end) + ",1";
    }
    lines.front() = std::string(c.first) + ",1";
    lines.back() = std::string(c.last) + ",1";
    ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
    EXPECT_EQ(p.pointCount, static_cast<std::int32_t>(c.lines));
    EXPECT_EQ(p.twoThetaStep, c.step);
    // Guards the table itself: a step of 0 is what a single point gives, so no case here may
    // expect it.
    EXPECT_NE(c.step, 0.0F);
  }
}

// A file whose steps change (by turns, or where two ranges were merged) is refused, not spread
// evenly between its ends; positions printed to fewer decimals than the step needs are kept
// within a unit of their last decimal (their own printing and that of the ends), and the largest
// deviation is noted.
TEST_F(XyFixture, PositionsOffAConstantStepAreRefusedBeyondTheTolerance) {
  // Builds a file from a start and a list of steps. The positions are summed unrounded and only
  // their printing is cut to `decimals`, so the printing errors do not add up.
  const auto lines = [](double first, const std::vector<double>& steps, int decimals) {
    std::vector<std::string> text{"Title"};
    double x = first;
    // Runs once more than there are steps, because n steps lie between n + 1 points. The last turn
    // therefore adds nothing to x.
    for (std::size_t i = 0; i <= steps.size(); ++i) {
      std::array<char, 32> digits{};
      const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), x,
                                     std::chars_format::fixed, decimals)
                           .ptr;
      text.push_back(std::string(digits.data(), end) + " 100");
      if (i < steps.size()) x += steps[i];
    }
    return CrLf(text);
  };
  std::vector<double> byTurns;
  // The mean step is 0.0875, so the second point, at 10.075, lies 0.0125 below the even line at
  // 10.0875. That is far beyond the 0.001 that three decimals allow.
  for (int i = 0; i < 40; ++i) byTurns.push_back(i % 2 == 0 ? 0.075 : 0.1);
  std::vector<double> merged(50, 0.02);
  // The mean of both ranges is 0.035. At the joint, after 50 steps, the position is 11.00 where an
  // even line would stand at 11.75.
  merged.insert(merged.end(), 50, 0.05);
  // A step of 0.0013333 printed to three decimals: 0.00033 off the line at most.
  const std::vector<double> thirds(30, 0.004 / 3.0);
  const std::string kUneven = "THE 2-THETA POSITIONS ARE NOT EVENLY STEPPED";
  struct Case {
    const char* name;
    std::string text;
    ConversionStatus status;
    std::string said;  // the note on the positions, or the refusal
  };
  // For the thirds, the second position 0.5013333 is printed as 0.501 with three decimals, 0.00033
  // off, and as 0.5013 with four, 0.000033 off. The last one, 0.54, is exact either way, so the
  // ends do not shift the line.
  const std::vector<Case> cases{
      {"steps of 0.075 and 0.1 by turns", lines(10.0, byTurns, 3), ConversionStatus::notThisFormat,
       kUneven},
      {"two ranges merged", lines(10.0, merged, 2), ConversionStatus::notThisFormat, kUneven},
      {"a third of a thousandth printed to three decimals", lines(0.5, thirds, 3),
       ConversionStatus::success,
       "the 2-theta positions lie up to 0.00033 degrees off a constant step"},
      {"the same printed to four decimals", lines(0.5, thirds, 4), ConversionStatus::success,
       "the 2-theta positions lie up to 0.000033 degrees off a constant step"},
      {"an even step", lines(10.0, std::vector<double>(30, 0.02), 3), ConversionStatus::success,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session lasts through all cases and the whole list of notes is compared, so notes of the
    // case before have to go.
    t.session->readingNotes.clear();
    InputAnswers answers;
    answers.headerLines = "1";
    ASSERT_EQ(read(c.text, answers), c.status);
    if (c.status == ConversionStatus::success) {
      // An even file must leave no note at all, which is not the same as one empty note.
      EXPECT_EQ(t.session->readingNotes,
                c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
    } else {
      EXPECT_EQ(t.session->refusal, c.said);
    }
  }
}

// The first data line shows how a file's numbers stand; files of other programs separate them by
// blanks or tabs in columns of any width, which the 15-column fields would cut or join.
TEST_F(XyFixture, ReadsNumbersSeparatedByBlanksOrTabs) {
  // Compare the earlier case "10.04,  2 34", read as 234: there the first data line has a comma
  // and the blank falls inside a field. Here "10.000 234" is itself the first data line, so the
  // blank separates two numbers for the whole file.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool readSigma;
    float start, end;
    std::vector<float> intensities;
    std::vector<float> sigmas;
  };
  // clang-format off
  const std::vector<Case> cases{
      {"tabs", {"1.78897", "7.00\t3690", "7.02\t3816", "7.04\t3772"}, false,
       7.0F, 7.04F, {3690, 3816, 3772}, {0, 0, 0}},
      {"twelve-column x, y, e: the third column read as the sigma",
       {"x y e", "      8.0100   2085.5161     40.0839", "      8.0200   2037.0797     39.5867",
        "", ""}, true,
       8.01F, 8.02F, {2085.5161F, 2037.0797F}, {40.0839F, 39.5867F}},
      {"twelve-column x, y, e: the third column not asked for",
       {"x y e", "      8.0100   2085.5161     40.0839", "      8.0200   2037.0797     39.5867"},
       false, 8.01F, 8.02F, {2085.5161F, 2037.0797F}, {0, 0}},
      {"full precision, one blank between",
       {"'Id: export'", "7.31500005722046 -0.0230666073326672",
        "7.3200000571087 -0.0163213250752074"}, false,
       7.315F, 7.32F, {-0.0230666073326672F, -0.0163213250752074F}, {0, 0}},
      {"a blank inside what would be a field: two numbers",
       {"header", "10.000 234", "10.04 1"}, false, 10.0F, 10.04F, {234, 1}, {0, 0}},
      {"a sigma missing from a line is none known",
       {"header", "10.0\t100\t10", "10.1\t200"}, true, 10.0F, 10.1F, {100, 200}, {10, 0}},
      {"later lines may use commas or other widths",
       {"header", "10.0 100", "10.1,200", "      10.2                       300"}, false,
       10.0F, 10.2F, {100, 200, 300}, {0, 0, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.sigmas.fill(9.0F);
    // Each file has one header line, skipped by this "1", so its second line is the one that shows
    // how the numbers stand. In the first case the skipped line is a number too and must not
    // become a point.
    ASSERT_EQ(read(CrLf(c.lines), {{}, {}, "1", c.readSigma}), ConversionStatus::success);
    ASSERT_EQ(p.pointCount, static_cast<std::int32_t>(c.intensities.size()));
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_EQ(p.twoThetaEnd, c.end);
    for (std::size_t i = 0; i < c.intensities.size(); ++i) {
      EXPECT_EQ(p.intensities[i], c.intensities[i]) << i;
      EXPECT_EQ(p.sigmas[i], c.sigmas[i]) << i;
    }
  }
}

TEST_F(XyFixture, SeparatedNumbersThatMakeNoPointEndTheRead) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // The number of lines read before the bad one, header lines included. In the first case
    // "header", "10.0" and "10.1" make 3.
    std::int32_t errorLine;
  };
  // The last value, 1e39, is a well-formed number but lies above the largest float, about 3.4e38.
  // It has to end the read as a word does, not be stored as infinity.
  const std::vector<Case> cases{
      {"a line with one number", {"header", "10.0\t1", "10.1\t2", "10.2"}, 3},
      {"a word", {"header", "10.0\t1", "end of data"}, 2},
      {"a number beyond single precision", {"header", "10.0\t1", "10.1\t1e39"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No count of lines can be -1, so a reader that fails without setting the line is noticed.
    p.errorLine = -1;
    EXPECT_EQ(read(CrLf(c.lines), {{}, {}, "1", false}), ConversionStatus::conversionError);
    EXPECT_EQ(p.errorLine, c.errorLine);
  }
}

TEST_F(XyFixture, ARealTabSeparatedFileReadsWhole) {
  // Tutorial_04.xye: a wavelength line, then 2-theta and counts separated by a tab.
  const std::string text = ReadFile(std::string(KAVIT_TEST_DATA_DIR) + "/Tutorial_04.xye");
  // Stops here when there is no text to read, so that the failure is not put down to the reader.
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(read(text, {{}, {}, "1", false}), ConversionStatus::success);
  // From 7 to 61 degrees in steps of 0.02 there are 54 / 0.02 = 2700 steps, and so 2701 points.
  ASSERT_EQ(p.pointCount, 2701);
  EXPECT_EQ(p.twoThetaStart, 7.0F);
  EXPECT_EQ(p.twoThetaEnd, 61.0F);
  EXPECT_EQ(p.twoThetaStep, 0.02F);
  EXPECT_EQ(std::vector<float>(p.intensities.begin(), p.intensities.begin() + 3),
            (std::vector<float>{3690, 3816, 3772}));
  // The last three points, at indexes 2698 to 2700, show that the file was read to its end and
  // that no line was lost or doubled on the way.
  EXPECT_EQ(std::vector<float>(p.intensities.begin() + 2698, p.intensities.begin() + 2701),
            (std::vector<float>{360, 343, 331}));
}

TEST_F(XyFixture, FailuresEndTheReadWithTheirStatusAndLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    InputAnswers answers;
    std::int32_t maxPoints;
    ConversionStatus status;
    std::int32_t errorLine;  // -1: left as it was
  };
  // The last three cases share a limit of 3 points. The limit is tested before a line is read as
  // numbers: the fourth line "x" gives tooManyPoints, not conversionError, and leaves the error
  // line alone. Three lines exactly are still a success.
  const std::vector<Case> cases{
      {"an empty file", {}, {}, 100000, ConversionStatus::unexpectedEnd, -1},
      {"the file ends among the header lines",
       {"a", "b"},
       {{}, {}, "3", false},
       100000,
       ConversionStatus::unexpectedEnd,
       -1},
      {"header lines and no data line",
       {"a", "b"},
       {{}, {}, "2", false},
       100000,
       ConversionStatus::unexpectedEnd,
       -1},
      {"a word in a data line",
       {"title", "10,1", "11,2", "12,x", "13,4"},
       {{}, {}, "1", false},
       100000,
       ConversionStatus::conversionError,
       3},
      {"a malformed first line without header lines",
       {"10.0.1,5", "11,2"},
       {},
       100000,
       ConversionStatus::conversionError,
       0},
      {"a bad sigma when sigmas are read",
       {"10,1,2", "11,1,abc"},
       {{}, {}, {}, true},
       100000,
       ConversionStatus::conversionError,
       1},
      {"more lines than the data set holds",
       {"10,1", "11,2", "12,3", "13,4"},
       {},
       3,
       ConversionStatus::tooManyPoints,
       -1},
      {"a bad line past the limit is still one too many",
       {"10,1", "11,2", "12,3", "x"},
       {},
       3,
       ConversionStatus::tooManyPoints,
       -1},
      {"exactly as many lines as it holds",
       {"10,1", "11,2", "12,3"},
       {},
       3,
       ConversionStatus::success,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.maxPoints = c.maxPoints;
    p.errorLine = -1;
    // A marker in the first place past the limit of 3. It is checked in every case, so a new case
    // with the larger limit must not store a fourth point.
    p.intensities[3] = -7.0F;
    EXPECT_EQ(read(CrLf(c.lines), c.answers), c.status);
    EXPECT_EQ(p.errorLine, c.errorLine);
    EXPECT_EQ(p.intensities[3], -7.0F);  // nothing stored past the limit of 3
  }
}

TEST_F(XyFixture, QuestionsAreAskedWhereTheFileNeedsThem) {
  // Reading: the x-y input question offers the first line, already read; the wavelength
  // question follows once the header lines have been skipped.
  std::string offered;
  // Scripted here and not through this fixture's read(), because the title box has to be looked at
  // before anything is typed. `offered` is filled while CodecFixture::read runs and may be
  // compared only afterwards.
  t.toolkit.queuePlay(xy_input_dialog::kTemplate, [&offered](MemoryUser& user) {
    offered = user.text(xy_input_dialog::kTitle);
    user.type(xy_input_dialog::kHeaderLines, "1");
    user.press(kOk);
  });
  EXPECT_EQ(CodecFixture::read(CrLf({"Corundum plate", "25.0,3"})), ConversionStatus::success);
  EXPECT_EQ(offered, "Corundum plate");
  std::vector<int> asked;
  // The toolkit lists the dialogs in the order they were shown, so comparing the whole list checks
  // both the order and that no further question was asked.
  for (const ShownDialog& shown : t.toolkit.shown()) asked.push_back(shown.templateId);
  EXPECT_EQ(asked, (std::vector<int>{xy_input_dialog::kTemplate, wavelength_dialog::kTemplate}));

  // A file that ends among its header lines is not asked for wavelengths.
  t.toolkit.clearShown();
  // Five header lines are asked for and the file has one, so it ends while they are being skipped,
  // before the point where wavelengths would be asked.
  EXPECT_EQ(read(CrLf({"only line"}), {{}, {}, "5", false}), ConversionStatus::unexpectedEnd);
  ASSERT_EQ(t.toolkit.shown().size(), 1U);
  EXPECT_EQ(t.toolkit.shown()[0].templateId, xy_input_dialog::kTemplate);

  // Writing: the ascii output question comes before anything reaches the file.
  WriteFile(dir.file("out"), "older content\r\n");
  std::string fileWhileAsked;
  t.toolkit.queuePlay(ascii_output_dialog::kTemplate, [&](MemoryUser& user) {
    // Read while the dialog is still open. A writer that opened its file before asking would
    // already have emptied it, and the older content would be gone.
    fileWhileAsked = ReadFile(dir.file("out"));
    user.press(kOk);
  });
  scan({5});
  EXPECT_EQ(CodecFixture::write(), ConversionStatus::success);
  EXPECT_EQ(fileWhileAsked, "older content\r\n");
  EXPECT_EQ(written(), CrLf({Padded("Quartz", 60), "   10.000,     5.000"}));
}

TEST_F(XyFixture, FieldsTheReaderDoesNotReachKeepThePreviousConversion) {
  // Fills three points with sigmas. The third one, 300 with a sigma of 30, is what the shorter
  // second file must leave standing.
  ASSERT_EQ(read(CrLf({"10,100,10", "11,200,20", "12,300,30"}), {{}, {}, {}, true}),
            ConversionStatus::success);
  // A second file without sigmas, in the same run and without the driver clearing them: its
  // points have no sigma, and what lies past its points stays.
  ASSERT_EQ(read(CrLf({"20,1", "20.5,2"}), {{}, "3", {}, false}), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 2);
  EXPECT_EQ(p.sigmas[0], 0.0F);
  EXPECT_EQ(p.sigmas[1], 0.0F);
  EXPECT_EQ(p.intensities[2], 300.0F);
  EXPECT_EQ(p.sigmas[2], 30.0F);

  // A read that fails in its data: the questions have set title and count time, the first point
  // is stored, but the scan fields are those of the file before.
  p.errorLine = -1;
  ASSERT_EQ(read(CrLf({"30,7", "bad"}), {"Third", "4", {}, false}),
            ConversionStatus::conversionError);
  EXPECT_EQ(p.errorLine, 1);
  EXPECT_EQ(p.title.trimmed(), "Third");
  EXPECT_EQ(p.countTime, 4.0F);
  EXPECT_EQ(p.intensities[0], 7.0F);
  // Had the reader set these fields line by line, the count would be 1 and the start 30. They are
  // filled in only once the last line has been read.
  EXPECT_EQ(p.pointCount, 2);
  EXPECT_EQ(p.twoThetaStart, 20.0F);
  EXPECT_EQ(p.twoThetaEnd, 20.5F);
  EXPECT_EQ(p.twoThetaStep, 0.5F);
}

TEST_F(XyFixture, WritesTheLinesAsTheQuestionIsAnswered) {
  struct Case {
    const char* name;
    std::vector<float> intensities;
    std::vector<float> sigmas;
    OutputAnswers answers;
    std::vector<std::string> lines;
    // What `p` holds after the write: an edited title is taken over only when the title line is
    // written, so "Ignored" leaves "Quartz" in place.
    std::string titleAfter;
  };
  // Derived sigmas are worked from the intensity's size: 234.5 gives 15.313 and -16 gives 4. Zero
  // gives 1, not 0. In the given sigmas 0.0009 counts as none, so the second point gets the root
  // of 25. Negative zero is printed without its sign.
  const std::vector<Case> cases{
      {"accepted unchanged: a title line and no sigma column",
       {100, 234.5F},
       {},
       {},
       {Padded("Quartz", 60), "   10.000,   100.000", "   10.020,   234.500"},
       "Quartz"},
      {"a derived sigma is the square root of the intensity",
       {1, 4, 234.5F},
       {},
       {false, {}, true},
       {"   10.000,     1.000,     1.000", "   10.020,     4.000,     2.000",
        "   10.040,   234.500,    15.313"},
       "Quartz"},
      {"given sigmas are written; one below 0.001 is none",
       {100, 25},
       {12.25F, 0.0009F},
       {false, {}, true},
       {"   10.000,   100.000,    12.250", "   10.020,    25.000,     5.000"},
       "Quartz"},
      {"a negative intensity without sigma: square root of its magnitude; zero: 1",
       {-16, 0, -0.0F},
       {},
       {false, {}, true},
       {"   10.000,   -16.000,     4.000", "   10.020,     0.000,     1.000",
        "   10.040,     0.000,     1.000"},
       "Quartz"},
      {"an edited title is written and kept",
       {7},
       {},
       {true, "Silicon standard", false},
       {Padded("Silicon standard", 60), "   10.000,     7.000"},
       "Silicon standard"},
      {"a title typed with the title line unticked changes nothing",
       {7},
       {},
       {false, "Ignored", false},
       {"   10.000,     7.000"},
       "Quartz"},
      {"no points: only the title line", {}, {}, {}, {Padded("Quartz", 60)}, "Quartz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets title, intensities and sigmas afresh, since an edited title from the case before would
    // otherwise still be in `p`.
    scan(c.intensities, c.sigmas);
    ASSERT_EQ(write(c.answers), ConversionStatus::success);
    EXPECT_EQ(written(), CrLf(c.lines));
    EXPECT_EQ(p.title.trimmed(), c.titleAfter);
  }
  // The example line: 31 characters.
  scan({1, 2, 234.5F});
  ASSERT_EQ(write({false, {}, true}), ConversionStatus::success);
  const std::string text = written();
  // The search starts before the file's closing line feed and so finds the one that ends the line
  // before. The length is 9 characters for 2-theta, 10 each for intensity and sigma, and two
  // commas, 31 in all.
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
            "   10.040,   234.500,    15.313\r\n");
}

// A 2-theta beyond F7.3 ends the write; counts of a million and more widen their point's fields
// (three decimals kept) instead, so that a scan with a strong reflection is written whole.
TEST_F(XyFixture, ANumberTooWideForItsFieldWidensCountsAndEndsTheWriteOtherwise) {
  struct Case {
    const char* name;
    // Applied after scan() has filled `p` with ordinary values, so each case differs from a plain
    // write in one number only.
    std::function<void(PowderPattern&)> change;
    bool writeSigma;
    ConversionStatus status;
    // Checked for the failing case too: the lines written before the number that does not fit stay
    // in the file.
    std::vector<std::string> kept;  // what the file holds afterwards
  };
  // 999.98 + 0.02 prints as 1000.000, 8 characters where F7.3 has 7, so the second point ends the
  // write. A count of 1338211.750 needs 11 characters and its field grows to 16. A point's
  // intensity and sigma widen together, which is why 1.000 beside the sigma of a million is
  // widened too; the other lines keep their width.
  const std::vector<Case> cases{
      {"2-theta of 1000",
       [](PowderPattern& q) { q.twoThetaStart = 999.98F; },
       false,
       ConversionStatus::conversionError,
       {Padded("Quartz", 60), "  999.980,     1.000"}},
      {"an intensity of one million",
       [](PowderPattern& q) { q.intensities[1] = 1338211.75F; },
       false,
       ConversionStatus::success,
       {Padded("Quartz", 60), "   10.000,     1.000", "   10.020,     1338211.750",
        "   10.040,     3.000"}},
      {"a sigma of one million",
       [](PowderPattern& q) { q.sigmas[0] = 1.0e6F; },
       true,
       ConversionStatus::success,
       {Padded("Quartz", 60), "   10.000,           1.000,     1000000.000",
        "   10.020,     2.000,     1.414", "   10.040,     3.000,     1.732"}},
      {"the largest float",
       [](PowderPattern& q) { q.intensities[0] = -std::numeric_limits<float>::max(); },
       false,
       ConversionStatus::success,
       {Padded("Quartz", 60), "   10.000,  -340282346638528859811704183484516925440.000",
        "   10.020,     2.000", "   10.040,     3.000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scan({1, 2, 3});
    c.change(p);
    EXPECT_EQ(write({true, {}, c.writeSigma}), c.status);
    EXPECT_EQ(written(), CrLf(c.kept));
  }
}

TEST_F(XyFixture, WrittenFilesReadBackWithTheMatchingHeaderCount) {
  struct Case {
    bool writeTitle;
    const char* headerLines;
  };
  // The header count has to match what was written: 1 skips the title line, and 0 reads from the
  // first line when there is none. Any other pairing would lose a point or take the title for
  // data.
  for (const Case& c : {Case{true, "1"}, Case{false, "0"}}) {
    SCOPED_TRACE(c.headerLines);
    // These intensities are exact with three decimals, so they can be compared without a tolerance
    // after the trip through the file. The middle sigma is 0, so the writer has to derive one.
    scan({100.25F, 0.5F, 2048}, {3.5F, 0, 45.125F});
    ASSERT_EQ(write({c.writeTitle, {}, true}), ConversionStatus::success);
    // A copy, because the read below writes into the same `p`.
    const PowderPattern before = p;
    // Spoils the scan fields and intensities so that the values found after the read can only come
    // from the file.
    p.pointCount = 0;
    p.twoThetaStart = p.twoThetaEnd = p.twoThetaStep = -1.0F;
    p.intensities.fill(0);
    // The title is typed in both cases. Without a title line the box would offer the first data
    // line, and the comparison with the title before would fail.
    ASSERT_EQ(read(written(), {"Quartz", {}, c.headerLines, true}), ConversionStatus::success);
    EXPECT_EQ(p.title, before.title);
    EXPECT_EQ(p.pointCount, 3);
    EXPECT_EQ(p.twoThetaStart, 10.0F);
    EXPECT_EQ(p.twoThetaEnd, 10.04F);
    EXPECT_EQ(p.twoThetaStep, before.twoThetaStep);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(p.intensities[i], before.intensities[i]) << i;
    EXPECT_EQ(p.sigmas[0], 3.5F);
    EXPECT_EQ(p.sigmas[1], 0.707F);  // derived from 0.5 and written with three decimals
    EXPECT_EQ(p.sigmas[2], 45.125F);
  }
}

// ---- through the batch converter --------------------------------------------------------------

struct BatchRun {
  // Stays at -1 until the converter has returned its exit status.
  int status = -1;
  std::vector<std::string> err;
};

BatchRun RunConverter(const std::vector<std::string>& args) {
  BatchRun run;
  // The first callback drops its lines and the second keeps them. Each line is copied into a
  // string, because the view is only lent for the call.
  const Console console{[](std::string_view) {},
                        [&run](std::string_view line) { run.err.emplace_back(line); }};
  run.status = RunBatchConverter(args, console);
  return run;
}

std::string UxdCommentLine(const std::string& path) {
  // The words before the path take 18 characters, so 62 of the path fill the line to 80. A longer
  // path, as temporary directories often have, is cut, and a shorter one is padded.
  return Padded(";  converted from " + path.substr(0, 62), 80);
}

TEST(AsciiXyBatch, UxdToXyAndBackAnswersTheQuestionsFromTheOptions) {
  TempDir dir;
  WriteFile(dir.file("scan.uxd"),
            CrLf({"_SAMPLE='Quartz'", "_WL1=1.54056", "_STEPTIME=2.000", "_START=10.000",
                  "_STEPSIZE=0.02", "_STEPCOUNT=3", "_COUNTS", "    100.    200.    300."}));

  // With a title line and a sigma column.
  BatchRun run = RunConverter({"--output-title", "Quartz, fine grind", "--write-sigma",
                               dir.file("scan.uxd"), dir.file("scan.dat")});
  // The converter's message is shown when the status is wrong. The test for an empty list comes
  // first, since an empty vector has no element 0.
  ASSERT_EQ(run.status, kExitConverted) << (run.err.empty() ? "" : run.err[0]);
  // The uxd file has no sigmas, so the third column is derived: the root of 200 is 14.142 and that
  // of 300 is 17.321.
  EXPECT_EQ(ReadFile(dir.file("scan.dat")),
            CrLf({Padded("Quartz, fine grind", 60), "   10.000,   100.000,    10.000",
                  "   10.020,   200.000,    14.142", "   10.040,   300.000,    17.321"}));

  // The x-y file holds neither wavelengths nor a count time, so they have to come from the
  // options. The header line to skip is the title line written just before.
  run = RunConverter({"--header-lines", "1", "--read-sigma", "--title", "Quartz again",
                      "--count-time", "2.5", "--alpha1", "1.54056", "--alpha2", "1.54439",
                      "--ratio", "0.5", dir.file("scan.dat"), dir.file("back.uxd")});
  ASSERT_EQ(run.status, kExitConverted) << (run.err.empty() ? "" : run.err[0]);
  // The count time is the 2.5 given on the way back, not the 2.000 of the first file, which was
  // lost in the x-y file. The sigmas read are not written here.
  EXPECT_EQ(ReadFile(dir.file("back.uxd")),
            CrLf({UxdCommentLine(dir.file("scan.dat")), "_SAMPLE='Quartz again'", "_WL1= 1.54056",
                  "_WL2= 1.54439", "_WLRATIO= 0.50000", "_STEPTIME=  2.500", "_STEPSIZE= 0.0200",
                  "_START= 10.000", "_STEPCOUNT=    3", "_COUNTS", "    100.    200.    300."}));

  // Without a title line, read back with no header line; unanswered questions keep their
  // opening values: one second per step, 1.5405 and 1.5443 with ratio 0.5.
  run = RunConverter({"--no-title-line", dir.file("scan.uxd"), dir.file("bare.dat")});
  ASSERT_EQ(run.status, kExitConverted);
  EXPECT_EQ(ReadFile(dir.file("bare.dat")),
            CrLf({"   10.000,   100.000", "   10.020,   200.000", "   10.040,   300.000"}));
  // The title is given because the first line of this file is already a point and would otherwise
  // be proposed as the title.
  run = RunConverter({"--title", "Bare", dir.file("bare.dat"), dir.file("bare.uxd")});
  ASSERT_EQ(run.status, kExitConverted);
  EXPECT_EQ(ReadFile(dir.file("bare.uxd")),
            CrLf({UxdCommentLine(dir.file("bare.dat")), "_SAMPLE='Bare'", "_WL1= 1.54050",
                  "_WL2= 1.54430", "_WLRATIO= 0.50000", "_STEPTIME=  1.000", "_STEPSIZE= 0.0200",
                  "_START= 10.000", "_STEPCOUNT=    3", "_COUNTS", "    100.    200.    300."}));
}

TEST(AsciiXyBatch, AReadFailureIsReportedWithItsLine) {
  TempDir dir;
  WriteFile(dir.file("bad.dat"), CrLf({"Title", "10,1", "11,two"}));
  // One header line is skipped, so "Title" does not cause the failure; the word in the third line
  // does.
  const BatchRun run =
      RunConverter({"--header-lines", "1", dir.file("bad.dat"), dir.file("out.uxd")});
  EXPECT_EQ(run.status, kExitFailed);
  ASSERT_EQ(run.err.size(), 1U);
  // Two lines were read before the bad one, and the message says after which line the read
  // stopped. The number stands right-aligned in five columns, hence the four blanks before the 2.
  EXPECT_NE(run.err[0].find("ERROR READING INPUT FILE AFTER LINE    2"), std::string::npos)
      << run.err[0];
}

}  // namespace
}  // namespace kavit
