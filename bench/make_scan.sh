#!/usr/bin/env bash
# Writes a synthetic constant-step scan of POINTS points in one input format to standard output,
# laid out as the instruments and programs of that format lay it out (CR LF line ends). The
# counts are a slowly varying background with narrow peaks and a little scatter, the same for
# every format; the binary Stoe raw format is made from one of these by kavit-convert.
#
#   bench/make_scan.sh FORMAT POINTS
#
# FORMAT:
#   uxd           UXD with "_FILEVERSION" and "_DRIVE" lines and no "_STEPCOUNT" line: the
#                 reader counts the lines of whole counts (any number of points)
#   uxd-counted   UXD with a "_STEPCOUNT" line and counts written as reals (at most 99999 points)
#   udf           Philips UDF: the range fixes the count, eight counts to a line
#   xy            ascii x-y: a title line, then "2-theta, intensity" lines
#   xy-sigma      ascii x-y with a third, sigma column
#   gsas          GSAS constant-wavelength data, ten intensities to a record
#   gsas-esd      GSAS with ESD: five intensity/esd pairs to a record
#   dbw           DBW: header line, then eight whole counts and a label to a line
#   ard           Scintag ARD: seven header records, then one rate/sigma record per point
#   mdi-asc       MDI asc: keyword lines, then one count per line
#   mdi           MDI mdi: a title, free-format header values, eight counts to a line
#   gsas-cif      GSAS CIF: data names, the intensity loop, one row per point
#   stoe-ascii    Stoe ascii: marker lines, a range block, ten counts to a line
set -euo pipefail
export LC_ALL=C
if [ $# -ne 2 ]; then
  echo "usage: $0 FORMAT POINTS" >&2
  exit 2
fi
format=$1
points=$2

awk -v format="$format" -v n="$points" '
function count(i,   peak) {
  peak = (i % 1733) - 866
  return int(180 + 40 * sin(i / 3000) + 6000 * exp(-(peak / 9) ^ 2) + (i * 7919) % 23)
}
function line(text) { printf "%s\r\n", text }
BEGIN {
  start = 5.0; step = 0.001
  if (format == "uxd" || format == "uxd-counted") {
    line(";  Synthetic scan, Cu K-alpha, coupled 2theta/theta")
    line("_FILEVERSION=1")
    line("_SAMPLE='\''Synthetic scan'\''")
    line("_WL1=1.540560"); line("_WL2=1.544390"); line("_WLRATIO=0.500000")
    line("_DRIVE='\''COUPLED'\''")
    line("_STEPTIME=1.000000"); line("_STEPSIZE=0.001000"); line("_STEPMODE='\''C'\''")
    line("_START=5.000000")
    if (format == "uxd-counted") line(sprintf("_STEPCOUNT=%d", n))
    line("_COUNTS")
    text = ""
    for (i = 0; i < n; i++) {
      text = text (format == "uxd" ? sprintf("%8d", count(i)) : sprintf("%7d.", count(i)))
      if (i % 8 == 7 || i == n - 1) { line(text); text = "" }
    }
  } else if (format == "udf") {
    line("SampleIdent,Synthetic scan ,/"); line("Title1,Synthetic,/")
    line("Anode,Cu,/"); line("LabdaAlpha1,1.54060,/"); line("LabdaAlpha2,1.54439,/")
    line("RatioAlpha21,0.50000,/")
    # The range fixes the count: the end lies half a step past the last point.
    line(sprintf("DataAngleRange,%9.4f,%9.4f,/", start, start + (n - 0.5) * step))
    line("ScanStepSize,0.001,/"); line("ScanStepTime,  1.000,/"); line("ScanType,STEPSCAN,/")
    line("RawScan")
    text = ""
    for (i = 0; i < n; i++) {
      text = text sprintf("%8d", count(i)) (i == n - 1 ? "/" : ",")
      if (i % 8 == 7 || i == n - 1) { line(text); text = "" }
    }
    # The reader takes one line after the full lines of eight, even when nothing remains.
    if (n % 8 == 0) line("")
  } else if (format == "xy" || format == "xy-sigma") {
    line("Synthetic scan")
    for (i = 0; i < n; i++) {
      if (format == "xy") line(sprintf("%9.3f, %10.3f", start + i * step, count(i) + (i % 4) * 0.25))
      else line(sprintf("%9.3f, %10.3f, %8.3f", start + i * step, count(i) + 0.5, sqrt(count(i)) + 0.125))
    }
  } else if (format == "gsas" || format == "gsas-esd") {
    per = format == "gsas" ? 10 : 5
    records = int((n + per - 1) / per)
    line(sprintf("%-80s", "Synthetic scan"))
    line(sprintf("%-80s", sprintf("BANK 1 %6d %6d CONST %10.3f %10.5f 0 0 %s", n, records, start * 100, step * 100, format == "gsas" ? "STD" : "ESD")))
    text = ""
    for (i = 0; i < records * per; i++) {
      c = i < n ? count(i) : 0
      text = text (format == "gsas" ? sprintf("%8d", c) : sprintf("%8d%8.2f", c, sqrt(c)))
      if (i % per == per - 1) { line(text); text = "" }
    }
  } else if (format == "dbw") {
    line(sprintf("%8.3f%8.3f%8.3f  %s", start, step, start + (n - 1) * step, "Synthetic scan"))
    text = ""
    for (i = 0; i < n; i++) {
      text = text sprintf(i % 8 == 0 ? "%7d" : "%8d", count(i))
      if (i % 8 == 7 || i == n - 1) { line(sprintf("%-63s %8.3f", text, start + (i - i % 8 + 7) * step)); text = "" }
    }
  } else if (format == "ard") {
    line("Synthetic scan")
    line(sprintf("%12.4f%12.4f%12.7f%12.8f   not read%13.4f", start, start + (n - 0.5) * step, step, 1.0, 1.5406))
    line("Detector 1"); line("   3   7  99"); line("  14   5   0"); line(""); line("   angle    rate   sigma")
    for (i = 0; i < n; i++) line(sprintf("%9.4f %8.1f%8.2f", start + i * step, 60 * count(i), 60 * sqrt(count(i))))
  } else if (format == "mdi-asc") {
    line("IDEN=Synthetic scan   run 1"); line("DATE=03-07-99"); line("XRAY  CU KALPHA")
    line(sprintf("XBEG %.3f", start)); line(sprintf("XEND %.3f", start + (n - 1) * step))
    line(sprintf("XINC %.3f", step)); line(sprintf("NPTS %d", n)); line("DATA")
    for (i = 0; i < n; i++) line(sprintf("%7.3f%8d", start + i * step, count(i)))
    line("END")
  } else if (format == "mdi") {
    line("Synthetic scan, 3 hours")
    line(sprintf("%.3f %.3f 1 CU 1.5406 %.3f %d", start, step, start + (n - 1) * step, n))
    text = ""
    for (i = 0; i < n; i++) {
      text = text sprintf("%8d", count(i))
      if (i % 8 == 7 || i == n - 1) { line(text); text = "" }
    }
    if (n % 8 == 0) line("")
  } else if (format == "gsas-cif") {
    line("data_synthetic"); line("_publ_section_title"); line(";Synthetic scan"); line(";")
    line(sprintf("%-39s%11s", "_diffrn_radiation_wavelength", "1.540560"))
    line(sprintf("%-39s%11.5f", "_pd_meas_2theta_range_min", start))
    line(sprintf("%-39s%11.5f", "_pd_meas_2theta_range_max", start + (n - 0.5) * step))
    line(sprintf("%-39s%11.5f", "_pd_meas_2theta_range_inc", step))
    line("loop_"); line("      _pd_meas_intensity_total"); line("      _pd_proc_ls_weight")
    line("      _pd_calc_intensity_total")
    for (i = 0; i < n; i++) line(sprintf("  %d(%d)   0.0123   %d.0", count(i), int(sqrt(count(i))), count(i) + 2))
  } else if (format == "stoe-ascii") {
    line("  STOE Powder Diffraction System          05-Mar-03")
    line("Title  : Synthetic scan   (capillary)"); line("  Wavelength: 1.540598  Cu K alpha1")
    line("  Range 1 :  2Theta scan"); line("                                 2Theta begin   end     step")
    line(sprintf("%33s%9.3f%9.3f%9.3f", "", start, start + (n - 1) * step, step))
    line("  Scan mode    : Transmission, moving PSD")
    line("  Time/step (s)                                      No. of steps")
    line(sprintf("%17s%7.1f%33s%6d", "", 1.0, "", n))
    line("  Intensities"); line("  -----------")
    text = ""
    for (i = 0; i < n; i++) {
      text = text sprintf("%7d", count(i))
      if (i % 10 == 9 || i == n - 1) { line(sprintf("%8d %s", i - i % 10 + 1, text)); text = "" }
    }
  } else {
    print "unknown format: " format > "/dev/stderr"
    exit 2
  }
}'
