#include "app/view/HolderFields.h"

#include <QCompleter>
#include <QEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <set>

namespace tarvik::app {

QValidator::State HolderValidator::validate(QString& input, int&) const {
  const QByteArray utf8 = input.toUtf8();
  return HolderFieldRefusal(field_,
                            std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())))
                 .empty()
             ? Acceptable
             : Invalid;
}

std::vector<RegisterHolder> DistinctHolders(const std::vector<RegisterRecord>& records) {
  std::vector<RegisterHolder> holders;
  std::set<std::string> seen;
  for (const RegisterRecord& r : records)
    if (!r.Holder.Name.empty() && seen.insert(r.Holder.Name).second) holders.push_back(r.Holder);
  return holders;
}

std::vector<RegisterHolder> DistinctHolders(CardRegister& reg) {
  std::vector<RegisterHolder> holders;
  std::set<std::string> seen;
  const std::string error = reg.ForEach({}, [&](RegisterRecord& r) {
    if (!r.Holder.Name.empty() && seen.insert(r.Holder.Name).second)
      holders.push_back(std::move(r.Holder));
    return true;
  });
  return error.empty() ? holders : std::vector<RegisterHolder>{};
}

HolderCompletion::HolderCompletion(QLineEdit* name, QLineEdit* department, QLineEdit* personnelNo,
                                   KnownHolders known)
    : QObject(name),
      name_(name),
      department_(department),
      personnelNo_(personnelNo),
      known_(std::move(known)),
      names_(new QStringListModel(this)),
      completer_(new QCompleter(names_, this)) {
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  completer_->setFilterMode(Qt::MatchContains);
  name_->setCompleter(completer_);
  // The register changes with every card made: the names are read again each time the
  // field is entered.
  name_->installEventFilter(this);
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
          [this](const QString& text) { Chosen(text); });
}

bool HolderCompletion::eventFilter(QObject* watched, QEvent* event) {
  if (watched == name_ && event->type() == QEvent::FocusIn) Reload();
  return QObject::eventFilter(watched, event);
}

void HolderCompletion::Reload() {
  holders_ = known_ ? known_() : std::vector<RegisterHolder>{};
  QStringList names;
  for (const RegisterHolder& h : holders_) names << QString::fromStdString(h.Name);
  names_->setStringList(names);
}

void HolderCompletion::Chosen(const QString& name) {
  for (const RegisterHolder& h : holders_) {
    if (QString::fromStdString(h.Name) != name) continue;
    department_->setText(QString::fromStdString(h.Department));
    personnelNo_->setText(QString::fromStdString(h.PersonnelNo));
    return;
  }
}

}  // namespace tarvik::app
