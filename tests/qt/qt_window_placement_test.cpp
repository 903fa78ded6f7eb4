// Where the scan window stands: beside the dataset parameters, never over any of them, wholly on
// the screen, on small and large screens at the scales desktops use.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/session.h"
#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"
#include "ui/main_dialog.h"
#include "ui/option_dialogs.h"
#include "ui/qt/desktop_companion.h"
#include "ui/qt/qt_file_chooser.h"
#include "ui/qt/scan_plot.h"
#include "ui/qt/window_placement.h"
#include "ui/result_dialogs.h"

namespace kavit {
namespace {

constexpr int kGap = 12;
const QSize kDialog(376, 251);  // the parameters dialog's frame at the tests' font
const QSize kWanted(644, 464);
const QSize kLeast(200, 290);

QRect Centred(const QRect& screen, const QSize& size) {
  return {screen.topLeft() +
              QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2),
          size};
}

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

TEST(PlaceBeside, BesideTheAnchorElseBelowOrAboveShrunkWhereNoSideHoldsItAll) {
  struct Case {
    const char* what;
    QRect screen;  // available, in the scaled desktop's units
    QRect anchor;
    QRect expected;
  };
  const QRect small(0, 0, 1280, 800);
  const QRect small15(0, 0, 853, 533);  // 1280 x 800 at 1.5
  const QRect large(0, 0, 1920, 1080);
  const QRect large15(0, 0, 1280, 720);
  const QRect large2(0, 0, 960, 540);
  const QRect second(1920, 0, 1280, 1024);  // a second screen right of the first
  const std::vector<Case> cases{
      {"1920x1080 centred: whole, on the right",
       large,
       Centred(large, kDialog),
       {1160, 414, 644, 464}},
      {"1280x800 centred: the right side's width",
       small,
       Centred(small, kDialog),
       {840, 274, 440, 464}},
      {"1280x800 at 1.5 centred: narrow, moved up",
       small15,
       Centred(small15, kDialog),
       {626, 69, 227, 464}},
      {"1920x1080 at 1.5 centred", large15, Centred(large15, kDialog), {840, 234, 440, 464}},
      {"1920x1080 at 2 centred", large2, Centred(large2, kDialog), {680, 76, 280, 464}},
      {"at the right edge: on the left", large, {{1500, 100}, kDialog}, {844, 100, 644, 464}},
      {"in the top left corner", small, {{0, 0}, kDialog}, {388, 0, 644, 464}},
      {"wide at the top: below", small, {40, 0, 1200, 300}, {40, 312, 644, 464}},
      {"wide at the bottom: above", small, {40, 500, 1200, 300}, {40, 24, 644, 464}},
      // Taller than wide enough: more of the window shows below than on the right.
      {"on a second screen", second, Centred(second, kDialog), {2372, 649, 644, 375}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QRect placed = PlaceBeside(c.screen, c.anchor, kWanted, kLeast, kGap);
    EXPECT_EQ(Text(placed), Text(c.expected));
    EXPECT_TRUE(c.screen.contains(placed));
    EXPECT_FALSE(placed.intersects(c.anchor.adjusted(-kGap, -kGap, kGap, kGap)));
    EXPECT_TRUE(RoomBeside(c.screen, c.anchor, kLeast, kGap));
    EXPECT_GE(placed.width(), kLeast.width());
    EXPECT_GE(placed.height(), kLeast.height());
  }
}

TEST(PlaceBeside, AScreenTooSmallForBothKeepsTheWindowOnItAndMakesRoomByMovingTheAnchor) {
  const QRect tiny(0, 0, 640, 400);  // 1280 x 800 at 2
  const QRect anchor = Centred(tiny, kDialog);
  ASSERT_FALSE(RoomBeside(tiny, anchor, kLeast, kGap));
  // Where it stands the window cannot help lying over it: on the screen, at its least size.
  const QRect over = PlaceBeside(tiny, anchor, kWanted, kLeast, kGap);
  EXPECT_TRUE(tiny.contains(over));
  EXPECT_EQ(over.size(), kLeast);
  // Moved left just enough, the anchor leaves room on its right.
  const QPoint aside = MakeRoomBeside(tiny, anchor, kLeast, kGap);
  EXPECT_EQ(aside, QPoint(52, anchor.top()));
  const QRect moved(aside, kDialog);
  EXPECT_TRUE(RoomBeside(tiny, moved, kLeast, kGap));
  EXPECT_EQ(Text(PlaceBeside(tiny, moved, kWanted, kLeast, kGap)), Text({440, 0, 200, 400}));

  struct Case {
    const char* what;
    QRect screen;
    QRect anchor;
    QPoint expected;
  };
  const QRect tall(0, 0, 500, 700);
  const std::vector<Case> cases{
      {"room already: stays", QRect(0, 0, 1920, 1080), Centred({0, 0, 1920, 1080}, kDialog),
       Centred({0, 0, 1920, 1080}, kDialog).topLeft()},
      {"narrow and tall: moved up", tall, Centred(tall, kDialog), {62, 147}},
      {"too small either way: stays", QRect(0, 0, 400, 300), {{10, 20}, kDialog}, {10, 20}},
      {"already at the left edge: stays", tiny, {{0, 74}, QSize(500, 251)}, {0, 74}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MakeRoomBeside(c.screen, c.anchor, kLeast, kGap), c.expected);
  }
  // An anchor over the whole screen leaves no side: the window still lies on the screen.
  EXPECT_TRUE(tiny.contains(PlaceBeside(tiny, tiny, kWanted, kLeast, kGap)));
}

TEST(KeepBeside, FollowsTheAnchorAndMovesItAsideOnceWhereTheScreenHasNoRoom) {
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget anchor;
  anchor.resize(300, 200);
  anchor.move(room.topLeft());
  anchor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
  QWidget window;
  window.resize(400, 300);
  KeepBeside::Start(window, anchor);
  window.show();
  const auto beside = [&](bool right) {
    const QRect plot = window.frameGeometry();
    const QRect dialog = anchor.frameGeometry();
    return room.contains(plot) && !plot.intersects(dialog) &&
           (right ? plot.left() > dialog.right() : plot.right() < dialog.left());
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return beside(true); }, 20000)) << Text(window.frameGeometry());
  EXPECT_EQ(window.size(), QSize(400, 300));
  // Against the right edge of the screen the window goes to the left.
  anchor.move(room.right() + 1 - anchor.frameGeometry().width(), room.top() + 40);
  EXPECT_TRUE(QTest::qWaitFor([&] { return beside(false); }, 20000))
      << Text(window.frameGeometry());

  // Too tall to leave room above or below, too wide for either side: moved up, once.
  const QRect tall(room.left() + 50, room.top() + 100, room.width() - 100, room.height() - 200);
  const QPoint start = tall.topLeft() - (anchor.geometry().topLeft() - anchor.pos());  // frame
  anchor.setGeometry(tall);
  QTest::qWait(0);
  const auto apart = [&] {
    return room.contains(window.frameGeometry()) &&
           !window.frameGeometry().intersects(anchor.frameGeometry());
  };
  ASSERT_TRUE(QTest::qWaitFor(apart, 20000)) << Text(anchor.frameGeometry());
  EXPECT_LT(anchor.y(), start.y());
  EXPECT_EQ(anchor.x(), start.x());
  // Put back by the user, it stays there.
  anchor.move(start);
  QTest::qWait(0);
  QApplication::processEvents();
  EXPECT_EQ(anchor.pos(), start);
  EXPECT_TRUE(room.contains(window.frameGeometry()));
}

// ---- The real dialog on real screens ----------------------------------------------------------
//
// The screen and the scale are fixed when the application starts, so each screen is tried in a
// run of this test program of its own, on Qt's off-screen platform told of that screen.

constexpr char kCaseVariable[] = "KAVIT_PLACEMENT_SCREEN";

struct ScreenCase {
  int width;  // in the screen's own pixels
  int height;
  double scale;
  bool corner;  // the main window moved to the top left corner, the dialog off the middle
};

std::string Encode(const ScreenCase& c) {
  return std::to_string(c.width) + " " + std::to_string(c.height) + " " + std::to_string(c.scale) +
         " " + (c.corner ? "corner" : "middle");
}

ScreenCase Decode(const QByteArray& text) {
  const QList<QByteArray> parts = text.split(' ');
  return {parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toDouble(),
          parts.value(3) == "corner"};
}

// In the run for one screen: the parameters dialog as the program shows it over its main window,
// and the scan window beside it.
void CheckBesideTheRealDialog(const ScreenCase& c) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect room = screen->availableGeometry();
  // The screen asked for, in the scaled desktop's units.
  ASSERT_NEAR(room.width(), c.width / c.scale, 1.0);
  ASSERT_NEAR(room.height(), c.height / c.scale, 1.0);

  QtToolkit toolkit;
  FixedClock clock{LocalDateTime{2003, 3, 5, 9, 7}};
  ToolkitQuestions questions{toolkit};
  auto session = std::make_unique<Session>(questions, clock);
  session->pattern.pointCount = 3;
  session->pattern.twoThetaStart = 10.0F;
  session->pattern.twoThetaStep = 0.02F;
  QtFileChooser chooser;
  MainDialog main{toolkit, *session, chooser};
  DesktopCompanion companion{toolkit, *session, chooser, main};
  bool checked = false;
  test::Answer(main_dialog::kTemplate, [&](QWidget& window) {
    if (c.corner) window.move(room.topLeft());
    companion.scanRead(*session, {});
    test::Answer(parameters_dialog::kTemplate, [&](QWidget& parameters) {
      ScanWindow* scan = companion.scanWindow();
      ASSERT_NE(scan, nullptr);
      const auto apart = [&] {
        return scan->isVisible() && room.contains(scan->frameGeometry()) &&
               room.contains(parameters.frameGeometry()) &&
               !scan->frameGeometry().intersects(parameters.frameGeometry());
      };
      EXPECT_TRUE(QTest::qWaitFor(apart, 10000))
          << "scan " << Text(scan->frameGeometry()) << ", parameters "
          << Text(parameters.frameGeometry()) << ", screen " << Text(room);
      const QRect plot = scan->frameGeometry();
      const auto controls = parameters.findChildren<QWidget*>();
      ASSERT_FALSE(controls.isEmpty());
      for (const QWidget* control : controls) {
        if (!control->isVisible() || control->window() != &parameters) continue;
        const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
        EXPECT_FALSE(at.intersects(plot))
            << "control " << TemplateIdOf(&parameters) << " " << control->metaObject()->className()
            << " at " << Text(at) << " under the scan at " << Text(plot);
      }
      EXPECT_GE(scan->width(), KeepBeside::kLeast.width());
      EXPECT_GE(scan->height(), KeepBeside::kLeast.height());
      if (room.width() >= 1900) {
        EXPECT_EQ(scan->size(), QSize(640, 460));  // room enough for its own size
      }
      checked = true;
      test::Click(parameters, 1);
    });
    ParametersDialogShow(toolkit, session->pattern);
    test::Click(window, main_dialog::kExit);
  });
  ASSERT_TRUE(main.run([](std::string_view line) { ADD_FAILURE() << line; }));
  EXPECT_TRUE(checked);
}

TEST(ScanWindowBesideTheParameters, OnScreensOf1280x800And1920x1080AtEachScale) {
  if (const QByteArray one = qgetenv(kCaseVariable); !one.isEmpty()) {
    CheckBesideTheRealDialog(Decode(one));
    return;
  }
  const std::vector<ScreenCase> cases{
      {1280, 800, 1.0, false},  {1280, 800, 1.5, false},  {1280, 800, 2.0, false},
      {1920, 1080, 1.0, false}, {1920, 1080, 1.5, false}, {1920, 1080, 2.0, false},
      {1280, 800, 1.0, true},   {1280, 800, 1.5, true},   {1920, 1080, 1.0, true},
  };
  const test::TempDir dir;
  const ::testing::TestInfo& self = *::testing::UnitTest::GetInstance()->current_test_info();
  const QString filter =
      QStringLiteral("--gtest_filter=%1.%2").arg(self.test_suite_name(), self.name());
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(Encode(c));
    // One screen, with frames drawn round the windows as a window manager would.
    const std::string config = dir.file("screen.json");
    test::WriteFile(config,
                    "{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"screen\", "
                    "\"x\": 0, \"y\": 0, \"width\": " +
                        std::to_string(c.width) + ", \"height\": " + std::to_string(c.height) +
                        ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen:configfile=") + QString::fromStdString(config));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(c.scale));
    environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    environment.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    environment.insert(QString::fromLatin1(kCaseVariable), QString::fromStdString(Encode(c)));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {filter});
    ASSERT_TRUE(run.waitForFinished(100000));
    const std::string output = run.readAll().toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(run.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace kavit
