#pragma once
// A status panel that never cuts its text off at the end: what does not fit is elided in
// the middle (the start says what the card is, the end its cell or number), and the whole
// text is the tooltip. text() stays the whole text.
#include <QLabel>

namespace tarvik::app {

class ElidedLabel final : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void SetFullText(const QString& text);
  // The text as painted now (the whole text when it fits).
  QString ShownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarvik::app
