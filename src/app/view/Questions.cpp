/*
 * Puts a yes-or-cancel question to the operator in a modal box and returns the answer. AskVerb
 * builds the box and waits; MainView::Ask turns a question from the form model into its arguments
 * and the result back into a form answer.
 */
#include "app/view/Questions.h"

#include <QAbstractButton>
#include <QApplication>

#include "app/view/MainView.h"
#include "config/MainWindow.h"

namespace tarvik::app {

bool AskVerb(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             const QString& verb) {
  QMessageBox box(icon, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
  QAbstractButton* yes = box.button(QMessageBox::Ok);
  QAbstractButton* cancel = box.button(QMessageBox::Cancel);
  yes->setText(verb.isEmpty() ? QStringLiteral("OK") : verb);
  cancel->setText(QStringLiteral("Отмена"));
  // Only a deliberate click on the verb (or its key) says yes: Cancel has the focus and
  // takes Enter, and closing the box is Cancel too.
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  box.exec();
  // Compared by button, so every way of closing the box other than the verb counts as no.
  return box.clickedButton() == yes;
}

form::MsgAnswer MainView::Ask(form::MsgKind kind, std::string_view text, std::string_view yesVerb) {
  // The window is brought up to date first, so the operator decides with the current values in
  // view.
  ShowModel();
  const QMessageBox::Icon icon = kind == form::MsgKind::Error     ? QMessageBox::Critical
                                 : kind == form::MsgKind::Warning ? QMessageBox::Warning
                                                                  : QMessageBox::Information;
  const auto q = [](std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  };
  const QString title = window_ != nullptr ? q(window_->Caption) : QApplication::applicationName();
  // A window not yet on screen is no parent; the box then stands alone.
  return AskVerb(isVisible() ? this : nullptr, icon, title, q(text), q(yesVerb))
             ? form::MsgAnswer::Ok
             : form::MsgAnswer::Cancel;
}

}  // namespace tarvik::app
