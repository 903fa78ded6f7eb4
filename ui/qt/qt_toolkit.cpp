/*
 * Builds Qt dialogs from templates and drives them by control id. initDialog turns a template into
 * a QtDialogState, whose widgets come from BuildControls; the setters and getters reach a control
 * through stateOf and ControlIn and return false when dialog, control or kind of value does not
 * fit. During runModal the user's actions go through dispatch or press to the handlers, until
 * closeDialog or the close box ends the run. The running_ stack gives new dialogs their parent,
 * and retired_ keeps states released in mid-run alive. Pixel sizes follow units_, which
 * FittingBaseUnits works out once in the constructor.
 */
#include "ui/qt/qt_toolkit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QString>
#include <QStringDecoder>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "core/text.h"
#include "ui/memory_toolkit.h"
#include "ui/qt/qt_icons.h"

namespace kavit {

namespace {

constexpr const char* kTemplateProperty = "kavitTemplateId";
constexpr const char* kControlProperty = "kavitControlId";
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// A static text of two lines or more wraps its words; a lower one keeps its one line.
constexpr int kTwoLines = 16;
// Icons are drawn at the desktop's large icon size, or smaller when their place is smaller.
constexpr int kIconSide = 32;

// Computed in double, so the product cannot overflow int; lround rounds halves away from zero, so
// 7 * 6 / 4 = 10.5 gives 11.
int MulDiv(int value, int numerator, int denominator) {
  return static_cast<int>(
      std::lround(static_cast<double>(value) * numerator / static_cast<double>(denominator)));
}

QString Decode(std::string_view bytes) {
  const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                  QStringConverter::Flag::ConvertInitialBom);
  // decode returns a proxy that converts only when it becomes a QString, so this assignment must
  // come before hasError is asked. One invalid or cut-off sequence sends the whole text to
  // Latin-1: a lone byte E9 is not UTF-8 and is read as é.
  QString text = utf8.decode(view);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(view);
}

std::string ToBytes(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool HasDefaultButton(const DialogTemplate& source) {
  return std::any_of(source.controls.begin(), source.controls.end(), [](const ControlTemplate& c) {
    return c.kind == ControlKind::defaultPushButton;
  });
}

// The dialog widget: its close box and Escape close it with kCloseBoxResult. A template without
// a default button has none: Enter in a list or a box presses nothing (Qt would otherwise make
// the first button the default), while a focused button still takes Enter as a press.
class TemplateDialog final : public QDialog {
 public:
  TemplateDialog(QWidget* parent, Qt::WindowFlags flags, bool hasDefaultButton)
      : QDialog(parent, flags), hasDefaultButton_(hasDefaultButton) {}
  void reject() override { done(kCloseBoxResult); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !hasDefaultButton_) {
      event->accept();
      return;
    }
    QDialog::keyPressEvent(event);
  }

 private:
  bool hasDefaultButton_;
};

// Drops its list below itself, never over it as some styles do, so that the list keeps to the
// rows its template's height allows and scrolls through the rest.
class BelowListStyle final : public QProxyStyle {
 public:
  // Drawn in the application's own style, whatever it was set to.
  BelowListStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    // With this hint on, Qt ignores maxVisibleItems for lists that cannot be edited, and
    // TemplateList depends on that limit.
    if (hint == QStyle::SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

QStyle* ListStyle() {
  // One style serves all the lists, because QWidget::setStyle does not take ownership and a style
  // per list would need an owner. The QPointer turns null when the application deletes the style,
  // so a later QApplication in the same process gets a new one.
  static QPointer<QStyle> style;
  if (style.isNull()) {
    style = new BelowListStyle;
    style->setParent(qApp);  // goes with the application, after every list
  }
  return style.data();
}

// A drop-down list whose open list fills at most the height its template leaves below it, in
// whole rows of the height the list draws them.
class TemplateList final : public QComboBox {
 public:
  explicit TemplateList(QWidget* parent) : QComboBox(parent) { setStyle(ListStyle()); }

  void setDroppedHeight(int height) {
    droppedHeight_ = height;
    // A first estimate from the font's height; showPopup replaces it with the real row height once
    // there are entries to measure. The inner max keeps the division from a zero height, the outer
    // one keeps at least one row.
    setMaxVisibleItems(std::max(1, height / std::max(1, fontMetrics().height())));
  }

  void showPopup() override {
    // sizeHintForRow gives -1 for an empty list, hence the lower bound of 1. With 100 pixels left
    // below and rows of 17, the list shows 5 whole rows and scrolls through the rest.
    const int row = std::max(1, view()->sizeHintForRow(0));
    setMaxVisibleItems(std::max(1, droppedHeight_ / row));
    QComboBox::showPopup();
  }

 private:
  int droppedHeight_ = 0;
};

// The multi-line title box. Enter presses the default button, as it does in a one-line box.
class TitleBox final : public QPlainTextEdit {
 public:
  explicit TitleBox(QWidget* parent) : QPlainTextEdit(parent) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which is masked out so that both keys act alike.
    // With Shift or another modifier the key goes on to the text box.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      // An ignored key event travels on to the parent, here the dialog, whose keyPressEvent
      // presses the default button or drops the key.
      event->ignore();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
};

// One control of a built dialog, and the text last set into it.
struct QtControl {
  int id = kNoControlId;
  ControlKind kind = ControlKind::label;
  QWidget* widget = nullptr;  // owned by the dialog widget
  DialogHandler handler;
  // The bytes as they were set and their decoded form, kept as a pair: TextBytes compares shown
  // with the widget to tell whether the user has edited the text. Code that sets a widget's text
  // must go through SetWidgetText to keep the two in step.
  std::string bytes;
  QString shown;
};

QString WidgetText(const QtControl& control) {
  // The static casts rely on MakeWidget having created the widget class that belongs to each kind,
  // so a kind whose widget changes there must change here and in SetWidgetText too.
  switch (control.kind) {
    case ControlKind::pushButton:
    case ControlKind::defaultPushButton:
    case ControlKind::checkBox:
      return static_cast<QAbstractButton*>(control.widget)->text();
    case ControlKind::label:
    case ControlKind::sunkenText:
      return static_cast<QLabel*>(control.widget)->text();
    case ControlKind::edit:
      return static_cast<QLineEdit*>(control.widget)->text();
    case ControlKind::multilineEdit:
      return static_cast<QPlainTextEdit*>(control.widget)->toPlainText();
    case ControlKind::groupBox:
      return static_cast<QGroupBox*>(control.widget)->title();
    case ControlKind::dropDownList:
    case ControlKind::icon:
      break;
  }
  return {};
}

void SetWidgetText(QtControl& control, std::string_view bytes) {
  control.bytes = bytes;
  control.shown = Decode(bytes);
  switch (control.kind) {
    case ControlKind::pushButton:
    case ControlKind::defaultPushButton:
    case ControlKind::checkBox:
      static_cast<QAbstractButton*>(control.widget)->setText(control.shown);
      break;
    case ControlKind::label:
    case ControlKind::sunkenText:
      static_cast<QLabel*>(control.widget)->setText(control.shown);
      break;
    case ControlKind::edit: {
      auto* edit = static_cast<QLineEdit*>(control.widget);
      edit->setText(control.shown);
      edit->setCursorPosition(0);  // a long text shows its beginning
      break;
    }
    case ControlKind::multilineEdit:
      static_cast<QPlainTextEdit*>(control.widget)->setPlainText(control.shown);
      break;
    case ControlKind::groupBox:
      static_cast<QGroupBox*>(control.widget)->setTitle(control.shown);
      break;
    case ControlKind::dropDownList:
    case ControlKind::icon:
      break;
  }
}

// The control's text as bytes: those last set while the user has not changed it.
std::string TextBytes(const QtControl& control) {
  const QString now = WidgetText(control);
  // Text set as the single byte E9 shows as é and comes back as E9 while unedited. After an edit
  // the whole text is returned as UTF-8, where é is the two bytes C3 A9.
  return now == control.shown ? control.bytes : ToBytes(now.toUtf8());
}

QComboBox* ListOf(QtControl& control) {
  return control.kind == ControlKind::dropDownList ? static_cast<QComboBox*>(control.widget)
                                                   : nullptr;
}

int EntryCount(QComboBox& list) { return list.count(); }

// Entries count from 1 for callers and from 0 in Qt; number 0 stands for no selection and is no
// entry.
bool HasEntry(QComboBox& list, int n) { return n >= 1 && n <= EntryCount(list); }

std::string EntryBytes(QComboBox& list, int n) {
  // A blank entry added by ResizeList has no data under UserRole yet, and reads as an empty
  // string.
  return ToBytes(list.itemData(n - 1, Qt::UserRole).toByteArray());
}

void SetEntry(QComboBox& list, int n, std::string_view bytes) {
  // Text for display and bytes for reading back are stored together, since EntryBytes reads the
  // UserRole data and not the shown text.
  list.setItemText(n - 1, Decode(bytes));
  list.setItemData(n - 1, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                   Qt::UserRole);
}

// Adds blank entries or drops the last ones; a selection beyond the new count is cleared.
void ResizeList(QComboBox& list, int count) {
  const int selection = list.currentIndex() + 1;
  // With entry 3 selected, shrinking to 2 entries gives 0, which the last line turns into index
  // -1, no selection; growing to 5 keeps 3.
  const int kept = selection > count ? 0 : selection;
  // Cleared while rows come and go, so that Qt does not move the selection to a neighbour when the
  // selected row is removed.
  list.setCurrentIndex(-1);
  while (list.count() > count) list.removeItem(list.count() - 1);
  if (list.count() < count) {
    QStringList blanks;
    for (int n = list.count(); n < count; ++n) blanks.append(QString());
    list.addItems(blanks);
  }
  // Entries added to an empty list select the first one; the selection stays as it was.
  list.setCurrentIndex(kept - 1);
}

Qt::WindowFlags FlagsOf(const DialogTemplate& source) {
  Qt::WindowFlags flags = source.minimiseBox ? Qt::Window : Qt::Dialog;
  // CustomizeWindowHint turns off Qt's default title bar buttons, so the window asks just for
  // those the template names.
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (source.systemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (source.minimiseBox) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

QLabel* MakeStaticText(const ControlTemplate& source, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  // The height is in dialog units, eight to a line of text, so the limit of 16 is two lines
  // whatever the font.
  const bool wraps = source.rect.height >= kTwoLines;
  label->setWordWrap(wraps);
  if (source.kind == ControlKind::sunkenText) {
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    label->setMargin(1);
    label->setAlignment(Qt::AlignLeft | (wraps ? Qt::AlignTop : Qt::AlignVCenter));
  } else {
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  return label;
}

QComboBox* MakeList(QWidget* parent, QRect& place) {
  auto* list = new TemplateList(parent);
  list->setEditable(false);
  // The template's height holds the list when it drops down; closed it is one entry high.
  const int closedHeight = std::min(list->sizeHint().height(), place.height());
  // What remains of the template's height is for the open list: a place 120 pixels high with a box
  // of 24 leaves 96. This must be worked out before place is cut down to the closed height below.
  list->setDroppedHeight(place.height() - closedHeight);
  list->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  place.setHeight(closedHeight);
  return list;
}

// place is both input and output: a drop-down list shrinks it to its closed height, so the caller
// must set the geometry after this call, from the changed rectangle.
QWidget* MakeWidget(const ControlTemplate& source, QWidget* parent, QRect& place) {
  switch (source.kind) {
    case ControlKind::pushButton:
    case ControlKind::defaultPushButton: {
      auto* button = new QPushButton(parent);
      button->setDefault(source.kind == ControlKind::defaultPushButton);
      return button;
    }
    case ControlKind::label:
    case ControlKind::sunkenText:
      return MakeStaticText(source, parent);
    case ControlKind::edit:
      return new QLineEdit(parent);
    case ControlKind::multilineEdit: {
      auto* box = new TitleBox(parent);
      box->setLineWrapMode(QPlainTextEdit::NoWrap);
      box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      box->setTabChangesFocus(true);
      box->document()->setDocumentMargin(1);
      return box;
    }
    case ControlKind::dropDownList:
      return MakeList(parent, place);
    case ControlKind::checkBox:
      return new QCheckBox(parent);
    case ControlKind::groupBox:
      return new QGroupBox(parent);
    case ControlKind::icon: {
      auto* icon = new QLabel(parent);
      // The picture stays square and inside its place: a place 40 wide and 28 high gives a side of
      // 28.
      const int side = std::min({kIconSide, place.width(), place.height()});
      icon->setPixmap(DialogIcon(source.iconId, side));
      icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return icon;
    }
  }
  return new QWidget(parent);
}

// Sizes the dialog and places its controls, each with its template's text and state.
std::vector<QtControl> BuildControls(QDialog& dialog, const DialogTemplate& source,
                                     DialogBaseUnits units) {
  dialog.setFixedSize(ToPixels({0, 0, source.width, source.height}, units).size());
  std::vector<QtControl> controls;
  controls.reserve(source.controls.size());
  // Qt's default tab order follows the creation of the widgets, so the template's order is also
  // the order in which Tab visits the controls.
  for (const ControlTemplate& control : source.controls) {
    QRect place = ToPixels(control.rect, units);
    QtControl value;
    value.id = control.id;
    value.kind = control.kind;
    value.widget = MakeWidget(control, &dialog, place);
    value.widget->setGeometry(place);
    value.widget->setEnabled(!control.disabled);
    // The property lets ControlWidget find the widget from outside. A control without an id gets
    // none and cannot be looked up.
    if (control.id != kNoControlId) value.widget->setProperty(kControlProperty, control.id);
    if (HoldsText(control.kind)) SetWidgetText(value, InitialText(control));
    controls.push_back(std::move(value));
  }
  return controls;
}

enum class Fit { fits, tooNarrow, tooLow };

Fit Worse(Fit a, Fit b) {
  // Too narrow outranks too low, so FittingBaseUnits widens until no text is cut across before it
  // adds height.
  if (a == Fit::tooNarrow || b == Fit::tooNarrow) return Fit::tooNarrow;
  return a == Fit::tooLow || b == Fit::tooLow ? Fit::tooLow : Fit::fits;
}

Fit OneLine(int textWidth, int textHeight, const QRect& inside) {
  if (textWidth > inside.width()) return Fit::tooNarrow;
  return textHeight > inside.height() ? Fit::tooLow : Fit::fits;
}

// How the text of a control shows in its place: whole, or cut across or down.
Fit FitOf(const QWidget& widget) {
  const QFontMetrics metrics(widget.font());
  const QStyle& style = *widget.style();
  const int frame = style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &widget);
  const QRect inside = widget.rect().adjusted(frame, frame, -frame, -frame);
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    if (label->text().isEmpty()) return Fit::fits;
    if (label->wordWrap()) {
      // A wrapped text that needs more lines than it has counts as too narrow, since a wider label
      // takes fewer lines.
      return label->heightForWidth(label->width()) > label->height() ? Fit::tooNarrow : Fit::fits;
    }
    return OneLine(metrics.horizontalAdvance(label->text()), metrics.height(),
                   label->contentsRect());
  }
  if (const auto* box = qobject_cast<const QCheckBox*>(&widget)) {
    const int indicator = style.pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &widget);
    const int spacing = style.pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &widget);
    // A box too narrow for a letter of its text shows only the box; its label stands beside it.
    if (box->width() < indicator + spacing + metrics.averageCharWidth()) {
      return indicator > box->width() ? Fit::tooNarrow : Fit::fits;
    }
    return OneLine(indicator + spacing + metrics.horizontalAdvance(box->text()), metrics.height(),
                   box->rect());
  }
  if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
    const int margin = style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, &widget);
    return OneLine(metrics.horizontalAdvance(button->text()) + margin, metrics.height(), inside);
  }
  if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) {
    return group->minimumSizeHint().width() > group->width() ? Fit::tooNarrow : Fit::fits;
  }
  if (qobject_cast<const QLineEdit*>(&widget) != nullptr) {
    return OneLine(0, metrics.height(), inside);  // a long text scrolls
  }
  if (const auto* box = qobject_cast<const QPlainTextEdit*>(&widget)) {
    const int margin = static_cast<int>(std::ceil(box->document()->documentMargin()));
    // The document's margin lies above and below the line, so it counts twice.
    return OneLine(0, metrics.height() + 2 * margin, box->contentsRect());
  }
  if (const auto* list = qobject_cast<const QComboBox*>(&widget)) {
    // The style is asked for the part of the box that holds the text, so that the arrow and the
    // frame are not counted as room for it.
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = false;
    option.frame = true;
    option.subControls = QStyle::SC_All;
    const QRect field =
        style.subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    // Lists have no entries when BuildControls has just made them, so FittingBaseUnits tests only
    // their height. The widths count when TextFits is called on a filled list.
    int widest = 0;
    for (int n = 0; n < list->count(); ++n)
      widest = std::max(widest, metrics.horizontalAdvance(list->itemText(n)));
    return OneLine(widest, metrics.height(), field);
  }
  return Fit::fits;
}

}  // namespace

// ---- free functions ----

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int alphabetWidth = metrics.horizontalAdvance(
      QString::fromLatin1(kAlphabet.data(), static_cast<qsizetype>(kAlphabet.size())));
  // The alphabet has 52 letters, so dividing by 26 gives twice the average width, and adding 1
  // before halving rounds it. A width of 377 gives 14 and then 7; 390 gives 15 and then 8.
  return {(alphabetWidth / 26 + 1) / 2, metrics.height()};
}

QRect ToPixels(const DialogRect& rect, DialogBaseUnits units) {
  // Across, a unit is a quarter of the average character width, and down, an eighth of the font's
  // height. With units of 7 and 15, the rectangle 8, 16, 100, 14 becomes 14, 30, 175, 26.
  return QRect(MulDiv(rect.x, units.averageCharWidth, 4), MulDiv(rect.y, units.fontHeight, 8),
               MulDiv(rect.width, units.averageCharWidth, 4),
               MulDiv(rect.height, units.fontHeight, 8));
}

DialogBaseUnits FittingBaseUnits(const QFont& font) {
  const DialogBaseUnits measured = BaseUnitsOf(font);
  DialogBaseUnits units = measured;
  // Each round builds all templates at the current units and enlarges one unit by a pixel if some
  // text is cut. The loop stops as soon as either unit reaches twice its measured value, so from 7
  // and 15 it ends at 14 or 30 at the latest and returns the units reached by then.
  while (units.averageCharWidth < 2 * measured.averageCharWidth &&
         units.fontHeight < 2 * measured.fontHeight) {
    Fit worst = Fit::fits;
    for (const DialogTemplate& source : AllDialogTemplates()) {
      TemplateDialog dialog(nullptr, FlagsOf(source), HasDefaultButton(source));
      // Must come before BuildControls: the controls inherit the dialog's font, and MakeList takes
      // a list's closed height from its size hint at once.
      dialog.setFont(font);
      for (const QtControl& control : BuildControls(dialog, source, units))
        worst = Worse(worst, FitOf(*control.widget));
    }
    if (worst == Fit::fits) break;
    if (worst == Fit::tooNarrow) {
      ++units.averageCharWidth;
    } else {
      ++units.fontHeight;
    }
  }
  return units;
}

bool TextFits(const QWidget& control) { return FitOf(control) == Fit::fits; }

QFont DialogFont() { return QApplication::font("QDialog"); }

int TemplateIdOf(const QWidget* widget) {
  // A widget without the property gives an invalid QVariant, whose toInt is 0; so 0 means that the
  // widget is not a template's dialog.
  return widget != nullptr ? widget->property(kTemplateProperty).toInt() : 0;
}

QWidget* ControlWidget(QWidget* dialog, int controlId) {
  if (dialog == nullptr || TemplateIdOf(dialog) == 0 || controlId == kNoControlId) return nullptr;
  const auto children = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children) {
    const QVariant id = child->property(kControlProperty);
    // Dialogs opened over this one are direct children too, but carry no control property. The
    // isValid test passes over them and over controls without an id, whose value would otherwise
    // read as 0.
    if (id.isValid() && id.toInt() == controlId) return child;
  }
  return nullptr;
}

// ---- QtDialogState ----

class QtDialogState final : public DialogState {
 public:
  QtDialogState(QtToolkit& toolkit, const DialogTemplate& source, QWidget* over)
      : owner(&toolkit),
        templateId(source.id),
        widget(std::make_unique<TemplateDialog>(over, FlagsOf(source), HasDefaultButton(source))) {
    // The font has to be set before BuildControls runs, because the widgets made there inherit it
    // and lists are sized by it.
    widget->setFont(toolkit.font());
    widget->setWindowTitle(Decode(source.caption));
    widget->setProperty(kTemplateProperty, source.id);
    // done emits finished whichever way the dialog closes, so the result and the open flag are
    // recorded in this one place. The state owns the widget, so the captured pointer is valid for
    // as long as the connection exists.
    QObject::connect(widget.get(), &QDialog::finished, widget.get(), [this](int closedWith) {
      open = false;
      result = closedWith;
    });
    controls = BuildControls(*widget, source, toolkit.baseUnits());
    // The connections hold an index into controls, which must therefore keep its order and size
    // from here on.
    for (std::size_t index = 0; index < controls.size(); ++index) connectUser(index);
  }

  ~QtDialogState() override {
    // Dialogs built over this one live on; only this one goes.
    const auto children = widget->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    // Qt deletes children with their parent, but each dialog belongs to the unique_ptr of its own
    // state and would be deleted twice. The flags are passed again because setParent would
    // otherwise drop the window type.
    for (QDialog* child : children) child->setParent(nullptr, child->windowFlags());
  }

  QtDialogState(const QtDialogState&) = delete;
  QtDialogState& operator=(const QtDialogState&) = delete;

  QtControl* find(int controlId) {
    if (controlId == kNoControlId) return nullptr;
    const auto found = std::find_if(controls.begin(), controls.end(),
                                    [controlId](const QtControl& c) { return c.id == controlId; });
    return found == controls.end() ? nullptr : &*found;
  }

  QtToolkit* owner;
  int templateId;
  std::unique_ptr<TemplateDialog> widget;
  std::vector<QtControl> controls;
  bool running = false;  // inside runModal
  bool open = false;     // running and not yet closed
  int result = 0;
  Dialog* runningAs = nullptr;  // the dialog runModal was given, while it runs

 private:
  // What the user does reaches the handlers; what the program sets does not.
  void connectUser(std::size_t index) {
    QWidget* target = controls[index].widget;
    switch (controls[index].kind) {
      case ControlKind::pushButton:
      case ControlKind::defaultPushButton:
        QObject::connect(static_cast<QPushButton*>(target), &QAbstractButton::clicked, widget.get(),
                         [this, index] { press(index); });
        break;
      case ControlKind::checkBox:
        // Qt emits clicked and activated for the user's actions, but not for setChecked or
        // setCurrentIndex, so setLogical and setInteger do not call handlers.
        QObject::connect(static_cast<QCheckBox*>(target), &QAbstractButton::clicked, widget.get(),
                         [this, index] { dispatch(index, kReasonPressed); });
        break;
      case ControlKind::dropDownList:
        QObject::connect(static_cast<QComboBox*>(target), &QComboBox::activated, widget.get(),
                         [this, index](int) { dispatch(index, kReasonSelectionChanged); });
        break;
      default:
        break;
    }
  }

  // A handler is copied before it runs, so that it may replace or remove itself, or free the
  // dialog (which then lives on until its run ends).
  void dispatch(std::size_t index, int reason) {
    // After the dialog has closed, or was released in mid-run, a late signal must not reach a
    // handler: the Dialog it would be given may no longer be this one's.
    if (!open || runningAs == nullptr) return;
    const DialogHandler handler = controls[index].handler;
    if (handler) handler(*runningAs, controls[index].id, reason);
  }

  void press(std::size_t index) {
    if (!open || runningAs == nullptr) return;
    if (controls[index].handler) {
      dispatch(index, kReasonPressed);
    } else {
      // A button without a handler closes the dialog, and its own control id becomes the result of
      // runModal.
      owner->closeDialog(*runningAs, controls[index].id);
    }
  }
};

namespace {

// The control with that id in a dialog's state, or nullptr.
QtControl* ControlIn(QtDialogState* state, int controlId) {
  return state != nullptr ? state->find(controlId) : nullptr;
}

}  // namespace

// ---- QtToolkit ----

QtToolkit::QtToolkit(QFont font) : font_(std::move(font)), units_(FittingBaseUnits(font_)) {}

QtToolkit::~QtToolkit() = default;

QtDialogState* QtToolkit::stateOf(const Dialog& dialog) const {
  auto* state = dynamic_cast<QtDialogState*>(dialog.state.get());
  // Gives nullptr for a dialog that was not built, one with another type of state, and one built
  // by another QtToolkit; the public methods then refuse the dialog.
  return state != nullptr && state->owner == this ? state : nullptr;
}

QDialog* QtToolkit::widgetOf(const Dialog& dialog) const {
  QtDialogState* state = stateOf(dialog);
  return state != nullptr ? state->widget.get() : nullptr;
}

bool QtToolkit::initDialog(int templateId, Dialog& dialog) {
  const DialogTemplate* source = FindDialogTemplate(templateId);
  if (source == nullptr) return false;
  // A dialog that another toolkit built is that toolkit's to free.
  if (dialog.state != nullptr && stateOf(dialog) == nullptr) return false;
  // Comes after the checks, so that an unknown template or a foreign dialog leaves the old
  // contents as they were. A dialog that is still running is closed here, and its state moves to
  // retired_.
  releaseDialog(dialog);
  // The new dialog's parent is the innermost running one. If the dialog just released was itself
  // running, its state is still listed here and kept alive by retired_, so the pointer holds; when
  // that state goes, its destructor detaches the new dialog.
  QWidget* over = running_.empty() ? nullptr : running_.back()->widget.get();
  dialog.state = std::make_unique<QtDialogState>(*this, *source, over);
  dialog.templateId = templateId;
  return true;
}

bool QtToolkit::setInteger(Dialog& dialog, int controlId, int value, ValueKind kind) {
  QtControl* control = ControlIn(stateOf(dialog), controlId);
  QComboBox* list = control != nullptr ? ListOf(*control) : nullptr;
  if (list == nullptr) return false;
  switch (kind.kind()) {
    case ValueKind::Kind::selection:
      if (value < 0 || value > EntryCount(*list)) return false;
      // Entry 3 is index 2 in Qt, and a value of 0 gives -1, which clears the selection.
      list->setCurrentIndex(value - 1);
      return true;
    case ValueKind::Kind::entryCount:
      if (value < 0 || value > kMaxListEntries) return false;
      ResizeList(*list, value);
      return true;
    default:
      return false;
  }
}

bool QtToolkit::getInteger(Dialog& dialog, int controlId, int& value, ValueKind kind) {
  QtControl* control = ControlIn(stateOf(dialog), controlId);
  QComboBox* list = control != nullptr ? ListOf(*control) : nullptr;
  if (list == nullptr) return false;
  switch (kind.kind()) {
    case ValueKind::Kind::selection:
      value = list->currentIndex() + 1;
      return true;
    case ValueKind::Kind::entryCount:
      value = EntryCount(*list);
      return true;
    default:
      return false;
  }
}

bool QtToolkit::setLogical(Dialog& dialog, int controlId, bool value, ValueKind kind) {
  QtControl* control = ControlIn(stateOf(dialog), controlId);
  if (control == nullptr) return false;
  switch (kind.kind()) {
    case ValueKind::Kind::enabled:
      control->widget->setEnabled(value);
      return true;
    case ValueKind::Kind::standard:
      if (control->kind != ControlKind::checkBox) return false;
      static_cast<QCheckBox*>(control->widget)->setChecked(value);
      return true;
    default:
      return false;
  }
}

bool QtToolkit::getLogical(Dialog& dialog, int controlId, bool& value, ValueKind kind) {
  QtControl* control = ControlIn(stateOf(dialog), controlId);
  if (control == nullptr) return false;
  switch (kind.kind()) {
    case ValueKind::Kind::enabled:
      // Enabled as the dialog sets it, whether or not the dialog is shown.
      value = control->widget->isEnabledTo(control->widget->parentWidget());
      return true;
    case ValueKind::Kind::standard:
      if (control->kind != ControlKind::checkBox) return false;
      value = static_cast<QCheckBox*>(control->widget)->isChecked();
      return true;
    default:
      return false;
  }
}

bool QtToolkit::setText(Dialog& dialog, int controlId, std::string_view text, ValueKind kind) {
  QtControl* control = ControlIn(stateOf(dialog), controlId);
  if (control == nullptr) return false;
  switch (kind.kind()) {
    case ValueKind::Kind::text:
    case ValueKind::Kind::standard:
      if (!HoldsText(control->kind)) return false;
      SetWidgetText(*control, DropTrailingBlanks(text));
      return true;
    case ValueKind::Kind::entry: {
      QComboBox* list = ListOf(*control);
      if (list == nullptr || !HasEntry(*list, kind.entryNumber())) return false;
      SetEntry(*list, kind.entryNumber(), DropTrailingBlanks(text));
      return true;
    }
    default:
      return false;
  }
}

bool QtToolkit::getText(Dialog& dialog, int controlId, std::span<char> text, ValueKind kind) {
  QtControl* control = ControlIn(stateOf(dialog), controlId);
  if (control == nullptr) return false;
  // The cases that fail return before CopyToField, so the caller's field is left untouched when
  // the result is false.
  std::string source;
  switch (kind.kind()) {
    case ValueKind::Kind::text:
    case ValueKind::Kind::standard:
      if (!HoldsText(control->kind)) return false;
      source = TextBytes(*control);
      break;
    case ValueKind::Kind::entry: {
      QComboBox* list = ListOf(*control);
      if (list == nullptr || !HasEntry(*list, kind.entryNumber())) return false;
      source = EntryBytes(*list, kind.entryNumber());
      break;
    }
    default:
      return false;
  }
  CopyToField(source, text);
  return true;
}

bool QtToolkit::setHandler(Dialog& dialog, int controlId, DialogHandler handler, ValueKind kind) {
  QtControl* control = ControlIn(stateOf(dialog), controlId);
  if (control == nullptr || kind != ValueKind::standard() || !TakesHandler(control->kind))
    return false;
  // An empty handler takes the old one away, and a push button then closes the dialog again.
  // Calling this from inside the handler is allowed, because dispatch runs a copy.
  control->handler = std::move(handler);
  return true;
}

int QtToolkit::runModal(Dialog& dialog) {
  QtDialogState* state = stateOf(dialog);
  // A dialog cannot be run inside its own run; a second call returns 0 at once and leaves the
  // first run as it is.
  if (state == nullptr || state->running) return 0;
  state->running = true;
  state->open = true;
  // This result stands if the event loop ends without the dialog emitting finished.
  state->result = kCloseBoxResult;
  state->runningAs = &dialog;
  running_.push_back(state);
  // The hook sees the widget just before exec shows it, when the state is already listed as
  // running and open.
  if (runHook_) runHook_(*state->widget);
  state->widget->exec();
  // Removed by value rather than from the end, so the right state goes whatever its place in the
  // stack.
  std::erase(running_, state);
  state->open = false;
  state->running = false;
  state->runningAs = nullptr;
  // Copied out before the erase below, which destroys the state if the dialog was released during
  // its run. From exec on the code goes by state and not by dialog, whose state may by then be
  // another one or none.
  const int result = state->result;
  // A dialog released during its run is freed now that its run is over.
  std::erase_if(retired_,
                [state](const std::unique_ptr<DialogState>& r) { return r.get() == state; });
  return result;
}

void QtToolkit::closeDialog(Dialog& dialog, int result) {
  QtDialogState* state = stateOf(dialog);
  // Closing again is ignored, so the result of the first close stands.
  if (state == nullptr || !state->open) return;
  // done emits finished, which stores the result and clears open; exec returns to runModal after
  // control has gone back through the handler that called this.
  state->widget->done(result);
}

void QtToolkit::releaseDialog(Dialog& dialog) {
  QtDialogState* state = stateOf(dialog);
  if (state == nullptr) return;
  if (state->running) {
    // Must come before the move below, because closeDialog finds the state through dialog.state.
    closeDialog(dialog, kCloseBoxResult);
    // The caller may destroy its Dialog right after this, so the pointer to it is dropped. The
    // state itself has to outlive this call, since exec and perhaps one of its handlers are still
    // on the stack; runModal frees it at the end.
    state->runningAs = nullptr;
    retired_.push_back(std::move(dialog.state));
  }
  // Frees the state and its widget at once for a dialog that is not running; after the move above
  // the pointer is already null.
  dialog.state.reset();
  dialog.templateId = 0;
}

}  // namespace kavit
