#pragma once
// The page "Журнал": the register's records, newest first, a filter field, and an export
// that spreadsheets with Russian regional settings open as columns.
#include <QString>
#include <QWidget>
#include <vector>

#include "config/CardRegister.h"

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

  // Reads the records again, through the filter.
  void Refresh();
  // Writes the records shown to `path` for Excel (';', UTF-8 with a byte order mark).
  // Empty on success, the error text otherwise.
  QString ExportTo(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ExportClicked();

  CardRegister* reg_;
  QString openError_;
  QLineEdit* filter_;
  QTableWidget* table_;
  QLabel* status_;
  QPushButton* export_;
  std::vector<RegisterRecord> shown_;
};

}  // namespace tarvik::app
