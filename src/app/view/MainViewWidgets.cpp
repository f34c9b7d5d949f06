// The window's widgets, one factory per kind of control of the form model: each widget is
// bound to its control, shows it and hands back what the operator changes.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <climits>

#include "app/rtf/RtfReader.h"
#include "app/view/EntrySpin.h"
#include "app/view/MainView.h"
#include "config/MainWindow.h"

namespace tarvik::app {
namespace {

// The view need not end in a zero byte, so its length is passed along with the pointer; model text
// is UTF-8.
QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// Spin boxes hold an int while the model's value arrives as int64_t. Clamping shows 5000000000 as
// 2147483647, where a bare cast would give an unrelated number.
int ToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

// Ties a model control to its widget: `show` copies model to widget, `read` copies the widget's
// input back, and both are kept in bindings_. Nothing is shown here, so a new widget stays blank
// until its `show` runs. The functions hold a reference to the model and a bare widget pointer, so
// both must live as long as the binding. The body is visible in this source file alone, so a type
// bound from elsewhere needs an explicit instantiation like the one below.
template <class W>
W* MainView::Bind(form::Control& model, W* widget, std::function<void()> show,
                  std::function<void()> read) {
  widget->setObjectName(Q(model.Name));
  bindings_.push_back({&model, widget, std::move(show), std::move(read)});
  return widget;
}
// The pages are bound from the window's constructor.
template QWidget* MainView::Bind<QWidget>(form::Control&, QWidget*, std::function<void()>,
                                          std::function<void()>);

namespace {

// The part of `show` that the factories share. isHidden is the widget's own flag, whereas
// isVisible is also false while a parent is hidden; when isHidden equals Visible the two disagree
// and the flag is set. The factories create widgets without a parent, so each must be put in a
// layout before its first show, or unhiding it would open a window of its own.
void ShowCommon(const form::Control& c, QWidget* w) {
  if (w->isEnabled() != c.Enabled) w->setEnabled(c.Enabled);
  if (w->isHidden() == c.Visible) w->setHidden(!c.Visible);
  const QString hint = Q(c.Hint);
  if (w->toolTip() != hint) w->setToolTip(hint);
}

}  // namespace

QGroupBox* MainView::Group(form::TGroupBox& m) {
  auto* g = new QGroupBox;
  return Bind(m, g, [&m, g] {
    ShowCommon(m, g);
    g->setTitle(Q(m.Caption));
  });
}

QLabel* MainView::Label(form::TLabel& m) {
  auto* l = new QLabel;
  return Bind(m, l, [&m, l] {
    ShowCommon(m, l);
    l->setText(Q(m.Caption));
  });
}

QCheckBox* MainView::Check(form::TCheckBox& m) {
  auto* b = new QCheckBox;
  return Bind(
      m, b,
      [&m, b] {
        ShowCommon(m, b);
        b->setText(Q(m.Caption));
        b->setChecked(m.Checked);
      },
      [&m, b] { m.Checked = b->isChecked(); });
}

QRadioButton* MainView::Radio(form::TRadioButton& m) {
  auto* r = new QRadioButton;
  // The model keeps the pair exclusive (SelectRadio); Qt's own grouping would fight it.
  r->setAutoExclusive(false);
  // The clicked signal comes from the operator and not from setChecked, so showing the model
  // cannot start the handler again. SelectRadio changes the model, and the buttons follow when
  // they are next shown.
  connect(r, &QRadioButton::clicked, this,
          [this, &m] { Handle([this, &m] { window_->SelectRadio(m); }); });
  return Bind(
      m, r,
      [&m, r] {
        ShowCommon(m, r);
        r->setText(Q(m.Caption));
        r->setChecked(m.Checked);
      },
      [&m, r] { m.Checked = r->isChecked(); });
}

QSpinBox* MainView::Spin(form::TSpinEdit& m) {
  auto* s = new EntrySpin(m);
  return Bind(
      m, s,
      [&m, s] {
        ShowCommon(m, s);
        s->setReadOnly(m.ReadOnly);
        // A read-only number loses its arrows as well, so it does not look editable.
        s->setButtonSymbols(m.ReadOnly ? QAbstractSpinBox::NoButtons
                                       : QAbstractSpinBox::UpDownArrows);
        // The number is set only when the entry box says it shows the model's value; ToInt keeps a
        // wide value within the box's type.
        if (s->ShowsModel(m)) s->setValue(ToInt(m.Value()));
      },
      [&m, s] {
        if (m.ReadOnly) return;  // only the program writes these
        s->ReadInto(m);
      });
}

QLineEdit* MainView::Edit(form::TEdit& m) {
  auto* e = new QLineEdit;
  return Bind(
      m, e,
      [&m, e] {
        ShowCommon(m, e);
        e->setReadOnly(m.ReadOnly);
        // setText moves the cursor to the end and drops the undo history, so text that is already
        // right is left alone.
        if (e->text() != Q(m.Text)) e->setText(Q(m.Text));
      },
      [&m, e] {
        if (!m.ReadOnly) m.Text = S(e->text());
      });
}

QComboBox* MainView::Combo(form::TComboBox& m) {
  auto* c = new QComboBox;
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  // The items are copied once, when the widget is made; `show` below moves only the index and the
  // text.
  for (const std::string& item : m.Items) c->addItem(Q(item));
  return Bind(
      m, c,
      [&m, c] {
        ShowCommon(m, c);
        // The index goes first because setting it overwrites the edit field with that item's text,
        // or clears it for -1. The second test then puts back text the operator typed that matches
        // no item.
        if (c->currentIndex() != m.ItemIndex()) c->setCurrentIndex(m.ItemIndex());
        if (c->currentText() != Q(m.Text())) c->setEditText(Q(m.Text()));
      },
      [&m, c] { m.SetText(S(c->currentText())); });
}

QPushButton* MainView::Button(form::TButton& m, std::function<void()> handler) {
  auto* b = new QPushButton;
  b->setAutoDefault(false);
  // The handler is copied into the connection, so the caller's function object need not outlive
  // this call.
  connect(b, &QPushButton::clicked, this, [this, handler] { Handle(handler); });
  return Bind(m, b, [&m, b] {
    ShowCommon(m, b);
    b->setText(Q(m.Caption));
  });
}

QPlainTextEdit* MainView::Memo(form::TMemo& m) {
  auto* e = new QPlainTextEdit;
  e->setReadOnly(true);
  e->setLineWrapMode(QPlainTextEdit::NoWrap);
  e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The dump lines up sectors and hex bytes in columns.
  e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return Bind(m, e, [&m, e] {
    ShowCommon(m, e);
    // The lines are joined with a break between them and none at the end: "a" and "b" give "a\nb",
    // and no lines give an empty text.
    QString text;
    for (size_t i = 0; i < m.Lines.size(); ++i) {
      if (i != 0) text += '\n';
      text += Q(m.Lines[i]);
    }
    // Setting the text again would reset the scroll position and the selection, so an unchanged
    // dump is left as the operator has it.
    if (e->toPlainText() == text) return;
    e->setPlainText(text);
    e->moveCursor(QTextCursor::End);  // lines are appended: keep the newest in sight
  });
}

QTextEdit* MainView::RichEdit(form::TRichEdit& m) {
  auto* e = new QTextEdit;
  e->setReadOnly(true);
  e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return Bind(m, e, [this, &m, e] {
    ShowCommon(m, e);
    ShowHelp(e, m);
  });
}

// The help text is rendered only when it changed: a re-render would lose the reader's place.
void MainView::ShowHelp(QTextEdit* view, const form::TRichEdit& m) {
  // The flag tells "never rendered" from "rendered as empty": without it an empty help text would
  // match the empty remembered one at the first call and the fallback lines would not appear. Both
  // fields belong to the MainView, so they serve a single help view.
  if (helpShown_ && shownHelp_ == m.RichText) return;
  helpShown_ = true;
  shownHelp_ = m.RichText;
  const rtf::Document doc = rtf::Parse(m.RichText);
  // Empty text takes the control's own lines; text that is not RTF takes the lines of a freshly
  // made control, whatever this one holds now.
  if (m.RichText.empty() || !doc.IsRtf) {
    // Not rich text: the page keeps its design-time line, as for a missing file.
    std::vector<std::string> lines = m.RichText.empty() ? m.Lines : form::TRichEdit{""}.Lines;
    QString text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i != 0) text += '\n';
      text += Q(lines[i]);
    }
    view->setPlainText(text);
    return;
  }
  view->clear();
  QTextCursor cursor(view->document());
  // The format of the cleared document, taken before any run is inserted, is the starting point
  // for each run.
  const QTextCharFormat base = cursor.charFormat();
  // A little air under each paragraph, as a word processor shows it.
  QTextBlockFormat block = cursor.blockFormat();
  block.setBottomMargin(3);
  cursor.setBlockFormat(block);
  bool first = true;
  for (const rtf::Paragraph& p : doc.Paragraphs) {
    // A cleared document already holds one empty block, which takes the first paragraph. Three
    // paragraphs therefore need two new blocks; one more would leave a blank line on top.
    if (!first) cursor.insertBlock(block);
    first = false;
    for (const rtf::Run& run : p.Runs) {
      // Each run starts from the base format, so bold or italic from the run before does not carry
      // over.
      QTextCharFormat f = base;
      f.setFontWeight(run.Format.Bold ? QFont::Bold : QFont::Normal);
      f.setFontItalic(run.Format.Italic);
      f.setFontUnderline(run.Format.Underline);
      // RTF counts font sizes in half points: 24 is 12 pt and 21 is 10.5 pt, hence the division by
      // a floating-point 2.
      f.setFontPointSize(run.Format.HalfPoints / 2.0);
      cursor.insertText(Q(run.Text), f);
    }
  }
  // Reading starts at the top, unlike the dump, which follows its end.
  view->moveCursor(QTextCursor::Start);
}

}  // namespace tarvik::app
