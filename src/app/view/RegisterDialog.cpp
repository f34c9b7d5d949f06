/*
 * Shows which card register is in force and lets the operator describe, test and save another. The
 * constructor fills the fields from the present location, and ShowChoice enables those of the
 * selected kind. FromFields is the one way from the fields to a location, so Check and Accept
 * refuse the same input with the same words. Check tries the location on a worker thread; Accept
 * stores the password first, then the setting, and closes the dialog only when both have
 * succeeded.
 */
#include "app/view/RegisterDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

#include "config/SettingWrite.h"
#include "journal/PasswordFile.h"
#include "journal/RegisterCheck.h"
#include "site/SiteSettings.h"

namespace tarvik::app {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Percent-encodes text for a URI, so that a space, "@" or "/" in a name cannot be taken for a
// separator: "a b" becomes "a%20b". Characters in `keep` stay as they are.
std::string Encoded(const QString& s, const QByteArray& keep = {}) {
  return QUrl::toPercentEncoding(s, keep).toStdString();
}

}  // namespace

RegisterDialog::RegisterDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("RegisterDialog");
  setWindowTitle("Журнал карт");
  auto* layout = new QVBoxLayout(this);

  // The setting tells where the value came from, for the line in brackets; LocationInForce tells
  // what it means and whether it can be used.
  const site::Value inForce = site::LoadSettings().Get("register.location");
  journal::Location where;
  std::string error;
  const bool usable = journal::LocationInForce(where, error);
  QString origin = "по умолчанию";
  if (inForce.From == site::Source::Environment) origin = "переменная окружения TARVIK_JOURNAL";
  if (inForce.From == site::Source::UserFile) origin = "файл настроек " + Q(inForce.File);
  if (inForce.From == site::Source::SiteFile) origin = "файл настроек площадки " + Q(inForce.File);
  auto* current = new QLabel(
      "Сейчас: " + (usable ? Q(where.Shown) : "не задан (" + Q(error) + ")") + "\n(" + origin + ")",
      this);
  current->setObjectName("RegisterInForce");
  current->setWordWrap(true);
  layout->addWidget(current);

  local_ = new QRadioButton("Этот компьютер (файл журнала)", this);
  local_->setObjectName("RegisterThisComputer");
  file_ = new QLineEdit(this);
  file_->setObjectName("RegisterFile");
  layout->addWidget(local_);
  layout->addWidget(file_);

  server_ = new QRadioButton("Сервер PostgreSQL", this);
  server_->setObjectName("RegisterServer");
  layout->addWidget(server_);
  auto* fields = new QFormLayout;
  host_ = new QLineEdit(this);
  host_->setObjectName("RegisterHost");
  port_ = new QLineEdit(this);
  port_->setObjectName("RegisterPort");
  port_->setPlaceholderText("5432");
  database_ = new QLineEdit(this);
  database_->setObjectName("RegisterDatabase");
  user_ = new QLineEdit(this);
  user_->setObjectName("RegisterUser");
  password_ = new QLineEdit(this);
  password_->setObjectName("RegisterPassword");
  password_->setEchoMode(QLineEdit::Password);
  // An empty password field means "leave the stored one", and Accept skips the password file for
  // it.
  password_->setPlaceholderText("не меняется, если пусто");
  fields->addRow("Сервер:", host_);
  fields->addRow("Порт:", port_);
  fields->addRow("База данных:", database_);
  fields->addRow("Пользователь:", user_);
  fields->addRow("Пароль:", password_);
  layout->addLayout(fields);

  auto* checkRow = new QHBoxLayout;
  check_ = new QPushButton("Проверить подключение", this);
  check_->setObjectName("RegisterCheck");
  checkRow->addWidget(check_);
  checkRow->addStretch(1);
  layout->addLayout(checkRow);
  result_ = new QLabel(this);
  result_->setObjectName("RegisterCheckResult");
  result_->setWordWrap(true);
  layout->addWidget(result_);
  detail_ = new QLabel(this);
  detail_->setObjectName("RegisterCheckDetail");
  detail_->setWordWrap(true);
  detail_->setStyleSheet("color: gray; font-size: small");
  detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(detail_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setObjectName("RegisterOk");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("RegisterCancel");
  buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
  layout->addWidget(buttons);

  if (inForce.From == site::Source::Environment) {
    auto* note = new QLabel(
        "Журнал карт задан переменной окружения TARVIK_JOURNAL: выбор здесь не вступит в силу, "
        "пока она задана.",
        this);
    note->setObjectName("RegisterEnvironment");
    note->setWordWrap(true);
    // Index 1 puts the note right under the line with the register in force, which is item 0.
    layout->insertWidget(1, note);
    // Only saving is barred; the fields and the connection check still work.
    ok_->setEnabled(false);
  }

  // The fields start from the register in force.
  file_->setText(Q(journal::DefaultJournalPath()));
  // The file field already holds the default path, so switching from a server to this computer
  // offers a usable file. An unusable location selects this computer too.
  if (usable && where.Type == journal::Location::Kind::Postgres) {
    server_->setChecked(true);
    host_->setText(Q(where.Host));
    // Port 0 stands for "not given": the field stays empty and its placeholder shows 5432.
    if (where.Port != 0) port_->setText(QString::number(where.Port));
    database_->setText(Q(where.Database));
    user_->setText(Q(where.User));
  } else {
    local_->setChecked(true);
    if (usable && where.Type == journal::Location::Kind::Sqlite) file_->setText(Q(where.Path));
  }
  // The radio buttons were set before the signal below is connected, so the first state has to be
  // applied by hand.
  ShowChoice();

  // One connection is enough: the two radio buttons share a parent and exclude each other, so
  // choosing either one toggles this one.
  connect(local_, &QRadioButton::toggled, this, [this] { ShowChoice(); });
  connect(check_, &QPushButton::clicked, this, [this] { Check(); });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

RegisterDialog::~RegisterDialog() {
  // The check holds no more than its connection's time-out.
  if (checking_) checking_->wait();
}

// Also clears the last check's result, which described the other kind of register.
void RegisterDialog::ShowChoice() {
  const bool server = server_->isChecked();
  file_->setEnabled(!server);
  for (QLineEdit* e : {host_, port_, database_, user_, password_}) e->setEnabled(server);
  result_->clear();
  detail_->clear();
}

// Builds the setting's text, has it checked, then parses it into `where`. The outputs count only
// when it returns true; otherwise `error` says what to correct.
bool RegisterDialog::FromFields(journal::Location& where, std::string& value,
                                std::string& error) const {
  if (local_->isChecked()) {
    value = file_->text().trimmed().toStdString();
    if (value.empty()) {
      error = "Укажите файл журнала";
      return false;
    }
  } else {
    const QString host = host_->text().trimmed(), port = port_->text().trimmed();
    const QString database = database_->text().trimmed(), user = user_->text().trimmed();
    if (host.isEmpty() || database.isEmpty() || user.isEmpty()) {
      error = "Укажите сервер, базу данных и пользователя";
      return false;
    }
    // An empty port is accepted and left to the default. "abc" fails in toInt, while "0" and
    // "70000" are numbers but fail the range test.
    bool number = port.isEmpty();
    if (!number) {
      const int p = port.toInt(&number);
      number = number && p >= 1 && p <= 65535;
    }
    if (!number) {
      error = "Порт — число от 1 до 65535";
      return false;
    }
    // A folder (a Unix socket's) goes as the host parameter; an IPv6 address in brackets.
    const bool socket = host.startsWith('/');
    // The user name is encoded, and the password is left out, because this text goes into the
    // settings file.
    std::string authority = Encoded(user) + "@";
    if (!socket) {
      // Without brackets the colons of an IPv6 address would be read as the start of a port: ::1
      // becomes [::1].
      authority += host.contains(':') ? "[" + host.toStdString() + "]" : Encoded(host);
      if (!port.isEmpty()) authority += ":" + port.toStdString();
    }
    value = "postgresql://" + authority + "/" + Encoded(database);
    // A socket folder begins with "/", which cannot stand as a host before the path. The authority
    // then ends after "@", and the host and port follow as parameters, with the folder's slashes
    // kept.
    if (socket) {
      value += "?host=" + Encoded(host, "/");
      if (!port.isEmpty()) value += "&port=" + port.toStdString();
    }
  }
  // Two tests, the first refusal winning: whether the settings file can take the text, then
  // whether it is acceptable as a location.
  std::string why = SettingRefusal("register.location", value);
  if (why.empty()) why = journal::LocationRefusal(value);
  if (!why.empty()) {
    error = why;
    return false;
  }
  if (!journal::ParseLocation(value, where, error)) return false;
  // Added after parsing, as the text parsed has none. It travels only in `where`, for the check
  // and for the password file.
  if (server_->isChecked()) where.Password = password_->text().toStdString();
  return true;
}

// Tests what the fields say now, without saving anything. Input that FromFields refuses is
// answered at once and starts no thread.
void RegisterDialog::Check() {
  journal::Location where;
  std::string value, error;
  detail_->clear();
  if (!FromFields(where, value, error)) {
    result_->setText(Q(error));
    return;
  }
  result_->setText("Проверка подключения…");
  // Disabled until the result is in, so one check runs at a time and checking_ refers to the only
  // one the destructor may have to wait for.
  check_->setEnabled(false);
  auto outcome = std::make_shared<journal::RegisterCheck>();
  // The worker gets its own copy of the location and touches no widget; the labels are set in the
  // finished handler, on the GUI thread.
  QThread* thread = QThread::create([where, outcome] { *outcome = journal::CheckRegister(where); });
  checking_ = thread;
  connect(thread, &QThread::finished, this, [this, outcome] {
    result_->setText(Q(outcome->Text));
    detail_->setText(Q(outcome->Detail));
    check_->setEnabled(true);
  });
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
}

// Runs on OK in place of QDialog::accept, so each failure is told in a message and leaves the
// dialog open with the fields as typed.
void RegisterDialog::Accept() {
  journal::Location where;
  std::string value, error;
  if (!FromFields(where, value, error)) {
    QMessageBox::warning(this, windowTitle(), Q(error));
    return;
  }
  // Stored before the setting: if the password cannot be saved, the register in force stays
  // unchanged. A file register, or an empty field, skips this step.
  if (where.Type == journal::Location::Kind::Postgres && !where.Password.empty()) {
    // The entry needs a definite port, so 0 is written as 5432, the PostgreSQL default that the
    // field's placeholder shows.
    const journal::PasswordEntry entry{where.Host,
                                       where.Port != 0 ? std::to_string(where.Port) : "5432",
                                       where.Database, where.User, where.Password};
    if (!journal::StorePassword(journal::PasswordFilePath(), entry, error)) {
      QMessageBox::critical(this, windowTitle(), "Пароль не сохранён: " + Q(error));
      return;
    }
  }
  const SettingWritten w = WriteSetting("register.location", value, false);
  if (!w) {
    QString why = Q(w.Detail);
    // Two failures get words of their own: a missing user folder replaces the detail, and an
    // unreadable file adds the line number before it.
    if (w.What == SettingWritten::Failure::NoFolder)
      why = "не известна папка пользователя (HOME, XDG_CONFIG_HOME или APPDATA)";
    if (w.What == SettingWritten::Failure::Unparsable)
      why = QString("строка %1: %2; исправьте файл").arg(w.Line).arg(why);
    QMessageBox::critical(this, windowTitle(), "Выбор не записан в " + Q(w.Path) + ": " + why);
    return;
  }
  // Set only after the write succeeded, so a cancelled dialog leaves it empty.
  chosen_ = value;
  accept();
}

}  // namespace tarvik::app
