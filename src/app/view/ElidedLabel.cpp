#include "app/view/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace tarvik::app {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {}

void ElidedLabel::SetFullText(const QString& text) {
  if (text == this->text()) return;
  setText(text);
  setToolTip(text);
}

QString ElidedLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
  // As tall as a label, and no wider than the layout gives: the text does not push.
  const QSize label = QLabel::sizeHint();
  return {minimumWidth(), label.height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {minimumWidth(), QLabel::sizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  const QString shown = ShownText();
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                        isEnabled(), shown, foregroundRole());
}

}  // namespace tarvik::app
