#pragma once
// The spin box of an operator's number field. What is typed stays as typed: an emptied field
// stays empty and a number beyond the range stays on the screen with its limit beside it,
// instead of the last value or the nearest limit coming back unseen. The model is told
// (TSpinEdit::Blank, SetEntered), and the jobs refuse such a field with a word.
#include <QSpinBox>

#include "form/Controls.h"

namespace tarvik::app {

class EntrySpin final : public QSpinBox {
 public:
  explicit EntrySpin(const form::TSpinEdit& model);

  // The field as typed, into the model.
  void ReadInto(form::TSpinEdit& model);
  // Whether the text shows a value the model holds (not blank, not beyond the range).
  bool ShowsModel(const form::TSpinEdit& model) const { return !model.Blank && !model.Beyond; }

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  void fixup(QString& text) const override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // The typed number when the text is one; false for an empty or other text.
  bool Typed(const QString& text, qlonglong& value) const;
  void ShowLimit();

  qlonglong min_;
  qlonglong max_;
};

}  // namespace tarvik::app
