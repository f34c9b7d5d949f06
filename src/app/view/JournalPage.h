#pragma once
// The page "Журнал": the register's records, newest first, a filter field, and an export
// that spreadsheets with Russian regional settings open as columns.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "config/CardRegister.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarvik::app {

class JournalPage final : public QWidget {
  Q_OBJECT

 public:
  // `reg` may be null, with `openError` saying why there is no register.
  JournalPage(CardRegister* reg, const QString& openError, QWidget* parent = nullptr);

  // Another register from now on (the operator chose one); `reg` may be null as above.
  void Use(CardRegister* reg, const QString& openError);
  // What is wrong with the register, above the records at once (empty: nothing); `detail`,
  // the driver's text, goes into the tooltip.
  void ShowProblem(const QString& text, const QString& detail = {});

  // Reads the records again, through the filter.
  void Refresh();
  // Writes the records shown to `path` in the layout chosen beside the button (excel-ru at
  // first: ';', UTF-8 with a byte order mark); a card layout ("server") takes the cards of
  // the whole register. Empty on success, the error text otherwise.
  QString ExportTo(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // "Журнал карт…" was clicked.
  void ChooseRegister();

 private:
  void ExportClicked();
  void FitColumns();

  CardRegister* reg_;
  QString openError_;
  QLineEdit* filter_;
  QTableWidget* table_;
  QLabel* problem_;
  QLabel* status_;
  QPushButton* export_;
  QComboBox* layouts_;
  std::vector<RegisterRecord> shown_;
};

}  // namespace tarvik::app
