/*
 * Runs the main dialog on a toolkit that has no templates and checks that run returns false, hands
 * one error line to its callback and makes a single toolkit call.
 */
#include "ui/main_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/session.h"
#include "tests/test_support.h"
#include "ui/option_dialogs.h"

namespace kavit {
namespace {

TEST(MainDialog, AMissingTemplateIsReportedInOneLineAndNothingElseIsAsked) {
  test::NoTemplatesToolkit toolkit;
  const FixedClock clock(LocalDateTime{});
  ToolkitQuestions questions(toolkit);
  auto session = std::make_unique<Session>(questions, clock);
  ScriptedFileChooser chooser;
  MainDialog main(toolkit, *session, chooser);
  std::vector<std::string> lines;
  EXPECT_FALSE(main.run([&](std::string_view line) { lines.emplace_back(line); }));
  EXPECT_EQ(lines, (std::vector<std::string>{"Error: dialog not found"}));
  // The whole call list is compared, so any toolkit call after the failed init breaks the test.
  EXPECT_EQ(toolkit.calls,
            (std::vector<std::string>{"init " + std::to_string(main_dialog::kTemplate)}));
}

}  // namespace
}  // namespace kavit
