#pragma once

// The ids of the dialog templates 101 to 108 and of their controls: the template data, the
// dialog logic, the batch converter and the tests all name them from here.

namespace kavit {

// The default push button "OK" of the dialogs 102 to 108; without a handler it closes its dialog.
inline constexpr int kOkButton = 1;

// 101: the program's window.
namespace main_dialog {
inline constexpr int kTemplate = 101;
inline constexpr int kExit = 3;
inline constexpr int kInputGroup = 1000;
inline constexpr int kInputSelect = 1001;
inline constexpr int kInputList = 1002;
inline constexpr int kReset = 1004;
inline constexpr int kOutputGroup = 1005;
inline constexpr int kOutputSelect = 1006;
inline constexpr int kOutputList = 1007;
inline constexpr int kOutputLabel = 1008;
inline constexpr int kConvert = 1009;
inline constexpr int kInputLabel = 1010;
}  // namespace main_dialog

// 102: the scan just read. Each value box has a label beside it; the two wavelengths share one.
namespace parameters_dialog {
inline constexpr int kTemplate = 102;
inline constexpr int kTitleLabel = 1011;
inline constexpr int kTitle = 1012;
inline constexpr int kStartLabel = 1013;
inline constexpr int kEndLabel = 1014;
inline constexpr int kStepLabel = 1015;
inline constexpr int kStart = 1016;
inline constexpr int kEnd = 1017;
inline constexpr int kStep = 1018;
inline constexpr int kPointCountLabel = 1019;
inline constexpr int kPointCount = 1020;
inline constexpr int kWavelengthsLabel = 1021;
inline constexpr int kWavelength1 = 1022;
inline constexpr int kWavelength2 = 1023;
inline constexpr int kRatio = 1024;
inline constexpr int kRatioLabel = 1025;
}  // namespace parameters_dialog

// 103: a conversion that failed.
namespace failure_dialog {
inline constexpr int kTemplate = 103;
inline constexpr int kMessage = 1020;
}  // namespace failure_dialog

// 104: a conversion that succeeded.
namespace success_dialog {
inline constexpr int kTemplate = 104;
inline constexpr int kCountLine = 1021;
inline constexpr int kFromLabel = 1022;
inline constexpr int kToLabel = 1023;
inline constexpr int kInputName = 1024;
inline constexpr int kOutputName = 1025;
}  // namespace success_dialog

// 105 to 108: the questions a codec may ask in the middle of a read or a write.
namespace wavelength_dialog {
inline constexpr int kTemplate = 105;
inline constexpr int kPrompt = 1026;
inline constexpr int kAlpha1Label = 1027;
inline constexpr int kAlpha2Label = 1028;
inline constexpr int kAlpha1 = 1029;
inline constexpr int kAlpha2 = 1030;
inline constexpr int kRatioLabel = 1031;
inline constexpr int kRatio = 1032;
}  // namespace wavelength_dialog

namespace xy_input_dialog {
inline constexpr int kTemplate = 106;
inline constexpr int kPrompt = 1030;
inline constexpr int kTitleLabel = 1031;
inline constexpr int kCountTimeLabel = 1033;
inline constexpr int kTitle = 1034;
inline constexpr int kCountTime = 1035;
inline constexpr int kHeaderLinesLabel = 1036;
inline constexpr int kHeaderLines = 1037;
inline constexpr int kReadSigma = 1038;
inline constexpr int kReadSigmaLabel = 1039;
}  // namespace xy_input_dialog

namespace slit_dialog {
inline constexpr int kTemplate = 107;
inline constexpr int kExplanation = 1039;
inline constexpr int kRenormalise = 1040;
inline constexpr int kWarning = 1041;
}  // namespace slit_dialog

namespace ascii_output_dialog {
inline constexpr int kTemplate = 108;
inline constexpr int kWriteTitle = 1042;
inline constexpr int kTitle = 1043;
inline constexpr int kWriteSigma = 1044;
inline constexpr int kExplanation = 1045;
}  // namespace ascii_output_dialog

namespace scan_dialog {
inline constexpr int kTemplate = 120;
inline constexpr int kExplanation = 1046;
inline constexpr int kScanList = 1047;
}  // namespace scan_dialog

namespace columns_dialog {
inline constexpr int kTemplate = 121;
inline constexpr int kExplanation = 1048;
inline constexpr int kTwoThetaList = 1049;
inline constexpr int kIntensityList = 1050;
inline constexpr int kSigmaList = 1051;
inline constexpr int kTwoThetaLabel = 1052;
inline constexpr int kIntensityLabel = 1053;
inline constexpr int kSigmaLabel = 1054;
}  // namespace columns_dialog

// The pictures the templates place; icons carry no control id.
namespace dialog_icon {
inline constexpr int kEmblem = 110;
inline constexpr int kAsciiOutput = 113;
inline constexpr int kSuccess = 114;
inline constexpr int kParameters = 115;
inline constexpr int kFailure = 116;
inline constexpr int kConversion = 133;
inline constexpr int kQuestion = 139;
}  // namespace dialog_icon

}  // namespace kavit
