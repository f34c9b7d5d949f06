#pragma once
// The page "Журнал": the register's records, newest first or in the order of a column's
// header clicked, read a page at a time as they scroll into view; a filter field that reads
// again once typing pauses; and an export that spreadsheets with Russian regional settings
// open as columns.
#include <QString>
#include <QWidget>
#include <cstdint>

#include "config/CardRegister.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace tarvik::app {

class JournalModel;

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

  // How long the filter waits after a keystroke for the next one before reading again.
  static constexpr int FilterDelayMs = 250;

  // Reads the records again, through the filter: the first page, and how many there are
  // (counted on after a filter's first page, a part at a time).
  void Refresh();
  // Writes the records the filter keeps, in the order shown, to `path` in the layout chosen
  // beside the button (excel-ru at first: ';', UTF-8 with a byte order mark); a card layout
  // ("server") takes the cards of the whole register. Empty on success, the error text
  // otherwise; `written` gets how many records went into the file.
  QString ExportTo(const QString& path, int64_t* written = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // "Журнал карт…" was clicked.
  void ChooseRegister();
  // The records were read again (Refresh).
  void Reloaded();

 private:
  void ExportClicked();
  void FitColumns();
  // How many records the filter keeps, or that they are being counted.
  void ShowCount();

  CardRegister* reg_;
  QString openError_;
  QLineEdit* filter_;
  JournalModel* model_;
  QTableView* table_;
  QTimer* filterDelay_;
  QLabel* problem_;
  QLabel* status_;
  QPushButton* export_;
  QComboBox* layouts_;
};

}  // namespace tarvik::app
