#pragma once
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <functional>
#include <utility>

#include "config/MainWindow.h"

namespace tarvik::app {

// The key box's line edit: every character that reaches it from the keyboard, the
// clipboard, the X selection or an input method goes through the window's key
// filter one by one, as the form framework's OnKeyPress would see it: a character replaced
// by 0 is discarded, a changed one (lower case made upper) is typed instead of the original.
// The combo box hands its key presses straight to this edit's event(), past any event
// filter, so the filtering lives in the edit's own handlers.
class KeyFilterEdit final : public QLineEdit {
 public:
  explicit KeyFilterEdit(std::function<void(char&)> filter) : filter_(std::move(filter)) {
    // Dragged text would arrive whole, past the filter.
    setAcceptDrops(false);
  }

 protected:
  void keyPressEvent(QKeyEvent* press) override {
    if (press->matches(QKeySequence::Paste)) {
      if (!isReadOnly()) TypeEach(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
      press->accept();
      return;
    }
    const QString text = press->text();
    // Keys that type nothing (arrows, Delete, Home), editing shortcuts (their text is a
    // control character) and focus moves are not characters: OnKeyPress never sees them.
    const Qt::KeyboardModifiers mods = press->modifiers();
    const bool shortcut = (mods & (Qt::ControlModifier | Qt::MetaModifier)) != 0 &&
                          (mods & Qt::AltModifier) == 0;  // Ctrl+Alt is AltGr on Windows
    if (text.isEmpty() || shortcut || !IsTyped(text) || press->key() == Qt::Key_Tab ||
        press->key() == Qt::Key_Backtab) {
      QLineEdit::keyPressEvent(press);
      return;
    }
    const QString kept = Filter(text);
    if (kept == text) {
      QLineEdit::keyPressEvent(press);
      return;
    }
    press->accept();
    if (kept.isEmpty()) return;
    // Typed as the filtered key, so that completion and undo treat it as typing.
    QKeyEvent changed(QEvent::KeyPress, press->key(), press->modifiers(), kept,
                      press->isAutoRepeat(), static_cast<quint16>(press->count()));
    QLineEdit::keyPressEvent(&changed);
  }

  void mouseReleaseEvent(QMouseEvent* release) override {
    // The X selection pasted by the middle button.
    if (release->button() == Qt::MiddleButton &&
        QGuiApplication::clipboard()->supportsSelection()) {
      if (!isReadOnly()) TypeEach(QGuiApplication::clipboard()->text(QClipboard::Selection));
      release->accept();
      return;
    }
    QLineEdit::mouseReleaseEvent(release);
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
      // Newer Qt names the standard actions; older Qt only captions them.
      if (action->objectName() != "edit-paste" &&
          action->text().section('\t', 0, 0) != QLineEdit::tr("&Paste"))
        continue;
      disconnect(action, &QAction::triggered, nullptr, nullptr);
      connect(action, &QAction::triggered, this,
              [this] { TypeEach(QGuiApplication::clipboard()->text(QClipboard::Clipboard)); });
    }
    menu->popup(event->globalPos());
  }

  void inputMethodEvent(QInputMethodEvent* event) override {
    const QString commit = event->commitString();
    if (commit.isEmpty() || Filter(commit) == commit) {
      QLineEdit::inputMethodEvent(event);
      return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(Filter(commit), event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
  }

 private:
  // Control characters other than backspace are editing keys, not typed characters.
  static bool IsTyped(const QString& text) {
    for (const QChar ch : text) {
      if (ch.unicode() != 8 && (ch.unicode() < 0x20 || ch.unicode() == 0x7F)) return false;
    }
    return true;
  }

  QString Filter(const QString& text) const {
    QString kept;
    for (const QChar ch : text) {
      // Outside ASCII the framework would pass one byte from the upper half of the code
      // page; no key filter keeps such a byte, so any of them stands for all.
      char c = ch.unicode() < 0x80 ? static_cast<char>(ch.unicode()) : static_cast<char>(0xFF);
      if (const char hex = TMainWindow::HexLetterOnKey(ch.unicode())) c = hex;
      filter_(c);
      if (c != 0) kept += QChar(static_cast<unsigned char>(c));
    }
    return kept;
  }

  // Text from elsewhere, character by character as if typed: what the filter keeps is
  // inserted (the first replacing the selection), a kept backspace deletes.
  void TypeEach(const QString& text) {
    for (const QChar ch : text) {
      const QString kept = Filter(QString(ch));
      if (kept.isEmpty()) continue;
      if (kept == QString(QChar(8)))
        backspace();
      else
        insert(kept);
    }
  }

  std::function<void(char&)> filter_;
};

}  // namespace tarvik::app
