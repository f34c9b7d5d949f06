#pragma once
// A question whose yes destroys or duplicates: the yes button names the deed (`verb`), the
// other says "Отмена", and Enter, Escape and the close box all answer Cancel.
#include <QMessageBox>
#include <QString>

namespace tarvik::app {

// True only when the operator pressed the verb button.
bool AskVerb(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             const QString& verb);

}  // namespace tarvik::app
