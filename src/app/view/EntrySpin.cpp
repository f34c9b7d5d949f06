/*
 * Keeps an operator's entry on screen even when it is blank or out of range. Typed reads the raw
 * text as a 64-bit number; validate, ShowLimit and ReadInto all rely on it, because the spin box's
 * own value cannot leave its range.
 */
#include "app/view/EntrySpin.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QToolTip>
#include <climits>

namespace tarvik::app {

EntrySpin::EntrySpin(const form::TSpinEdit& model)
    : min_(static_cast<qlonglong>(model.MinValue)), max_(static_cast<qlonglong>(model.MaxValue)) {
  // QSpinBox works in int, so its range is cut to int, while min_ and max_ keep the model's full
  // limits for the checks.
  setRange(static_cast<int>(std::max<qlonglong>(min_, INT_MIN)),
           static_cast<int>(std::min<qlonglong>(max_, INT_MAX)));
  connect(this, &QSpinBox::textChanged, this, [this] { ShowLimit(); });
}

bool EntrySpin::Typed(const QString& text, qlonglong& value) const {
  QString digits = text;
  if (!prefix().isEmpty() && digits.startsWith(prefix())) digits.remove(0, prefix().size());
  if (!suffix().isEmpty() && digits.endsWith(suffix())) digits.chop(suffix().size());
  digits = digits.trimmed();
  // Eighteen characters always fit a qlonglong, so the conversion cannot overflow.
  if (digits.isEmpty() || digits.size() > 18) return false;
  bool ok = false;
  value = digits.toLongLong(&ok);
  return ok;
}

QValidator::State EntrySpin::validate(QString& text, int& pos) const {
  const QValidator::State state = QSpinBox::validate(text, pos);
  qlonglong value = 0;
  // A number beyond the range is kept while it is typed; the limit shows beside it.
  if (state == QValidator::Invalid && Typed(text, value) && (value < min_ || value > max_))
    return QValidator::Intermediate;
  return state;
}

void EntrySpin::fixup(QString&) const {
  // Nothing is put back: what the operator typed stays in sight.
}

void EntrySpin::focusOutEvent(QFocusEvent* event) {
  QString text = lineEdit()->text();
  int pos = 0;
  if (validate(text, pos) == QValidator::Acceptable) {
    QSpinBox::focusOutEvent(event);
    return;
  }
  // The spin box would restore its last value here: the field keeps what was typed.
  QWidget::focusOutEvent(event);
}

void EntrySpin::ReadInto(form::TSpinEdit& model) {
  qlonglong value = 0;
  if (cleanText().trimmed().isEmpty()) {
    model.Blank = true;
  } else if (Typed(lineEdit()->text(), value)) {
    // Passes the number on even when it is out of range; value() would give a different one.
    model.SetEntered(value);
  } else {
    interpretText();
    model.SetValue(this->value());
  }
}

void EntrySpin::ShowLimit() {
  qlonglong value = 0;
  const bool beyond = Typed(lineEdit()->text(), value) && (value < min_ || value > max_);
  if (!beyond) {
    setStyleSheet({});
    return;
  }
  setStyleSheet("QSpinBox { color: #b00000; }");
  const QString limit = value > max_ ? QString("Наибольшее значение: %1").arg(max_)
                                     : QString("Наименьшее значение: %1").arg(min_);
  setToolTip(limit);
  if (isVisible()) QToolTip::showText(mapToGlobal(rect().bottomLeft()), limit, this);
}

}  // namespace tarvik::app
