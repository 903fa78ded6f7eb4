#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kavit {

// Shows each of the eight dialogs as the program fills it, with the bundled sample scan
// (`sample`, samples/quartz.uxd) as its reader reads it, and saves a picture of each into the
// existing folder (101_main.png, 102_dataset_parameters.png, …), then one of the scan window beside
// the parameters (scan_plot.png), the parameters centred on a laptop's screen with the scan window
// where the program places it (scan_beside_parameters.png) and the scan on the logarithmic scale
// with the readout of its strongest reflection (scan_plot_logarithmic.png): each window's
// caption in a bar above its client area. Writes one line per picture saved, and one per
// problem; false when a picture could not be made.
bool SaveDialogScreenshots(const std::string& folder, const std::string& sample,
                           const std::function<void(std::string_view)>& writeLine);

// The batch window over copies of the sample and a file that is no scan, converted on one thread
// and stopped by Cancel part-way: its progress bar and summary, saved as batch_window.png into
// the existing folder. Writes one line for the picture; false when it could not be made.
bool SaveBatchScreenshot(const std::string& folder, const std::string& sample,
                         const std::function<void(std::string_view)>& writeLine);

}  // namespace kavit
