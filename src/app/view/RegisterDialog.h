#pragma once
// "Журнал карт": which register is in use, and the operator's choice of another: this
// computer (a SQLite file) or a server (host, port, database, user and password).
// "Проверить подключение" opens the chosen register off the GUI thread and says what is
// wrong in the operator's words. OK writes register.location into the user's tarvik.conf
// (never a password) and the password into libpq's password file. When TARVIK_JOURNAL is
// set, the environment decides: the dialog says so and OK stays disabled.
#include <QDialog>
#include <QPointer>
#include <string>

#include "journal/Location.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QThread;

namespace tarvik::app {

class RegisterDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit RegisterDialog(QWidget* parent = nullptr);
  ~RegisterDialog() override;

  // The location written, once the dialog was accepted.
  const std::string& Chosen() const { return chosen_; }

 private:
  // The location the fields describe, its URI (or path) for the settings file, and the
  // password typed; false with the reason in the operator's words.
  bool FromFields(journal::Location& where, std::string& value, std::string& error) const;
  void ShowChoice();
  void Check();
  void Accept();

  QRadioButton* local_;
  QRadioButton* server_;
  QLineEdit* file_;
  QLineEdit* host_;
  QLineEdit* port_;
  QLineEdit* database_;
  QLineEdit* user_;
  QLineEdit* password_;
  QPushButton* check_;
  QLabel* result_;
  QLabel* detail_;
  QPushButton* ok_;
  QPointer<QThread> checking_;
  std::string chosen_;
};

}  // namespace tarvik::app
