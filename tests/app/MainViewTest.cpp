// The Qt window against real widgets (offscreen) and the simulated reader.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <climits>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/view/MainView.h"
#include "config/MainWindow.h"
#include "support/WindowFixture.h"
#include "version/Version.h"

namespace tarvik::app {
namespace {

using test::TestDKey;
using test::TestProgrammingKey;

const std::string ShippedHelp = TARVIK_SOURCE_DIR "/resources/HELP.rtf";

// The window as main() puts it together, on the simulated reader at COM1.
struct ViewOnSim {
  explicit ViewOnSim(const std::string& helpPath = ShippedHelp) {
    FailedCommands = 0;
    Bus.Attach(1, &Reader);
    View.Attach(Window);
    Window.Start(helpPath);
    View.ShowModel();
  }
  template <class W>
  W* Find(const char* name) {
    W* w = View.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  ManualTicks Clock;
  sim::SimBus Bus;
  sim::SimReader Reader;
  sim::SimPort Port{Bus, Clock};
  TZuvarLib Lib{Port, Clock};
  MainView View;
  TMainWindow Window{Lib, View, InstallationKeys{TestProgrammingKey, TestDKey}};
};

// Answers the message boxes the window opens, in order, as the operator would: a button
// of the box, or closing it (NoButton). A box beyond the answers given is closed and
// recorded, so that a test never hangs on it. Boxes are found as they open: the timer
// runs inside the box's own event loop.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(std::deque<QMessageBox::StandardButton> answers = {})
      : answers_(std::move(answers)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(1);
  }
  struct Seen {
    std::string Text;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButtons Buttons;
  };
  std::vector<Seen> Boxes;
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& b : Boxes) t.push_back(b.Text);
    return t;
  }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box == last_) return;
    last_ = box;
    Boxes.push_back({box->text().toStdString(), box->icon(), box->standardButtons()});
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
    if (answer == QMessageBox::NoButton) {
      box->close();
    } else {
      box->button(answer)->click();
    }
  }
  std::deque<QMessageBox::StandardButton> answers_;
  QTimer timer_;
  QMessageBox* last_ = nullptr;
};

TEST(MainView, WindowFrameTabsAndStatusBar) {
  ViewOnSim v;
  EXPECT_EQ(v.View.windowTitle(), "Tarvik-USB-MF Configurator");
  EXPECT_EQ(v.View.minimumSize(), QSize(527, 524));
  EXPECT_EQ(v.View.maximumSize(), QSize(527, 524));
  EXPECT_FALSE(v.View.windowFlags() & Qt::WindowMaximizeButtonHint);

  auto* pages = v.Find<QTabWidget>("PageControl1");
  ASSERT_NE(pages, nullptr);
  const QStringList captions = {"Эмиссия", "Настройки", "Тест карты", "Помощь"};
  const QStringList names = {"TabSheet1", "TabSheet5", "TabSheet3", "TabSheet2"};
  ASSERT_EQ(pages->count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pages->tabText(i), captions[i]);
    EXPECT_EQ(pages->widget(i)->objectName(), names[i]);
  }
  EXPECT_EQ(pages->currentIndex(), 1);

  EXPECT_FALSE(v.View.statusBar()->isSizeGripEnabled());
  auto* panel0 = v.Find<QLabel>("StatusPanel0");
  auto* panel1 = v.Find<QLabel>("StatusPanel1");
  ASSERT_TRUE(panel0 && panel1);
  v.View.show();
  v.View.statusBar()->layout()->activate();
  EXPECT_EQ(panel0->width(), 180);
  // The card's panel runs on to the right edge, 140 at the least.
  EXPECT_GE(panel1->width(), 140);
  EXPECT_GE(panel1->geometry().right(), v.View.statusBar()->width() - 8);
  // The first search ran in Start and found the simulated reader.
  EXPECT_EQ(panel0->text(), "Reader 00.01.e2.40 at COM1");
}

TEST(MainView, EveryControlExistsWithItsInitialState) {
  ViewOnSim v;
  for (form::Control* c : v.Window.AllControls()) {
    QWidget* w = v.View.findChild<QWidget*>(QString::fromStdString(c->Name));
    EXPECT_NE(w, nullptr) << c->Name;
    EXPECT_EQ(w, v.View.Widget(c->Name)) << c->Name;
  }

  struct Row {
    const char* Name;
    QString Text;  // caption, title or edit text; null: not checked
    bool Enabled;
    bool Shown;
  };
  const std::vector<Row> rows = {
      {"GroupBox10", {}, false, false},
      {"Button8", "D", false, false},
      {"Label6", "Ключ:", true, true},
      {"ComboBox1", "00.00.00.00.00.00    // No Key", true, true},
      {"GroupBox6", "Режим генерации номера карты", true, true},
      {"ComboBox3", "Номер карты только из защищенной памяти.", true, true},
      {"CheckBox14", "Удалить код производителя из UID", false, true},
      {"GroupBox5", "Формат интерфейса", true, true},
      {"ComboBox2", "Wiegand 26", true, true},
      {"CSpinEdit2", {}, false, true},
      {"CheckBox4", "инверт.", false, true},
      {"Button9", "Создать инициализационную карту для нового считывателя", true, true},
      {"Button14", "Создать карту программирования", true, true},
      {"GroupBox1", "Создание рабочих карт", true, true},
      {"Edit1", "00.00.00.00.00.00.00.00", true, true},
      {"CSpinEdit9", {}, false, true},
      {"Button15", "Создать рабочую карту", true, true},
      {"Edit2", "00.00.00.00.00.00.00.00", false, true},
      {"Button6", "^", true, true},
      {"Button4", "X Запретить изменения X", true, true},
      {"GroupBox9", "Тест карты", true, true},
      {"Memo1", "Memo1", true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    QWidget* w = v.View.Widget(r.Name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->isEnabled(), r.Enabled);
    EXPECT_EQ(!w->isHidden(), r.Shown);
    if (r.Text.isNull()) continue;
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) text = c->currentText();
    if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) text = m->toPlainText();
    EXPECT_EQ(text, r.Text);
  }

  // States and ranges the table above does not show.
  EXPECT_TRUE(v.Find<QRadioButton>("RadioButton1")->isChecked());
  EXPECT_FALSE(v.Find<QRadioButton>("RadioButton2")->isChecked());
  for (const char* name : {"CheckBox2", "CheckBox3", "CheckBox5", "CheckBox1"})
    EXPECT_TRUE(v.Find<QCheckBox>(name)->isChecked()) << name;
  EXPECT_EQ(v.Find<QComboBox>("ComboBox1")->count(), 3);
  EXPECT_EQ(v.Find<QComboBox>("ComboBox3")->count(), 6);
  EXPECT_EQ(v.Find<QComboBox>("ComboBox2")->count(), 7);
  auto* facility = v.Find<QSpinBox>("CSpinEdit3");
  EXPECT_EQ(facility->minimum(), INT_MIN);
  EXPECT_EQ(facility->maximum(), INT_MAX);
  auto* bits = v.Find<QSpinBox>("CSpinEdit2");
  EXPECT_EQ(bits->minimum(), 7);
  EXPECT_EQ(bits->maximum(), 64);
  EXPECT_EQ(bits->value(), 24);
  EXPECT_EQ(bits->toolTip(), "Без четности");
  EXPECT_EQ(v.Find<QSpinBox>("CSpinEdit1")->maximum(), 39);
  EXPECT_TRUE(v.Find<QSpinBox>("CSpinEdit7")->isReadOnly());
  EXPECT_TRUE(v.Find<QLineEdit>("edNumber")->isReadOnly());
  EXPECT_EQ(v.Find<QPushButton>("Button5")->toolTip(),
            "Указывайте текущий Ключ Системы считывателя! По умолчанию для нового считывателя "
            "FFFFFFFFFFFF.");
  EXPECT_EQ(v.Find<QComboBox>("ComboBox1")->toolTip(), "6 байт, 12 цифр, шестнадцатиричный формат");
  auto* memo = v.Find<QPlainTextEdit>("Memo1");
  EXPECT_TRUE(memo->isReadOnly());
  auto* help = v.Find<QTextEdit>("RichEdit1");
  EXPECT_TRUE(help->isReadOnly());
  EXPECT_EQ(help->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// Nothing is cut off: on every page, every shown control lies inside the window and got
// at least the room its text needs.
TEST(MainView, EveryPageFitsTheFixedWindow) {
  ViewOnSim v;
  v.View.show();
  auto* pages = v.Find<QTabWidget>("PageControl1");
  const QRect window(QPoint(0, 0), v.View.size());
  for (int page = 0; page < pages->count(); ++page) {
    pages->setCurrentIndex(page);
    for (form::Control* c : v.Window.AllControls()) {
      QWidget* w = v.View.Widget(c->Name);
      if (w == nullptr || !w->isVisible()) continue;
      SCOPED_TRACE(c->Name);
      const QRect r(w->mapTo(&v.View, QPoint(0, 0)), w->size());
      EXPECT_TRUE(window.contains(r))
          << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
      if (w->minimumWidth() == w->maximumWidth()) {
        // Sized on purpose (the small "^" and "D" buttons): the caption must still fit.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
          EXPECT_LT(b->fontMetrics().horizontalAdvance(b->text()), b->width());
        }
      } else {
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
      }
      EXPECT_GE(w->height(), w->minimumSizeHint().height());
    }
  }
  // The card image's part of the card test page, which is the view's own.
  pages->setCurrentIndex(TMainWindow::PageCardTest);
  int imageControls = 0;
  for (QWidget* w : v.View.findChildren<QWidget*>()) {
    if (!w->objectName().startsWith("Image") || !w->isVisible()) continue;
    SCOPED_TRACE(w->objectName().toStdString());
    ++imageControls;
    const QRect r(w->mapTo(&v.View, QPoint(0, 0)), w->size());
    EXPECT_TRUE(window.contains(r))
        << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_GE(w->width(), w->minimumSizeHint().width());
    EXPECT_GE(w->height(), w->minimumSizeHint().height());
  }
  EXPECT_GE(imageControls, 8);
}

TEST(MainView, ClicksRunTheirHandlers) {
  ViewOnSim v;
  auto* mode = v.Find<QComboBox>("ComboBox3");
  auto* create = v.Find<QPushButton>("Button15");
  auto* increment = v.Find<QCheckBox>("CheckBox1");
  auto* facility = v.Find<QSpinBox>("CSpinEdit3");
  auto* strip = v.Find<QCheckBox>("CheckBox14");

  mode->setCurrentIndex(3);  // "UID как номер карты (без авторизации)."
  EXPECT_FALSE(create->isEnabled());
  EXPECT_FALSE(increment->isEnabled());
  EXPECT_FALSE(increment->isChecked());
  EXPECT_FALSE(facility->isEnabled());
  EXPECT_TRUE(strip->isEnabled());
  mode->setCurrentIndex(0);
  EXPECT_TRUE(create->isEnabled());
  EXPECT_TRUE(facility->isEnabled());
  EXPECT_FALSE(increment->isChecked());
  EXPECT_FALSE(strip->isEnabled());

  auto* standard = v.Find<QRadioButton>("RadioButton1");
  auto* custom = v.Find<QRadioButton>("RadioButton2");
  auto* formats = v.Find<QComboBox>("ComboBox2");
  const std::vector<QWidget*> customControls = {
      v.Find<QSpinBox>("CSpinEdit2"), v.Find<QCheckBox>("CheckBox2"),
      v.Find<QCheckBox>("CheckBox3"), v.Find<QCheckBox>("CheckBox4"),
      v.Find<QCheckBox>("CheckBox5")};
  struct Step {
    QRadioButton* Click;
    bool CustomSelected;
  };
  // Clicking the selected button again keeps it selected, as a radio button does.
  for (const Step& s :
       {Step{custom, true}, Step{custom, true}, Step{standard, false}, Step{standard, false}}) {
    s.Click->click();
    EXPECT_EQ(custom->isChecked(), s.CustomSelected);
    EXPECT_EQ(standard->isChecked(), !s.CustomSelected);
    EXPECT_EQ(formats->isEnabled(), !s.CustomSelected);
    for (QWidget* w : customControls) EXPECT_EQ(w->isEnabled(), s.CustomSelected);
  }

  // The change lock asks first: Cancel leaves everything as it was.
  {
    BoxAnswerer answerer({QMessageBox::Cancel});
    v.Find<QPushButton>("Button4")->click();
    ASSERT_EQ(answerer.Boxes.size(), 1u);
  }
  EXPECT_TRUE(v.Find<QTabWidget>("PageControl1")->isTabVisible(TMainWindow::PageSettings));
  EXPECT_TRUE(v.View.Widget("Button4")->isEnabled());
  // The change lock hides the settings page's tab and groups for the rest of the run.
  BoxAnswerer answerer({QMessageBox::Ok});
  v.Find<QPushButton>("Button4")->click();
  EXPECT_FALSE(v.Find<QTabWidget>("PageControl1")->isTabVisible(TMainWindow::PageSettings));
  EXPECT_TRUE(v.View.Widget("GroupBox8")->isHidden());
  EXPECT_FALSE(v.View.Widget("Button1")->isEnabled());
  EXPECT_FALSE(v.View.Widget("Button4")->isEnabled());
}

// Key presses as the keyboard sends them; QTest spells only ASCII keys.
void Type(QWidget* target, const QString& text) {
  for (const QChar ch : text) {
    if (ch.unicode() < 0x80) {
      QTest::keyClick(target, static_cast<char>(ch.unicode()));
      continue;
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  }
}

// Characters typed into the key box pass the window's key filter one by one.
TEST(MainView, KeyBoxTakesOnlyWhatTheKeyFilterKeeps) {
  struct Case {
    const char* Typed;
    const char* Shown;
  };
  for (const Case& c :
       {Case{"a1.b2-c3 d4", "A1.B2-C3 D4"}, Case{"ff,ee/zz\t", "FFEE"}, Case{"1я2", "12"}}) {
    SCOPED_TRACE(c.Typed);
    ViewOnSim v;
    QLineEdit* edit = v.Find<QComboBox>("ComboBox1")->lineEdit();
    edit->clear();
    Type(edit, QString::fromUtf8(c.Typed));
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.Shown));
  }
  // Backspace is the one control character that gets through.
  ViewOnSim v;
  QLineEdit* edit = v.Find<QComboBox>("ComboBox1")->lineEdit();
  edit->setText("AB");
  edit->end(false);
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), "A");
}

// Every other way text gets into the key box goes through the same filter: keys sent to the
// combo box (which hands them to its edit past any event filter), the clipboard, the
// edit's context menu and an input method. Drops, which would bring text whole, are refused.
TEST(MainView, KeyBoxFiltersTextFromEveryRoute) {
  struct Case {
    const char* Route;
    std::function<void(QComboBox*, QLineEdit*)> Enter;
    const char* Shown;
  };
  const Case cases[] = {
      {"keys to the combo box", [](QComboBox* box, QLineEdit*) { Type(box, "a1,z-"); }, "A1-"},
      {"ctrl+v",
       [](QComboBox* box, QLineEdit*) {
         QGuiApplication::clipboard()->setText("b2;c3\n");
         QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
       },
       "B2C3"},
      {"context menu",
       [](QComboBox*, QLineEdit* edit) {
         QGuiApplication::clipboard()->setText("c4 x.9");
         QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, QPoint(2, 2),
                                     edit->mapToGlobal(QPoint(2, 2)));
         QApplication::sendEvent(edit, &menuAsked);
         auto* menu = edit->findChild<QMenu*>();
         ASSERT_NE(menu, nullptr);
         // The item the operator reads as "Paste".
         QAction* paste = nullptr;
         for (QAction* a : menu->actions()) {
           if (a->text().remove('&').startsWith("Paste")) paste = a;
         }
         ASSERT_NE(paste, nullptr);
         paste->trigger();
         menu->close();
       },
       "C4 .9"},
      {"input method",
       [](QComboBox*, QLineEdit* edit) {
         QInputMethodEvent commit;
         commit.setCommitString("f7ё");
         QApplication::sendEvent(edit, &commit);
       },
       "F7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Route);
    ViewOnSim v;
    v.View.show();
    auto* box = v.Find<QComboBox>("ComboBox1");
    box->lineEdit()->clear();
    box->setFocus();
    c.Enter(box, box->lineEdit());
    EXPECT_EQ(box->lineEdit()->text(), QString::fromUtf8(c.Shown));
    EXPECT_FALSE(box->lineEdit()->acceptDrops());
  }
}

TEST(MainView, MessageBoxesAnswerAsTheOperatorChose) {
  struct Case {
    form::MsgKind Kind;
    form::MsgButtons Buttons;
    QMessageBox::StandardButton Click;  // NoButton: the box is closed
    form::MsgAnswer Expected;
    QMessageBox::Icon Icon;
  };
  using form::MsgAnswer;
  using form::MsgButtons;
  using form::MsgKind;
  const Case cases[] = {
      {MsgKind::Warning, MsgButtons::OkCancel, QMessageBox::Ok, MsgAnswer::Ok,
       QMessageBox::Warning},
      {MsgKind::Warning, MsgButtons::OkCancel, QMessageBox::Cancel, MsgAnswer::Cancel,
       QMessageBox::Warning},
      {MsgKind::Warning, MsgButtons::OkCancel, QMessageBox::NoButton, MsgAnswer::Cancel,
       QMessageBox::Warning},
      {MsgKind::Error, MsgButtons::Ok, QMessageBox::NoButton, MsgAnswer::Ok, QMessageBox::Critical},
      {MsgKind::Information, MsgButtons::Ok, QMessageBox::Ok, MsgAnswer::Ok,
       QMessageBox::Information},
  };
  ViewOnSim v;
  v.View.show();
  for (const Case& c : cases) {
    BoxAnswerer answerer({c.Click});
    EXPECT_EQ(v.View.Message(c.Kind, c.Buttons, "Вы уверены?"), c.Expected);
    ASSERT_EQ(answerer.Boxes.size(), 1u);
    EXPECT_EQ(answerer.Boxes[0].Text, "Вы уверены?");
    EXPECT_EQ(answerer.Boxes[0].Icon, c.Icon);
    EXPECT_EQ(answerer.Boxes[0].Buttons.testFlag(QMessageBox::Cancel),
              c.Buttons == MsgButtons::OkCancel);
  }
}

// The operator's edits reach the model before a handler runs: a key typed short is
// refused when the page changes, and the page changes all the same.
TEST(MainView, EditsAreReadBeforeEveryHandler) {
  ViewOnSim v;
  QLineEdit* key = v.Find<QComboBox>("ComboBox1")->lineEdit();
  key->clear();
  QTest::keyClicks(key, "11.22.33.44.55");
  BoxAnswerer answerer;
  v.Find<QTabWidget>("PageControl1")->setCurrentIndex(TMainWindow::PageEmission);
  // The key typed reached the model before the page's handler ran; a key still being typed
  // is reported at the job, not at the change of page.
  EXPECT_EQ(v.Window.ComboBox1.Text(), "11.22.33.44.55");
  EXPECT_TRUE(answerer.Texts().empty());
  EXPECT_EQ(v.Window.ActivePage, TMainWindow::PageEmission);
  EXPECT_EQ(v.Find<QTabWidget>("PageControl1")->currentIndex(), TMainWindow::PageEmission);
}

// A whole card job driven through the widgets: the entries typed go onto a clean card,
// and the window then shows the card as the model sees it.
TEST(MainView, CreatesAWorkCardFromTheWidgets) {
  ViewOnSim v;
  v.Reader.PlaceCard(sim::MifareCard::Fresh1K(test::TestUid));
  v.View.show();
  auto* key = v.Find<QComboBox>("ComboBox1");
  key->setEditText(test::TestSystemKeyText);
  v.Find<QSpinBox>("CSpinEdit3")->setValue(12);
  v.Find<QSpinBox>("CSpinEdit4")->setValue(345);

  BoxAnswerer answerer;
  v.Find<QPushButton>("Button15")->click();
  EXPECT_EQ(answerer.Texts(), std::vector<std::string>{"OK"});
  EXPECT_EQ(v.Find<QLabel>("StatusPanel1")->text(), "Рабочая карта 12:345");
  EXPECT_EQ(v.Find<QLineEdit>("edNumber")->text(), "012/00345");
  EXPECT_EQ(v.Find<QSpinBox>("CSpinEdit7")->value(), 12);
  EXPECT_EQ(v.Find<QSpinBox>("CSpinEdit8")->value(), 345);
  // Increment is on: the next card gets the next code, and the counter counts.
  EXPECT_EQ(v.Find<QSpinBox>("CSpinEdit4")->value(), 346);
  EXPECT_EQ(v.Find<QSpinBox>("CSpinEdit9")->value(), 1);

  // "^" copies the values read back into the creation group.
  v.Find<QSpinBox>("CSpinEdit3")->setValue(0);
  v.Find<QPushButton>("Button6")->click();
  EXPECT_EQ(v.Find<QSpinBox>("CSpinEdit3")->value(), 12);
  EXPECT_EQ(v.Find<QSpinBox>("CSpinEdit4")->value(), 345);
}

// The series' first frame is shown before it has looked at the reader: it must not tell the
// operator to put a card on one that may already lie there. Once it has looked and found
// none, it does.
TEST(MainView, SeriesAsksForACardOnlyWhenNoneIsOnTheReader) {
  for (const bool cardOnReader : {true, false}) {
    SCOPED_TRACE(cardOnReader ? "card on the reader" : "no card");
    ViewOnSim v;
    if (cardOnReader) v.Reader.PlaceCard(sim::MifareCard::Fresh1K(test::TestUid));
    v.View.show();
    v.Find<QComboBox>("ComboBox1")->setEditText(test::TestSystemKeyText);
    v.Find<QSpinBox>("SeriesCount")->setValue(3);
    BoxAnswerer answerer;
    v.Find<QPushButton>("Button15")->click();
    auto* label = v.View.findChild<QLabel*>("SeriesProgressLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().indexOf("Положите карту"), -1) << label->text().toStdString();
    if (!cardOnReader) {
      EXPECT_TRUE(QTest::qWaitFor(
          [label] { return label->text().contains("Положите карту на считыватель"); }, 10000))
          << label->text().toStdString();
    }
    v.View.findChild<QPushButton*>("SeriesStop")->click();
    EXPECT_TRUE(QTest::qWaitFor(
        [&v] { return v.View.findChild<QLabel*>("SeriesProgressLabel") == nullptr; }, 10000));
  }
}

TEST(MainView, CardTestFillsTheMemo) {
  ViewOnSim v;
  v.Reader.PlaceCard(sim::MifareCard::Fresh1K(test::TestUid));
  v.Find<QPushButton>("Button7")->click();
  const QStringList lines = v.Find<QPlainTextEdit>("Memo1")->toPlainText().split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines.front(), "== Searching... ==");
  EXPECT_EQ(lines[1], "Found Mifare Standard 4-byte UID card 1A2B3C4D");
  EXPECT_EQ(lines.back(), "== End reading ==");
}

TEST(MainView, HelpPageShowsTheFileOrItsDesignTimeLine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string notRtf = (dir.path() + "/notes.rtf").toStdString();
  std::ofstream(notRtf) << "just text, no rich text header";
  const std::string missing = (dir.path() + "/HELP.rtf").toStdString();

  struct Case {
    std::string Path;
    bool Loaded;
  };
  for (const Case& c : {Case{ShippedHelp, true}, Case{missing, false}, Case{notRtf, false}}) {
    SCOPED_TRACE(c.Path);
    ViewOnSim v(c.Path);
    auto* help = v.Find<QTextEdit>("RichEdit1");
    const QString text = help->toPlainText();
    if (!c.Loaded) {
      EXPECT_EQ(text, "Not found HELP.rtf");
      continue;
    }
    EXPECT_TRUE(text.startsWith("Tarvik-USB-MF Configurator\n"));
    EXPECT_TRUE(text.contains("tarvik keys set programming"));
    // The title is set in bold, the body not.
    const QTextBlock title = help->document()->firstBlock();
    EXPECT_EQ(title.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    const QTextBlock body = title.next();
    EXPECT_EQ(body.begin().fragment().charFormat().fontWeight(), QFont::Normal);
  }
}

// The operator who reports a problem can say which build it is.
TEST(MainView, HelpPageTellsTheVersion) {
  ViewOnSim v;
  auto* about = v.Find<QLabel>("aboutLine");
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->text().endsWith(QString::fromUtf8(VersionText())))
      << about->text().toStdString();
  EXPECT_EQ(about->parentWidget(),
            v.Find<QTabWidget>("PageControl1")->widget(TMainWindow::PageHelp));
}

// "След." shows only with a register; clicked, it runs as a handler (the facility typed is
// read first, the code it sets is shown), and it goes with "Код" in the modes without one.
TEST(MainView, NextCodeButtonFillsTheCodeWhenThereIsARegister) {
  ViewOnSim v;
  v.View.show();
  auto* next = v.Find<QPushButton>("NextCode");
  EXPECT_TRUE(next->isHidden());  // the page need not be on top

  v.View.OfferNextCode(
      [&v] { v.Window.CSpinEdit4.SetValue(v.Window.CSpinEdit3.Value() == 5 ? 77 : 1); });
  EXPECT_FALSE(next->isHidden());
  EXPECT_EQ(next->text(), "След.");
  v.Find<QSpinBox>("CSpinEdit3")->setValue(5);
  next->click();
  EXPECT_EQ(v.Find<QSpinBox>("CSpinEdit4")->value(), 77);

  v.Find<QComboBox>("ComboBox3")->setCurrentIndex(3);
  EXPECT_FALSE(next->isEnabled());
  v.Find<QComboBox>("ComboBox3")->setCurrentIndex(0);
  EXPECT_TRUE(next->isEnabled());
}

}  // namespace
}  // namespace tarvik::app
