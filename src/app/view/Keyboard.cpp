/*
 * Wires a page's keyboard once its widgets exist: tab order, Enter and Alt shortcuts. The SetUp
 * functions look widgets up by name, in the view's bindings or among the page's children, so they
 * must run after the page is built. Enter is caught by an event filter on the page, which sees the
 * key only after the focused control has ignored it. Alt keys are window-wide shortcuts owned by
 * their buttons. Both end in the button's click(), so the keyboard runs the same handlers as the
 * mouse.
 */
#include "app/view/Keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QWidget>
#include <algorithm>
#include <string_view>

#include "app/view/MainView.h"

namespace tarvik::app {
namespace {

// The Russian keyboard over the Latin one: "й" lies on "q", "ц" on "w", and so on.
constexpr std::u16string_view Cyrillic = u"йцукенгшщзхъфывапролджэячсмитьбю";
// Paired with Cyrillic by index, so both strings must keep the same length and order: "с" is at
// 25, and so is "c".
constexpr std::string_view Latin = "qwertyuiop[]asdfghjkl;'zxcvbnm,.";

class EnterFilter final : public QObject {
 public:
  // The page is the parent, so the filter is deleted with it.
  EnterFilter(QWidget* page, QPushButton* main, std::vector<QPushButton*> noEnter)
      : QObject(page), page_(page), main_(main), noEnter_(std::move(noEnter)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* press = static_cast<QKeyEvent*>(event);
    if (press->key() != Qt::Key_Return && press->key() != Qt::Key_Enter) return false;
    // Enter on the number pad carries KeypadModifier, so that one is masked off; Shift, Ctrl or
    // Alt with Enter passes through.
    if ((press->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    // Reaches the page only when the focused control let it go by.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || !page_->isAncestorOf(focus)) return false;
    if (auto* button = qobject_cast<QPushButton*>(focus)) {
      // A button in noEnter still swallows the key, so Enter on it doesn't fall through to main.
      if (std::find(noEnter_.begin(), noEnter_.end(), button) == noEnter_.end()) button->click();
      return true;
    }
    if (main_ != nullptr && main_->isVisible() && main_->isEnabled()) main_->click();
    return true;
  }

 private:
  QWidget* page_;
  QPushButton* main_;
  std::vector<QPushButton*> noEnter_;
};

QPushButton* ButtonNamed(const MainView& view, std::string_view name) {
  return qobject_cast<QPushButton*>(view.Widget(name));
}

}  // namespace

void ChainFocus(const std::vector<QWidget*>& chain) {
  for (size_t i = 1; i < chain.size(); ++i) {
    // A null entry leaves a gap: its two neighbours are not linked to each other.
    if (chain[i - 1] != nullptr && chain[i] != nullptr)
      QWidget::setTabOrder(chain[i - 1], chain[i]);
  }
}

void EnterRuns(QWidget* page, QPushButton* main, std::vector<QPushButton*> noEnter) {
  page->installEventFilter(new EnterFilter(page, main, std::move(noEnter)));
}

void AltKey(QPushButton* button, QChar letter) {
  if (button == nullptr) return;
  const QChar lower = letter.toLower();
  QList<QKeySequence> keys = {
      QKeySequence(Qt::ALT | static_cast<Qt::Key>(letter.toUpper().unicode()))};
  // For "С" this finds index 25 and adds Alt+C to Alt+С; a letter outside the table gets only its
  // own key.
  if (const size_t at = Cyrillic.find(static_cast<char16_t>(lower.unicode()));
      at != std::u16string_view::npos) {
    keys << QKeySequence(Qt::ALT | static_cast<Qt::Key>(QChar(Latin[at]).toUpper().unicode()));
  }
  for (const QKeySequence& key : keys) {
    // A button of a page not on top is not visible: its keys are free for the page shown.
    auto* shortcut = new QShortcut(key, button);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
      if (button->isVisible() && button->isEnabled()) button->click();
    });
  }
}

void SetUpEmissionKeys(const MainView& view, QWidget* page) {
  std::vector<QWidget*> chain;
  for (const char* name : {"CSpinEdit3", "CSpinEdit4"}) chain.push_back(view.Widget(name));
  chain.push_back(view.NextCodeButton());
  for (const char* name : {"Edit1", "CheckBox1", "edHolder"}) chain.push_back(view.Widget(name));
  // This button and SeriesCount have no model binding, so view.Widget would return null for them.
  chain.push_back(page->findChild<QPushButton*>("ListSeries"));
  for (const char* name : {"edDepartment", "edPersonnelNo", "CSpinEdit9", "Button15"})
    chain.push_back(view.Widget(name));
  chain.push_back(page->findChild<QSpinBox*>("SeriesCount"));
  for (const char* name : {"CSpinEdit7", "CSpinEdit8", "Edit2", "edNumber", "edController",
                           "Button6", "Button2", "Button3", "Button1", "Button4"})
    chain.push_back(view.Widget(name));
  ChainFocus(chain);

  QPushButton* create = ButtonNamed(view, "Button15");
  EnterRuns(page, create, {ButtonNamed(view, "Button3"), ButtonNamed(view, "Button4")});
  AltKey(create, u'С');
  AltKey(ButtonNamed(view, "Button2"), u'П');
  AltKey(ButtonNamed(view, "Button1"), u'З');
}

void SetUpSettingsKeys(const MainView& view, QWidget* page) {
  // Each of this page's buttons makes a card of its own kind: none is the page's main job.
  EnterRuns(page, nullptr, {ButtonNamed(view, "Button8")});
  // With no main button, Enter outside a button is consumed and does nothing.
  AltKey(ButtonNamed(view, "Button9"), u'Н');
  AltKey(ButtonNamed(view, "Button14"), u'П');
}

void SetUpCardTestKeys(const MainView& view, QWidget* page) {
  QPushButton* read = ButtonNamed(view, "Button7");
  EnterRuns(page, read);
  AltKey(read, u'П');
}

}  // namespace tarvik::app
