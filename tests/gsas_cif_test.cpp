/*
 * Checks the reading of powder patterns from CIF text: which data names are found, where their
 * values are taken from, how many rows the range asks for, and how a file that cannot be read is
 * reported. Tests build a file as a list of lines, read it through the fixture into one pattern,
 * and inspect that pattern and the session's notes and refusal. Fields whose names a file lacks
 * keep their earlier values, so tests set the pattern to known values before a read, or rely on
 * what the last read left. The final test runs the whole batch conversion from a CIF file on disk
 * to a UXD file.
 */
#include "formats/gsas_cif.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/batch_converter.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A data name with its value right-justified in columns 40-50, as GSAS writes them.
std::string NameLine(std::string name, const std::string& value) {
  // The value ends exactly at column 50: "1.540560" has 8 characters, so the name is padded to 42
  // and the value fills columns 43-50. resize also cuts, so a name longer than the room left would
  // lose its end without an error.
  name.resize(50 - value.size(), ' ');
  return name + value;
}

// A row of the wavelength loop: a label in columns 1-22, then ten-column fields.
std::string WavelengthRow(const std::string& label, const std::string& wavelength,
                          const std::string& weight = "") {
  // The wavelength is right-justified in columns 23-32 and the weight in columns 33-42. Neither
  // may be longer than ten characters, because the unsigned subtraction would wrap round to a huge
  // blank count. An empty weight leaves its field out, and the line ends at column 32.
  std::string row = label;
  row.resize(22, ' ');
  return row + std::string(10 - wavelength.size(), ' ') + wavelength +
         (weight.empty() ? "" : std::string(10 - weight.size(), ' ') + weight);
}

// The intensity loop's data names: the total first, then processed columns that are skipped,
// then one more name, which is read and dropped.
const std::vector<std::string> kLoopNames{
    "loop_", "      _pd_meas_intensity_total", "      _pd_proc_ls_weight",
    "      _pd_proc_intensity_bkg_calc", "      _pd_calc_intensity_total"};

// Row i carries the intensity first + i, so a test can work out any expected value: with the
// default start, row 4750 holds 4850. The last column is 2 higher than the intensity, which makes
// a read of the wrong column show. Row 0 is "  100(10)   0.0123   55.0   102.0".
std::vector<std::string> Rows(int count, int first = 100) {
  std::vector<std::string> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back("  " + std::to_string(first + i) + "(" + std::to_string(10 + i % 7) +
                   ")   0.0123   55.0   " + std::to_string(first + i + 2) + ".0");
  }
  return rows;
}

// Used for titles, which come back at their full fixed width; a longer text would be cut.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// maxPoints starts at the pattern's capacity of 100000 points.
class CifFixture : public test::CodecFixture {
 protected:
  CifFixture() : CodecFixture(ReadGsasCif, nullptr) {}

  // The lines of the input file, each ended by CR LF.
  ConversionStatus read(const std::vector<std::string>& lines) {
    // This read hides the one of the base class, hence the qualified call. A test that has a
    // file's text as it stands calls the base version directly, so that no line ends are added.
    return CodecFixture::read(CrLf(lines));
  }
  // Every scan field at -1 and a title of "previous": a count of one point from the range.
  void previous() {
    // The values mark what a read left alone, and they also form a usable range: (-1 - -1) / -1 +
    // 1 = 1, so a file without range names still needs one row. Intensities, the maximum and the
    // error line are not reset here; tests that check them set them on their own.
    p.title.assign("previous");
    p.wavelength1 = p.wavelength2 = p.intensityRatio = -1.0F;
    p.twoThetaStart = p.twoThetaEnd = p.twoThetaStep = p.countTime = -1.0F;
  }
};

TEST_F(CifFixture, ReadsAGsasFileOf4751Rows) {
  const std::vector<std::string> header{
      "data_QUARTZ_publ",
      "_publ_section_title",
      "; Quartz standard, Cu K alpha",
      ";",
      NameLine("_diffrn_radiation_wavelength", "1.540560"),
      NameLine("_pd_meas_2theta_range_min", "5.000"),
      NameLine("_pd_meas_2theta_range_max", "100.000"),
      NameLine("_pd_meas_2theta_range_inc", "0.020"),
  };
  // Range 5 to 100 by 0.02 is 4751 points; the row after them is not a number and not read.
  std::vector<std::string> lines = Joined(Joined(header, kLoopNames), Rows(4751));
  lines.push_back("  not a row(1)");
  previous();
  ASSERT_EQ(read(lines), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 4751);
  // Only the semicolon is dropped from the title line. The blank after it stays, and the title is
  // filled up to its 60 characters.
  EXPECT_EQ(p.title.view(), Padded(" Quartz standard, Cu K alpha", 60));
  EXPECT_FLOAT_EQ(p.wavelength1, 1.54056F);
  EXPECT_EQ(p.wavelength2, 0.0F);
  EXPECT_EQ(p.intensityRatio, 0.0F);
  EXPECT_EQ(p.twoThetaStart, 5.0F);
  EXPECT_EQ(p.twoThetaEnd, 100.0F);
  EXPECT_FLOAT_EQ(p.twoThetaStep, 0.02F);
  // The count time was -1 before the read and no line of the file gives one, so the reader itself
  // sets it to 1.
  EXPECT_EQ(p.countTime, 1.0F);
  EXPECT_EQ(p.intensities[0], 100.0F);
  EXPECT_EQ(p.intensities[4750], 4850.0F);
  // The number in parentheses after an intensity, 10 in the first row, is not stored as its sigma.
  EXPECT_EQ(p.sigmas[0], 0.0F);
}

TEST_F(CifFixture, FindsDataNamesByTheirRules) {
  struct Case {
    const char* name;
    std::vector<std::string> header;
    std::function<void(const PowderPattern&)> check;
  };
  // Ranges here mix values of the header with the -1 left by previous(), and the 30 rows that
  // follow must be enough for each. The largest comes from a start of 7.5: (-1 - 7.5) / -1 + 1 =
  // 9.5. A new case that changes the range has to stay below 30 points, or the read ends too soon.
  const std::vector<Case> cases{
      {"a data name inside a comment line is found; its value is in columns 40-50",
       {NameLine("# step: _pd_meas_2theta_range_inc", "0.05")},
       [](const PowderPattern& q) { EXPECT_FLOAT_EQ(q.twoThetaStep, 0.05F); }},
      {"a value without a decimal point is a whole number",
       {NameLine("_pd_meas_2theta_range_max", "12"), NameLine("_pd_meas_2theta_range_inc", "13")},
       [](const PowderPattern& q) {
         // With the start still at -1 this range has (12 + 1) / 13 + 1 = 2 points, so the read
         // succeeds on the shared rows.
         EXPECT_EQ(q.twoThetaEnd, 12.0F);
         EXPECT_EQ(q.twoThetaStep, 13.0F);
       }},
      {"a value outside columns 40-50 is not read",
       {NameLine("_pd_meas_2theta_range_min", "7.5") + "   9"},
       [](const PowderPattern& q) { EXPECT_EQ(q.twoThetaStart, 7.5F); }},
      {"a value beyond column 50 is the word after the name",
       {NameLine("_pd_meas_2theta_range_min", "") + "      7.5"},
       [](const PowderPattern& q) { EXPECT_EQ(q.twoThetaStart, 7.5F); }},
      {"a name with no word after it reads columns 40-50: blank, 0",
       {"_diffrn_radiation_wavelength"},
       [](const PowderPattern& q) { EXPECT_EQ(q.wavelength1, 0.0F); }},
      {"data names are matched in their own case only",
       {NameLine("_PD_MEAS_2THETA_RANGE_MIN", "5.0"),
        NameLine("_Diffrn_radiation_wavelength", "1.5")},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.twoThetaStart, -1.0F);
         EXPECT_EQ(q.wavelength1, -1.0F);
       }},
      {"the first name of the list decides: the title before the range",
       {NameLine("_pd_meas_2theta_range_min _publ_section_title", "5.0"), ";Tridymite"},
       [](const PowderPattern& q) {
         // The line holds both names, but it is used for the title alone: the next line supplies
         // the text, and the 5.0 in the value columns is passed over, leaving the start at -1.
         EXPECT_EQ(q.title.trimmed(), "Tridymite");
         EXPECT_EQ(q.twoThetaStart, -1.0F);
       }},
      {"the line after the title name is the title and is not searched",
       {"_publ_section_title", ";" + NameLine("_pd_meas_2theta_range_min", "5.0")},
       [](const PowderPattern& q) {
         // The 50 characters that NameLine builds and ten blanks make up the title's 60. The data
         // name inside the title must have no effect, which the untouched start shows.
         EXPECT_EQ(q.title.view(),
                   NameLine("_pd_meas_2theta_range_min", "5.0") + std::string(10, ' '));
         EXPECT_EQ(q.twoThetaStart, -1.0F);
       }},
      {"a title is columns 2-60 of its line and one blank",
       {"_publ_section_title", ";" + std::string(58, 't') + "xyz"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.view(), std::string(58, 't') + "x "); }},
      {"a single wavelength clears the second one and the ratio",
       {NameLine("_diffrn_radiation_wavelength", "1.54056")},
       [](const PowderPattern& q) {
         // All three fields were -1 before, so the two zeros prove that a lone wavelength resets
         // the second one and the ratio instead of leaving values from an earlier file.
         EXPECT_FLOAT_EQ(q.wavelength1, 1.54056F);
         EXPECT_EQ(q.wavelength2, 0.0F);
         EXPECT_EQ(q.intensityRatio, 0.0F);
       }},
      {"a wavelength loop with a weight column: the second weight is the ratio",
       {"loop_ _diffrn_radiation_wavelength", "   _diffrn_radiation_wavelength_wt",
        "   _diffrn_radiation_type", "   _diffrn_radiation_wavelength_id",
        WavelengthRow("   K\\a~1~ 1", "1.540560", "1.000"),
        WavelengthRow("   K\\a~2~ 2", "1.544390", "0.498")},
       [](const PowderPattern& q) {
         EXPECT_FLOAT_EQ(q.wavelength1, 1.54056F);
         EXPECT_FLOAT_EQ(q.wavelength2, 1.54439F);
         EXPECT_FLOAT_EQ(q.intensityRatio, 0.498F);
       }},
      {"a wavelength loop without a weight column: the ratio is one half",
       {"loop_ _diffrn_radiation_wavelength", "   _diffrn_radiation_type",
        WavelengthRow("   K\\a~1~", "1.540560", "1.000"),
        WavelengthRow("   K\\a~2~", "1.544390", "0.3")},
       [](const PowderPattern& q) {
         EXPECT_FLOAT_EQ(q.wavelength1, 1.54056F);
         EXPECT_FLOAT_EQ(q.wavelength2, 1.54439F);
         // The second row does have 0.3 where a weight would stand, but no weight name announces
         // that column, so the number is not used.
         EXPECT_EQ(q.intensityRatio, 0.5F);
       }},
      {"a weight name on the loop line itself does not count",
       {"loop_ _diffrn_radiation_wavelength_wt", WavelengthRow("", "1.540560", "1.000"),
        WavelengthRow("", "1.544390", "0.3")},
       [](const PowderPattern& q) { EXPECT_EQ(q.intensityRatio, 0.5F); }},
      {"names that are missing keep the previous values",
       {"_cell_length_a  4.913"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.title.trimmed(), "previous");
         EXPECT_EQ(q.wavelength1, -1.0F);
         EXPECT_EQ(q.wavelength2, -1.0F);
         EXPECT_EQ(q.intensityRatio, -1.0F);
         // The count time is set whether or not the file says anything about it, unlike the fields
         // above, which keep their -1 or their old title.
         EXPECT_EQ(q.countTime, 1.0F);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one pattern, so each must start from the same values; otherwise a field set
    // by one case could pass for a result of the next.
    previous();
    ASSERT_EQ(read(Joined(Joined(c.header, kLoopNames), Rows(30))), ConversionStatus::success);
    c.check(p);
  }
}

TEST_F(CifFixture, ReadsTheLayoutsOfOtherWriters) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::function<void(const PowderPattern&)> check;
  };
  const std::vector<Case> cases{
      {"values a few columns after their names, names of a loop on lines of their own, the "
       "calculated intensity before the processed ones",
       {"data_QPA",
        "_publ_section_title",
        "; ?",
        ";",
        "_diffrn_radiation_type  K\\a~1,2~",
        "loop_",
        "   _diffrn_radiation_wavelength",
        "   _diffrn_radiation_wavelength_wt",
        "   _diffrn_radiation_wavelength_id",
        "  1.78892         1.0             1     ",
        "  1.79278         0.5000          2     ",
        "",
        "_pd_meas_2theta_range_min  10.01313",
        "_pd_meas_2theta_range_max  10.06565",
        "_pd_meas_2theta_range_inc  0.02626",
        "_pd_proc_2theta_range_min  9.99428",
        "",
        "loop_",
        "   _pd_meas_intensity_total",
        "   _pd_calc_intensity_total",
        "   _pd_proc_intensity_bkg_calc",
        "   _pd_proc_ls_weight",
        "  2914         0            0           0         ",
        "  2902         0            0           0         ",
        "  2836         0            0           0         "},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.title.trimmed(), " ?");
         EXPECT_FLOAT_EQ(q.wavelength1, 1.78892F);
         EXPECT_FLOAT_EQ(q.wavelength2, 1.79278F);
         EXPECT_EQ(q.intensityRatio, 0.5F);
         EXPECT_FLOAT_EQ(q.twoThetaStart, 10.01313F);
         EXPECT_FLOAT_EQ(q.twoThetaStep, 0.02626F);
         // (10.06565 - 10.01313) / 0.02626 + 1 = 3. The _pd_proc_2theta_range_min line further
         // down, with 9.99428, must not replace the measured start, as that would change the count
         // as well.
         EXPECT_EQ(q.pointCount, 3);
         EXPECT_EQ(q.intensities[0], 2914.0F);
         EXPECT_EQ(q.intensities[2], 2836.0F);
       }},
      {"counts instead of intensities, a title below a lone semicolon, a wavelength loop with "
       "its type among the columns",
       {"_publ_section_title",
        ";",
        " Thermal properties of ethylammonium chloride",
        ";",
        "_pd_meas_2theta_range_inc        0.022",
        "_pd_meas_2theta_range_max        8.044",
        "_pd_meas_2theta_range_min        8.0",
        "loop_",
        "_diffrn_radiation_wavelength",
        "_diffrn_radiation_wavelength_wt",
        "_diffrn_radiation_type",
        "_diffrn_radiation_wavelength_id",
        "1.540598 1.000 K\\a~1~ 1",
        "1.544390 0.380 'K\\a 2' 2",
        "loop_",
        "_pd_meas_counts_total",
        "_pd_proc_ls_weight",
        "_pd_proc_intensity_bkg_calc",
        "_pd_calc_intensity_total",
        "1733.0 0.000577 1689.01270 1689.01379",
        "1620.0 0.000617 1666.72144 1666.72241",
        "1629.0 0.000614 1645.17371 1645.17493",
        "1599.0 0.000625 1624.36182 1624.36304"},
       [](const PowderPattern& q) {
         // The semicolon stands alone on its line here, so the title is taken from the line below
         // it, again with its leading blank.
         EXPECT_EQ(q.title.trimmed(), " Thermal properties of ethylammonium chloride");
         EXPECT_FLOAT_EQ(q.wavelength1, 1.540598F);
         EXPECT_FLOAT_EQ(q.wavelength2, 1.54439F);
         EXPECT_FLOAT_EQ(q.intensityRatio, 0.38F);
         // (8.044 - 8.0) / 0.022 + 1 = 3, although the file has four rows: the range decides how
         // many are read, not the length of the loop. The range names also come in another order
         // than in the other files.
         EXPECT_EQ(q.pointCount, 3);
         EXPECT_EQ(q.intensities[0], 1733.0F);
         EXPECT_EQ(q.intensities[2], 1629.0F);
       }},
      {"a wavelength loop of one row, two names on a line, a data name right after the row, an "
       "empty title field",
       {"_publ_section_title", ";", ";", "loop_", " _diffrn_radiation_type",
        " _diffrn_radiation_wavelength _diffrn_radiation_wavelength_id",
        " synchrotron 0.413685(2) 1", "_pd_meas_2theta_range_min 1.0",
        "_pd_meas_2theta_range_max 1.2", "_pd_meas_2theta_range_inc 0.1", "loop_",
        " _pd_meas_intensity_total", " _pd_proc_ls_weight", " _pd_calc_intensity_total",
        " 100(10) 0.01 99", " 121(11) 0.01 120", " 144(12) 0.01 140"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.title.trimmed(), "");
         // The wavelength is the second name of the loop, so it is the second word of the row, and
         // its uncertainty "(2)" is dropped.
         EXPECT_FLOAT_EQ(q.wavelength1, 0.413685F);
         // The line after the first row is a data name, not a second row. It has to end the loop
         // and still be read as a data name, which the start of 1.0 below confirms.
         EXPECT_EQ(q.wavelength2, 0.0F);
         EXPECT_EQ(q.intensityRatio, 0.0F);
         EXPECT_EQ(q.twoThetaStart, 1.0F);
         EXPECT_EQ(q.pointCount, 3);
         EXPECT_EQ(q.intensities[2], 144.0F);
       }},
      {"a quoted title on its name's line, tabs, uncertainties, the intensity in the second "
       "column",
       {"_publ_section_title 'Quartz, two hours'", "_diffrn_radiation_wavelength\t1.5406(1)",
        "_pd_meas_2theta_range_min\t20", "_pd_meas_2theta_range_max\t20.5  # degrees",
        "_pd_meas_2theta_range_inc\t0.25", "loop_", " _pd_meas_2theta_scan",
        " _pd_meas_intensity_total", " _pd_proc_ls_weight", " _pd_calc_intensity_total",
        " 20.00  501(22)  0.002  500", " 20.25\t502  0.002  500", " 20.50  503(22)  0.002  500"},
       [](const PowderPattern& q) {
         // A quoted title on the line of its name loses its quotes and has no leading blank,
         // unlike the titles after a semicolon.
         EXPECT_EQ(q.title.trimmed(), "Quartz, two hours");
         EXPECT_FLOAT_EQ(q.wavelength1, 1.5406F);
         EXPECT_EQ(q.twoThetaStart, 20.0F);
         EXPECT_EQ(q.twoThetaEnd, 20.5F);
         EXPECT_EQ(q.pointCount, 3);
         // The first column is the angle, so a reader that took the first word would give 20 here.
         // The second row has no uncertainty, and its 502 is read all the same.
         EXPECT_EQ(q.intensities[0], 501.0F);
         EXPECT_EQ(q.intensities[1], 502.0F);
         EXPECT_EQ(q.intensities[2], 503.0F);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    previous();
    // Every case in this table has three points, so index 3 is the first place past the data. The
    // marker shows an extra row being stored, which could happen in the file with four rows.
    p.intensities[3] = -7.0F;
    ASSERT_EQ(read(c.lines), ConversionStatus::success);
    c.check(p);
    EXPECT_EQ(p.intensities[3], -7.0F);  // one row per point, no more
  }
}

TEST_F(CifFixture, RefusesScansThatAreNotOver2Theta) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* reason;
  };
  // The first column is a time, not an angle. The loops differ in where the time name stands: on a
  // line before the intensity, on the same line, or after it. The refusal must not depend on that
  // order.
  const std::vector<std::string> rows{" 1000.0 12(3) 0.1", " 1010.0 13(3) 0.1",
                                      " 1020.0 14(3) 0.1"};
  const std::vector<Case> cases{
      {"time of flight, a fixed detector angle",
       Joined({"_pd_meas_2theta_fixed                  148.29", "loop_ _pd_meas_time_of_flight",
               "      _pd_meas_intensity_total", "      _pd_proc_ls_weight",
               "      _pd_calc_intensity_total"},
              rows),
       "time-of-flight data"},
      {"time of flight named on the intensity's line",
       Joined(
           {"loop_ _pd_meas_time_of_flight _pd_meas_intensity_total", "_pd_calc_intensity_total"},
           rows),
       "time-of-flight data"},
      {"time of flight named after the intensity",
       Joined({"loop_", "_pd_meas_intensity_total", "_pd_meas_time_of_flight"}, rows),
       "time-of-flight data"},
      {"one fixed angle", Joined({"_pd_meas_2theta_fixed 90.0"}, Joined(kLoopNames, rows)),
       "no 2-theta scan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    previous();  // a range of one point is left from before
    // The refusal text lives in the session and outlasts a read, so without this an earlier case's
    // text could satisfy the check.
    t.session->refusal.clear();
    EXPECT_EQ(read(c.lines), ConversionStatus::notThisFormat);
    EXPECT_EQ(t.session->refusal, c.reason);
  }
}

TEST_F(CifFixture, ReadsAGsasCifFileOfAnInstrument) {
  // ALUMINA.cif: the measured pattern of an alumina standard as the GSAS package writes it.
  ASSERT_EQ(CodecFixture::read(ReadFile(std::string(KAVIT_TEST_DATA_DIR) + "/ALUMINA.cif")),
            ConversionStatus::success);
  // The count follows from the range: (167.95 - 3) / 0.05 + 1 = 3300. The three values at each end
  // of the data, indices 0-2 and 3297-3299, show that the rows neither start late nor slip by one
  // on the way.
  EXPECT_EQ(p.pointCount, 3300);
  EXPECT_EQ(p.twoThetaStart, 3.0F);
  EXPECT_FLOAT_EQ(p.twoThetaEnd, 167.95F);
  EXPECT_FLOAT_EQ(p.twoThetaStep, 0.05F);
  EXPECT_FLOAT_EQ(p.wavelength1, 1.5402F);
  const std::vector<float> first(p.intensities.begin(), p.intensities.begin() + 3);
  const std::vector<float> last(p.intensities.begin() + 3297, p.intensities.begin() + 3300);
  EXPECT_EQ(first, (std::vector<float>{119, 149, 141}));
  EXPECT_EQ(last, (std::vector<float>{209, 194, 203}));
}

TEST_F(CifFixture, TakesEachIntensityFromTheTextBeforeItsUncertainty) {
  struct Case {
    std::string row;
    float intensity;
  };
  // The intensity is the text before "(", or the first word when the row has none. "1.2E3(40)"
  // gives 1200, and the eleven digits of "12345678901(5)" lose the last one because of the
  // ten-character limit. Blanks inside the text before "(" are skipped, so "12 34(5)" is 1234, not
  // 12.
  const std::vector<Case> cases{
      {"  1234(35)   5.000", 1234.0F},
      {"1234.5(3)", 1234.5F},
      {"  1.2E3(40)", 1200.0F},
      {"   987   5.000", 987.0F},  // no "(": the first word
      {"1.5E3 0.1 2.0", 1500.0F},
      {"12345678901(5)", 1234567890.0F},       // only ten characters are read
      {"  12 34(5)", 1234.0F},                 // blanks inside a number are ignored
      {std::string(60, ' ') + "77(1)", 0.0F},  // a "(" past column 60 is not seen: blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    previous();  // one point
    // One of the cases expects 0, so the marker must be another number; otherwise an intensity
    // that was not stored at all would pass.
    p.intensities[0] = -1.0F;
    ASSERT_EQ(read(Joined(kLoopNames, {c.row})), ConversionStatus::success);
    EXPECT_EQ(p.pointCount, 1);
    EXPECT_EQ(p.intensities[0], c.intensity);
  }
  // A blank line holds no intensity: the row is the next line that holds one, and a file that
  // ends on blank lines ends too soon.
  previous();
  ASSERT_EQ(read(Joined(kLoopNames, {"", "  ", "  42(3)"})), ConversionStatus::success);
  EXPECT_EQ(p.intensities[0], 42.0F);
  previous();
  EXPECT_EQ(read(Joined(kLoopNames, {"", "   "})), ConversionStatus::unexpectedEnd);
}

TEST_F(CifFixture, ARangeOfNoPointFailsBeforeAnyRow) {
  struct Case {
    float start;
    float end;
    std::int32_t maxPoints;
  };
  // The count is worked out before the maximum is considered. The last case has 0 points and a
  // maximum of 0, which would fit, yet a scan without points is a conversion error and not an
  // empty success.
  const std::vector<Case> cases{
      {10.0F, 9.0F, PowderPattern::kCapacity},   // (9 - 10) / 0.25 + 1 = -3
      {10.0F, 9.75F, PowderPattern::kCapacity},  // 0
      {5.0F, 4.75F, 0},                          // 0, with no room either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    previous();
    p.twoThetaStart = c.start;
    p.twoThetaEnd = c.end;
    p.twoThetaStep = 0.25F;
    p.maxPoints = c.maxPoints;
    // The old count and the first intensity are markers: a refused range must leave both as they
    // were, although three good rows follow the loop's names.
    p.pointCount = 77;
    p.intensities[0] = -7.0F;
    EXPECT_EQ(read(Joined(kLoopNames, Rows(3))), ConversionStatus::conversionError);
    // Lines are counted from 0, so 1 is the line that names the total intensity, just below
    // "loop_".
    EXPECT_EQ(p.errorLine, 1);  // the line that opened the loop
    EXPECT_EQ(p.pointCount, 77);
    EXPECT_EQ(p.intensities[0], -7.0F);
  }
}

TEST_F(CifFixture, AFileWithoutTitleOrWavelengthKeepsThePreviousConversions) {
  const std::vector<std::string> first{"_publ_section_title",
                                       "; Corundum",
                                       ";",
                                       "loop_ _diffrn_radiation_wavelength",
                                       "   _diffrn_radiation_wavelength_wt",
                                       WavelengthRow("", "1.540560", "1.0"),
                                       WavelengthRow("", "1.544390", "0.5"),
                                       NameLine("_pd_meas_2theta_range_min", "20.00"),
                                       NameLine("_pd_meas_2theta_range_max", "20.10"),
                                       NameLine("_pd_meas_2theta_range_inc", "0.05")};
  ASSERT_EQ(read(Joined(Joined(first, kLoopNames), Rows(3, 500))), ConversionStatus::success);
  ASSERT_EQ(p.pointCount, 3);
  // The second file has the intensity loop alone: its count comes from the first file's range.
  ASSERT_EQ(read(Joined(kLoopNames, Rows(4, 700))), ConversionStatus::success);
  EXPECT_EQ(p.title.trimmed(), " Corundum");
  EXPECT_FLOAT_EQ(p.wavelength2, 1.54439F);
  EXPECT_EQ(p.intensityRatio, 0.5F);
  EXPECT_EQ(p.pointCount, 3);
  EXPECT_EQ(p.intensities[2], 702.0F);
  EXPECT_EQ(p.intensities[3], 0.0F);
}

// Blocks of several patterns: the one asked for is read and the others counted; a block of
// structure data between them is no pattern.
TEST_F(CifFixture, ReadsThePatternOfTheBlockAskedFor) {
  // The count passed in must agree with the range, since the reader goes by the range: 10.0 to
  // 10.04 by 0.02 is 3 rows, and 20.0 to 20.06 is 4.
  const auto block = [](const char* name, const char* start, const char* end, int count,
                        int first) {
    return Joined(Joined({std::string("data_") + name, NameLine("_pd_meas_2theta_range_min", start),
                          NameLine("_pd_meas_2theta_range_max", end),
                          NameLine("_pd_meas_2theta_range_inc", "0.02")},
                         kLoopNames),
                  Rows(count, first));
  };
  // The title stands in a block of its own before the first pattern and must hold for both
  // patterns. The phase block between them has no intensity loop, so the file has four data blocks
  // but only two scans, and p_02 is scan 2.
  const std::vector<std::string> file =
      Joined(Joined(Joined({"data_global", "_publ_section_title 'Two patterns'"},
                           block("p_01", "10.0", "10.04", 3, 100)),
                    {"data_phase_1", "_cell_length_a 4.913"}),
             block("p_02", "20.0", "20.06", 4, 200));
  struct Case {
    std::int32_t scan;
    ConversionStatus status;
    float start;
    std::int32_t points;
    float firstIntensity;
    std::string said;  // the note, or the refusal
  };
  const std::vector<Case> cases{
      {1, ConversionStatus::success, 10.0F, 3, 100.0F, "the file holds 2 scans: scan 1 is read"},
      {2, ConversionStatus::success, 20.0F, 4, 200.0F, "the file holds 2 scans: scan 2 is read"},
      {3, ConversionStatus::notThisFormat, 0, 0, 0, "NO SCAN 3: THE FILE HOLDS 2 SCANS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scan);
    previous();
    // The scan number counts patterns from 1 in file order.
    t.session->scanNumber = c.scan;
    t.session->readingNotes.clear();
    t.session->refusal.clear();
    ASSERT_EQ(read(file), c.status);
    // A refused read gives no scan to look at, so the zeros in the table's last case are fillers
    // and only the refusal is compared.
    if (c.status != ConversionStatus::success) {
      EXPECT_EQ(t.session->refusal, c.said);
      continue;
    }
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_EQ(p.pointCount, c.points);
    EXPECT_EQ(p.intensities[0], c.firstIntensity);
    EXPECT_EQ(p.title.trimmed(), "Two patterns");
    // The comparison is with a list of one entry, so a second note, or the same note given twice,
    // fails the test.
    EXPECT_EQ(t.session->readingNotes, std::vector<std::string>{c.said});
  }
}

// CIFs without a powder pattern are said for what they are, not read to their end.
TEST_F(CifFixture, CifsOfNoPowderPatternAreRefusedForWhatTheyAre) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* reason;
  };
  // In the third case the range lines are live and only the loop is commented out. A range name
  // inside a comment line is still found, but an intensity loop behind "#" is not read as data; it
  // is recognised well enough to give a refusal of its own.
  const std::vector<Case> cases{
      {"a macromolecular CIF",
       {"data_1ABC", "_entry.id 1ABC", "_diffrn_radiation_wavelength.id 1",
        "_diffrn_radiation_wavelength.wavelength 1.5418", "loop_", "_atom_site.group_PDB",
        "_atom_site.id", "ATOM 1", "ATOM 2"},
       "MACROMOLECULAR CIF: IT HOLDS NO POWDER MEASUREMENT"},
      {"a crystal structure with a powder word",
       {"data_quartz", "_cell_length_a 4.913", "_pd_phase_name quartz", "loop_", "_atom_site_label",
        "_atom_site_fract_x", "Si 0.47"},
       "CRYSTAL STRUCTURE CIF: IT HOLDS NO POWDER MEASUREMENT"},
      {"a data loop commented out",
       Joined(
           {"data_x", NameLine("_pd_meas_2theta_range_min", "1"),
            NameLine("_pd_meas_2theta_range_max", "3"), NameLine("_pd_meas_2theta_range_inc", "1"),
            "#loop_", "#      _pd_meas_intensity_total", "#      _pd_calc_intensity_total"},
           {"#  1(1) 0.1", "#  2(1) 0.1", "#  3(1) 0.1"}),
       "ITS POWDER DATA LOOP IS COMMENTED OUT"},
      {"no data name of a pattern",
       {"data_x", "_journal_year 2001"},
       "IT HOLDS NO POWDER MEASUREMENT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    previous();
    t.session->refusal.clear();
    EXPECT_EQ(read(c.lines), ConversionStatus::notThisFormat);
    EXPECT_EQ(t.session->refusal, c.reason);
  }
}

TEST_F(CifFixture, EveryFailureHasItsStatusAndLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    ConversionStatus status;
    std::int32_t errorLine;
  };
  const auto range = [](const char* start, const char* end, const char* step) {
    return std::vector<std::string>{NameLine("_pd_meas_2theta_range_min", start),
                                    NameLine("_pd_meas_2theta_range_max", end),
                                    NameLine("_pd_meas_2theta_range_inc", step)};
  };
  const auto eof = ConversionStatus::unexpectedEnd;
  const auto bad = ConversionStatus::conversionError;
  const std::vector<Case> cases{
      {"no intensity loop",
       {"data_x", NameLine("_pd_meas_2theta_range_min", "5.0")},
       ConversionStatus::notThisFormat,
       -1},
      {"the file ends after the title name", {"data_x", "_publ_section_title"}, eof, -1},
      {"the file ends among the wavelength loop's names",
       {"loop_ _diffrn_radiation_wavelength", "  _diffrn_radiation_type"},
       eof,
       -1},
      {"the file ends before the second wavelength row",
       {"loop_ _diffrn_radiation_wavelength", WavelengthRow("", "1.5")},
       eof,
       -1},
      {"the file ends among the processed names",
       Joined(range("1", "3", "1"), {"_pd_meas_intensity_total", "_pd_proc_x"}), eof, -1},
      {"the file ends before the last row",
       Joined(Joined(range("1", "3", "1"), kLoopNames), Rows(2)), eof, -1},
      {"a row that is not a number",
       Joined(Joined(range("1", "3", "1"), kLoopNames), {"  1(1)", " 2x(1)"}), bad, 9},
      {"a range value that is not a number",
       {"data_x", NameLine("_pd_meas_2theta_range_max", "ten")},
       bad,
       1},
      {"a wavelength that is not a number",
       {NameLine("_diffrn_radiation_wavelength", "1.54O56")},
       bad,
       0},
      {"a wavelength row that is not a number",
       {"loop_ _diffrn_radiation_wavelength", " _diffrn_radiation_wavelength_wt",
        WavelengthRow("", "1.54"), WavelengthRow("", "1.5", "half")},
       bad,
       3},
      // A zero step describes no scan: the loop line is the one reported.
      {"a zero step", Joined(Joined(range("1", "3", "0"), kLoopNames), Rows(3)), bad, 4},
      {"a step too small to count", Joined(Joined(range("1", "3", "1E-30"), kLoopNames), Rows(3)),
       ConversionStatus::tooManyPoints, -1},
      {"a count below the smallest integer",
       Joined(Joined(range("3", "1", "1E-30"), kLoopNames), Rows(3)), bad, 4},
      {"one point more than the maximum",
       Joined(Joined(range("1", "100001", "1"), kLoopNames), Rows(3)),
       ConversionStatus::tooManyPoints, -1},
      {"a range value that is a question mark", {"data_x", "_pd_meas_2theta_range_inc  ?"}, bad, 1},
      {"a wavelength row with fewer words than the loop has names",
       {"loop_", "_diffrn_radiation_wavelength", "_diffrn_radiation_wavelength_id", "1.5406"},
       bad,
       3},
      {"a second wavelength row whose weight is not a number",
       {"loop_", "_diffrn_radiation_wavelength", "_diffrn_radiation_wavelength_wt", "1.5406 1",
        "1.5444 half"},
       bad,
       4},
      {"a row without an uncertainty that is not a number",
       Joined(Joined(range("1", "3", "1"), kLoopNames), {"  1", "  .  0.1"}), bad, 9},
      {"a row without a word in the intensity's column",
       Joined(range("1", "2", "1"), {"loop_", "_pd_meas_2theta_scan", "_pd_meas_intensity_total",
                                     "_pd_calc_intensity_total", "1.0 5(1)", "2.0"}),
       bad, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    previous();
    // The marker separates statuses that name a line from those that do not: for the latter the
    // table expects -1 again. It cannot be 0, which is the first line of a file and an expected
    // result here.
    p.errorLine = -1;
    p.intensities[0] = -7.0F;
    EXPECT_EQ(read(c.lines), c.status);
    EXPECT_EQ(p.errorLine, c.errorLine);
    if (c.status == ConversionStatus::tooManyPoints) {
      // Too many points must be found from the range alone, before a row is stored, so the first
      // intensity still has its marker.
      EXPECT_EQ(p.intensities[0], -7.0F);
    }
  }
}

TEST_F(CifFixture, AMissingStepIsRefusedAndTheMaximumIsAccepted) {
  // At program start every field is 0: a file without a range describes no scan.
  p.title.assign("kept");
  // previous() is left out on purpose, as its range of one point would let this file be read. Here
  // start, end and step are all 0, and no count can be made from a step of 0.
  EXPECT_EQ(read(Joined(kLoopNames, Rows(2))), ConversionStatus::conversionError);
  EXPECT_EQ(p.errorLine, 1);

  // Non-finite values left by an earlier conversion are refused the same way.
  p.twoThetaStart = 1.0F;
  // An infinite end gives an infinite count, which no integer can hold, so it has to be refused
  // before it is converted to one.
  p.twoThetaEnd = std::numeric_limits<float>::infinity();
  p.twoThetaStep = 1.0F;
  EXPECT_EQ(read(Joined(kLoopNames, Rows(2))), ConversionStatus::conversionError);

  p.twoThetaStart = 1.0F;
  p.twoThetaEnd = 100000.0F;
  // The step is still 1 from above, so the range 1 to 100000 gives exactly the maximum of 100000
  // points. Whole numbers of this size are exact in a float, and the last row holds 100 + 99999 =
  // 100099.
  ASSERT_EQ(read(Joined(kLoopNames, Rows(100000))), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 100000);
  EXPECT_EQ(p.intensities[99999], 100099.0F);
}

TEST(GsasCifBatch, ConvertsACifFileToUxd) {
  TempDir dir;
  const std::vector<std::string> header{"_publ_section_title",
                                        "; Silicon",
                                        ";",
                                        NameLine("_diffrn_radiation_wavelength", "1.54056"),
                                        NameLine("_pd_meas_2theta_range_min", "28.00"),
                                        NameLine("_pd_meas_2theta_range_max", "28.10"),
                                        NameLine("_pd_meas_2theta_range_inc", "0.05")};
  WriteFile(dir.file("si.txt"), CrLf(Joined(Joined(header, kLoopNames), Rows(3, 300))));
  std::vector<std::string> out;
  std::vector<std::string> err;
  // Console lines are collected instead of printed, so that the first error line can be shown if
  // the conversion fails.
  const Console console{[&](std::string_view line) { out.emplace_back(line); },
                        [&](std::string_view line) { err.emplace_back(line); }};
  const std::vector<std::string> args{"--quiet", "--from",           "gsas-cif",        "--to",
                                      "uxd",     dir.file("si.txt"), dir.file("si.uxd")};
  ASSERT_EQ(RunBatchConverter(args, console), kExitConverted) << (err.empty() ? "" : err[0]);
  const std::string uxd = ReadFile(dir.file("si.uxd"));
  // The text is searched for one run of lines, so the rest of the file is not fixed by this test,
  // but within the run nothing may come between them. No second wavelength may follow _WL1,
  // because the CIF gives only one. The step time of 1.000 is the count time the reader sets, and
  // the blank in ' Silicon' comes from the title line.
  EXPECT_NE(
      uxd.find("_SAMPLE=' Silicon'\r\n_WL1= 1.54056\r\n_STEPTIME=  1.000\r\n_STEPSIZE= 0.0500\r\n"
               "_START= 28.000\r\n_STEPCOUNT=    3\r\n_COUNTS\r\n    300.    301.    302.\r\n"),
      std::string::npos)
      << uxd;
}

}  // namespace
}  // namespace kavit
