#include "app/view/HolderFields.h"

#include <QCompleter>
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

std::vector<RegisterHolder> DistinctHolders(CardRegister& reg, const std::string& typed,
                                            int64_t records) {
  std::vector<RegisterHolder> holders;
  std::set<std::string> seen;
  RegisterQuery query;
  query.Filter.Holder = typed;
  query.Limit = records;
  const std::string error = reg.ForEach(query, [&](RegisterRecord& r) {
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
  // The names are looked for as the operator types, among those like the text typed: the
  // register changes with every card made, and is too large to be read whole at each visit.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& typed) { Reload(typed); });
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
          [this](const QString& text) { Chosen(text); });
}

void HolderCompletion::Reload(const QString& typed) {
  const QString text = typed.trimmed();
  holders_ = known_ && !text.isEmpty() ? known_(text.toStdString()) : std::vector<RegisterHolder>{};
  QStringList names;
  for (const RegisterHolder& h : holders_) names << QString::fromStdString(h.Name);
  names_->setStringList(names);
  // The completer may have looked before the names came: it looks again at what it has now.
  if (!names.isEmpty() && name_->hasFocus()) completer_->complete();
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
