#pragma once
// The creation group's holder fields: they take only what the register would keep (the
// length, no control characters), and the name completes from the holders on record,
// choosing one fills in the department and personnel number it was last given with.
#include <QObject>
#include <QValidator>
#include <functional>
#include <vector>

#include "config/CardRegister.h"
#include "config/HolderText.h"

class QCompleter;
class QLineEdit;
class QStringListModel;

namespace tarvik::app {

class HolderValidator final : public QValidator {
 public:
  HolderValidator(HolderField field, QObject* parent) : QValidator(parent), field_(field) {}
  State validate(QString& input, int& pos) const override;

 private:
  HolderField field_;
};

// The holders the register knows whose name, department or personnel number contains what
// was typed (any case), newest first; one per name.
using KnownHolders = std::function<std::vector<RegisterHolder>(const std::string& typed)>;

class HolderCompletion final : public QObject {
 public:
  HolderCompletion(QLineEdit* name, QLineEdit* department, QLineEdit* personnelNo,
                   KnownHolders known);

 private:
  void Reload(const QString& typed);
  void Chosen(const QString& name);

  QLineEdit* name_;
  QLineEdit* department_;
  QLineEdit* personnelNo_;
  KnownHolders known_;
  QStringListModel* names_;
  QCompleter* completer_;
  std::vector<RegisterHolder> holders_;
};

// The distinct names (newest first), each with the holder it was last given as, of the
// newest `records` records of `reg` whose holder contains `typed` (found by
// the register, not by reading it all: a site's register holds hundreds of thousands); none
// when it cannot be read.
std::vector<RegisterHolder> DistinctHolders(CardRegister& reg, const std::string& typed,
                                            int64_t records = 500);

}  // namespace tarvik::app
