// The page "Журнал" on real widgets (offscreen) over a real register file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/view/JournalModel.h"
#include "app/view/JournalPage.h"
#include "app/view/MainView.h"
#include "config/MainWindow.h"
#include "journal/SqlRegister.h"
#include "support/WindowFixture.h"

namespace tarvik::app {
namespace {

// Types `text` key by key, Cyrillic too (QTest's key clicks take ASCII only).
void Type(QWidget* target, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  }
}

struct PageOnRegister {
  PageOnRegister() {
    journal::Location where;
    std::string error;
    EXPECT_TRUE(
        journal::ParseLocation(dir.filePath("journal.sqlite3").toStdString(), where, error));
    reg = std::make_unique<journal::SqlRegister>(where);
    const char* const uids[] = {"0A0B0C0D", "11223344", "55667788"};
    for (int i = 0; i < 3; ++i) {
      RegisterCard clean;
      clean.Kind = "Чистая карта";
      RegisterResult<RegisterStarted> r = reg->Begin(RegisterBegin{
          register_job::Create, uids[i], clean,
          RegisterNumber{12, i, "00", "012/0000" + std::to_string(i), std::to_string(i)}});
      EXPECT_TRUE(r) << r.Error;
      if (i < 2) {
        EXPECT_EQ(reg->Complete(r.Value->Id, i == 0 ? RecordResult::Done : RecordResult::Failed,
                                i == 0 ? "OK" : "Ошибка записи", clean),
                  "");
      }
    }
    page = std::make_unique<JournalPage>(reg.get(), QString());
    page->show();
  }
  QTableView* Table() { return page->findChild<QTableView*>("JournalTable"); }
  QVariant Data(int row, int column, int role = Qt::DisplayRole) {
    return Table()->model()->index(row, column).data(role);
  }
  QString Cell(int row, int column) { return Data(row, column).toString(); }
  int Rows() { return Table()->model()->rowCount(); }
  // Typing reads again once it pauses: the pause's end is waited for.
  void Filtered() {
    if (!page->findChild<QTimer*>("JournalFilterDelay")->isActive()) return;
    QSignalSpy reloaded(page.get(), &JournalPage::Reloaded);
    ASSERT_TRUE(reloaded.wait());
  }
  // `n` records straight into the register's table, as another desk's would be: UIDs
  // "P0000001" on, found by them.
  void AddPlain(int n) {
    {
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "page-test-fill");
      db.setDatabaseName(dir.filePath("journal.sqlite3"));
      ASSERT_TRUE(db.open());
      QSqlQuery q(db);
      ASSERT_TRUE(q.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                 "WHERE i < %1) INSERT INTO card_records (time_utc, station, "
                                 "user_name, job, uid, version, result_code, search_text) "
                                 "SELECT '2026-01-01T00:00:00Z', 'desk', 'op', 'd-card', "
                                 "printf('P%07d', i), '1', 1, printf('p%07d', i) FROM n")
                             .arg(n)));
      db.close();
    }
    QSqlDatabase::removeDatabase("page-test-fill");
  }

  QTemporaryDir dir;
  std::unique_ptr<journal::SqlRegister> reg;
  std::unique_ptr<JournalPage> page;
};

TEST(JournalPage, NewestFirstAndTheFilterNarrowsAsTyped) {
  PageOnRegister p;
  ASSERT_EQ(p.Rows(), 3);
  EXPECT_EQ(p.Cell(0, 4), "55667788");
  EXPECT_EQ(p.Cell(0, 5), "012/00002");
  EXPECT_EQ(p.Cell(0, 7), "не завершено");
  EXPECT_EQ(p.Cell(1, 7), "Ошибка записи");
  EXPECT_EQ(p.Cell(2, 7), "OK");
  EXPECT_EQ(p.Cell(2, 0).size(), 16);  // "2026-12-15 10:22", the seconds on hovering
  EXPECT_NE(p.page->findChild<QLabel*>("JournalStatus")->text().indexOf("записей: 3"), -1);

  QLineEdit* filter = p.page->findChild<QLineEdit*>("JournalFilter");
  Type(filter, "ошибка");
  p.Filtered();
  ASSERT_EQ(p.Rows(), 1);
  EXPECT_EQ(p.Cell(0, 4), "11223344");
  filter->clear();
  QTest::keyClicks(filter, "0a0b");
  p.Filtered();
  ASSERT_EQ(p.Rows(), 1);
  EXPECT_EQ(p.Cell(0, 4), "0A0B0C0D");
  filter->clear();
  p.Filtered();
  EXPECT_EQ(p.Rows(), 3);

  // A record added elsewhere shows when the page is shown again.
  RegisterCard clean;
  clean.Kind = "Чистая карта";
  ASSERT_TRUE(p.reg->Begin(RegisterBegin{register_job::DCard, "99", clean, std::nullopt}));
  p.page->hide();
  p.page->show();
  EXPECT_EQ(p.Rows(), 4);
}

TEST(JournalPage, ExportForExcelHasSemicolonsAndAByteOrderMark) {
  PageOnRegister p;
  QTest::keyClicks(p.page->findChild<QLineEdit*>("JournalFilter"), "012/0000");
  const QString path = p.dir.filePath("export.csv");
  ASSERT_EQ(p.page->ExportTo(path), "");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_TRUE(
      bytes.startsWith("\xEF\xBB\xBF"
                       "Время (UTC);Станция;Оператор;Операция;UID;Фасилити;Код;Маска;Номер;"
                       "Результат;"));
  EXPECT_EQ(bytes.count("\r\n"), 4);  // the header and the three records shown
  EXPECT_NE(bytes.indexOf(";create;0A0B0C0D;12;0;00;012/00000;OK;"), -1);
  EXPECT_NE(bytes.indexOf(QString(";не завершено;").toUtf8()), -1);

  // A folder that is not there: the error names the file, and nothing is made.
  const QString bad = p.dir.filePath("missing/export.csv");
  EXPECT_NE(p.page->ExportTo(bad).indexOf(bad), -1);
  EXPECT_FALSE(QFile::exists(bad));
}

// Whose card it is shows as typed, the filter finds it, and the layout chosen beside the
// button is the one written.
TEST(JournalPage, TheHolderShowsAsTypedAndExportsInTheLayoutChosen) {
  PageOnRegister p;
  const std::string name = "=Иванов \"Ваня\"; Иван";
  RegisterBegin begin{
      register_job::Create, "00123456", {}, RegisterNumber{12, 7, "00", "012/00007", "7"}};
  begin.Holder = RegisterHolder{name, "Склад", "0042", {}};
  RegisterResult<RegisterStarted> r = p.reg->Begin(begin);
  ASSERT_TRUE(r) << r.Error;
  ASSERT_EQ(p.reg->Complete(r.Value->Id, RecordResult::Done, "", {}), "");
  p.page->Refresh();
  ASSERT_EQ(p.Rows(), 4);
  EXPECT_EQ(p.Cell(0, 6), QString::fromStdString(name));
  EXPECT_EQ(p.Data(0, 6, Qt::ToolTipRole).toString(),
            QString::fromStdString(name) + "\nСклад\n0042");
  Type(p.page->findChild<QLineEdit*>("JournalFilter"), "склад");
  p.Filtered();
  ASSERT_EQ(p.Rows(), 1);

  auto* layouts = p.page->findChild<QComboBox*>("JournalLayout");
  ASSERT_NE(layouts, nullptr);
  EXPECT_EQ(layouts->currentText(), "excel-ru");
  layouts->setCurrentText("server");
  const QString path = p.dir.filePath("server.csv");
  ASSERT_EQ(p.page->ExportTo(path), "");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The two cards out: a failed or unfinished create is no card.
  EXPECT_EQ(bytes.count("\r\n"), 3) << bytes.toStdString();
  EXPECT_NE(bytes.indexOf(QString("\"'=Иванов \"\"Ваня\"\"; Иван\",Склад,0042,12,7,,,00123456,"
                                  "issued,")
                              .toUtf8()),
            -1)
      << bytes.toStdString();
}

TEST(JournalPage, WithoutARegisterItSaysWhy) {
  JournalPage page(nullptr, "Журнал карт: TARVIK_JOURNAL: only postgresql:// URIs");
  page.show();
  EXPECT_EQ(page.findChild<QLabel*>("JournalStatus")->text(),
            "Журнал карт: TARVIK_JOURNAL: only postgresql:// URIs");
  EXPECT_FALSE(page.findChild<QPushButton*>("JournalExport")->isEnabled());
  NoRegister none;
  JournalPage nonePage(&none, {});
  nonePage.show();
  EXPECT_NE(nonePage.findChild<QLabel*>("JournalStatus")->text().indexOf("не ведётся"), -1);
}

// The page sits after the form's four, and choosing it leaves the form's pages as they were.
TEST(JournalPage, IsTheWindowsFifthTab) {
  ManualTicks clock;
  sim::SimBus bus;
  sim::SimPort port{bus, clock};
  TZuvarLib lib(port, clock);
  MainView view;
  TMainWindow window(lib, view);
  view.Attach(window);
  NoRegister none;
  view.AddPage(new JournalPage(&none, {}), "Журнал");
  view.ShowModel();
  QTabWidget* tabs = view.findChild<QTabWidget*>("PageControl1");
  ASSERT_EQ(tabs->count(), 5);
  EXPECT_EQ(tabs->tabText(4), "Журнал");
  tabs->setCurrentIndex(4);
  EXPECT_EQ(window.ActivePage, 4);
  view.ShowModel();
  EXPECT_EQ(tabs->currentIndex(), 4);
  tabs->setCurrentIndex(TMainWindow::PageEmission);
  EXPECT_EQ(window.ActivePage, TMainWindow::PageEmission);
}

// A failed and an unfinished row stand out by their colour and by an icon in "Результат",
// each its own; an OK row has neither. A card not read back after its writes is unfinished
// too, whatever the job said.
TEST(JournalPage, FailedAndUnfinishedRowsAreMarked) {
  PageOnRegister p;
  RegisterResult<RegisterStarted> r = p.reg->Begin(RegisterBegin{
      register_job::Create, "99AABBCC", {}, RegisterNumber{12, 9, "00", "012/00009", "9"}});
  ASSERT_TRUE(r) << r.Error;
  ASSERT_EQ(p.reg->Complete(r.Value->Id, RecordResult::Unconfirmed,
                            "Ошибка записи\nКарта убрана со считывателя: запись не проверена", {}),
            "");
  p.page->Refresh();
  ASSERT_EQ(p.Rows(), 4);
  auto brush = [&p](int row, int col) {
    return p.Data(row, col, Qt::BackgroundRole).value<QBrush>();
  };
  auto icon = [&p](int row, int col) {
    return p.Data(row, col, Qt::DecorationRole).value<QIcon>();
  };
  struct Case {
    int Row;
    const char* Result;
    bool Marked;
  };
  const Case cases[] = {{0, "не подтверждено", true},
                        {1, "не завершено", true},
                        {2, "Ошибка записи", true},
                        {3, "OK", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Result);
    ASSERT_EQ(p.Cell(c.Row, 7), c.Result);
    for (int col = 0; col < p.Table()->model()->columnCount(); ++col)
      EXPECT_EQ(brush(c.Row, col).style() != Qt::NoBrush, c.Marked) << col;
    EXPECT_EQ(!icon(c.Row, 7).isNull(), c.Marked);
    EXPECT_TRUE(icon(c.Row, 5).isNull());  // the icon is the result's alone
  }
  EXPECT_EQ(brush(0, 0).color(), brush(1, 0).color());
  EXPECT_NE(brush(1, 0).color(), brush(2, 0).color());
  EXPECT_NE(icon(1, 7).cacheKey(), icon(2, 7).cacheKey());
}

// In the window, at its fixed size, "Результат" is as wide as its longest text needs, icon
// included, and no column runs past the page's edge, even with a 10-byte UID in the list.
TEST(JournalPage, ResultIsReadWholeAtTheWindowsSize) {
  PageOnRegister p;
  RegisterCard clean;
  clean.Kind = "Чистая карта";
  RegisterResult<RegisterStarted> r = p.reg->Begin(
      RegisterBegin{register_job::Create, "04A1B2C3D4E5F60718293A", clean,
                    RegisterNumber{12, 65535, "00.00.00.00.00.00.01.00", "012/65535", "65535"}});
  ASSERT_TRUE(r) << r.Error;
  ASSERT_EQ(p.reg->Complete(r.Value->Id, RecordResult::Failed, "Ошибка записи", clean), "");

  ManualTicks clock;
  sim::SimBus bus;
  sim::SimPort port{bus, clock};
  TZuvarLib lib(port, clock);
  MainView view;
  TMainWindow window(lib, view);
  view.Attach(window);
  auto* page = new JournalPage(p.reg.get(), {});
  view.AddPage(page, "Журнал");
  view.ShowModel();
  view.show();
  view.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(4);
  QApplication::processEvents();

  QTableView* t = page->findChild<QTableView*>("JournalTable");
  ASSERT_EQ(t->model()->rowCount(), 4);
  QHeaderView* header = t->horizontalHeader();
  EXPECT_GE(header->sectionSize(7), static_cast<QAbstractItemView*>(t)->sizeHintForColumn(7));
  EXPECT_LE(header->length(), t->viewport()->width());
  // The columns that gave way show the first letters of their headings; hovering one
  // names it whole.
  int narrowed = 0;
  for (int col = 0; col < header->count(); ++col) {
    const QString name = t->model()->headerData(col, Qt::Horizontal).toString();
    if (header->sectionSize(col) >= header->fontMetrics().horizontalAdvance(name)) continue;
    ++narrowed;
    EXPECT_EQ(t->model()->headerData(col, Qt::Horizontal, Qt::ToolTipRole).toString(), name);
  }
  EXPECT_GT(narrowed, 0);
}

// A burst of keystrokes reads the register once, when typing pauses; until then the page
// shows what it showed.
TEST(JournalPage, TheFilterReadsOnceTypingPauses) {
  PageOnRegister p;
  QSignalSpy reloads(p.page.get(), &JournalPage::Reloaded);
  Type(p.page->findChild<QLineEdit*>("JournalFilter"), "ОШИБКА");
  EXPECT_EQ(reloads.count(), 0);
  EXPECT_EQ(p.Rows(), 3);
  EXPECT_TRUE(p.page->findChild<QTimer*>("JournalFilterDelay")->isActive());
  ASSERT_TRUE(reloads.wait());
  EXPECT_EQ(reloads.count(), 1);
  ASSERT_EQ(p.Rows(), 1);
  EXPECT_EQ(p.Cell(0, 4), "11223344");
}

// A register larger than a page: the first page is read, the next as the view scrolls to
// the end of what has been read, newest first throughout and no record twice; the count is
// the whole register's from the start.
TEST(JournalPage, ReadsAPageAtATimeAsTheViewScrolls) {
  PageOnRegister p;
  const int added = 2 * JournalModel::PageRows + 47;
  p.AddPlain(added);
  p.page->resize(800, 400);
  p.page->Refresh();
  ASSERT_EQ(p.Rows(), JournalModel::PageRows);
  EXPECT_NE(p.page->findChild<QLabel*>("JournalStatus")
                ->text()
                .indexOf(QString("записей: %1").arg(added + 3)),
            -1);
  EXPECT_EQ(p.Cell(0, 4), QString("P%1").arg(added, 7, 10, QChar('0')));
  QScrollBar* bar = p.Table()->verticalScrollBar();
  // To the end of the rows read, once the view has laid them out.
  auto scrollToEnd = [&] {
    QApplication::processEvents();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
  };
  for (const int rows : {2 * JournalModel::PageRows, added + 3}) {
    scrollToEnd();
    ASSERT_EQ(p.Rows(), rows);
  }
  scrollToEnd();
  EXPECT_EQ(p.Rows(), added + 3);
  EXPECT_EQ(p.Cell(added + 2, 4), "0A0B0C0D");
  const auto* model = static_cast<const JournalModel*>(p.Table()->model());
  for (int row = 1; row < p.Rows(); ++row)
    ASSERT_GT(model->Record(row - 1).Id, model->Record(row).Id) << row;
}

// A filter that looks through every record's texts shows its first page at once and counts
// the rest a part at a time, between keystrokes; the count comes to what the filter keeps.
TEST(JournalPage, AFilterCountsOnAfterItsFirstPage) {
  PageOnRegister p;
  const int added = static_cast<int>(JournalModel::CountPart) + 300;
  p.AddPlain(added);
  p.page->Refresh();
  auto* status = p.page->findChild<QLabel*>("JournalStatus");
  for (const auto& [text, kept] : {std::pair<QString, int>{"p00", added}, {"P0001", 1000}}) {
    SCOPED_TRACE(text.toStdString());
    auto* filter = p.page->findChild<QLineEdit*>("JournalFilter");
    filter->clear();
    Type(filter, text);
    p.Filtered();
    ASSERT_EQ(p.Rows(), JournalModel::PageRows);
    EXPECT_NE(status->text().indexOf("записей: считаются…"), -1) << status->text().toStdString();
    QSignalSpy counted(p.Table()->model(), SIGNAL(Counted()));
    ASSERT_TRUE(counted.wait());
    EXPECT_NE(status->text().indexOf(QString("записей: %1").arg(kept)), -1)
        << status->text().toStdString();
  }
}

// A click on a column's header orders by it, a second the other way; the order is the
// register's, kept as the filter changes.
TEST(JournalPage, AHeaderClickOrdersByItsColumn) {
  PageOnRegister p;
  QHeaderView* header = p.Table()->horizontalHeader();
  auto click = [&](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 4, 4));
  };
  auto uids = [&] {
    QStringList all;
    for (int row = 0; row < p.Rows(); ++row) all << p.Cell(row, 4);
    return all;
  };
  click(7);  // "Результат": incomplete, done, failed by their codes
  EXPECT_EQ(uids(), (QStringList{"55667788", "0A0B0C0D", "11223344"}));
  click(7);
  EXPECT_EQ(uids(), (QStringList{"11223344", "0A0B0C0D", "55667788"}));
  Type(p.page->findChild<QLineEdit*>("JournalFilter"), "012/0000");
  p.Filtered();
  EXPECT_EQ(uids(), (QStringList{"11223344", "0A0B0C0D", "55667788"}));
  click(0);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  EXPECT_EQ(uids(), (QStringList{"0A0B0C0D", "11223344", "55667788"}));
}

}  // namespace
}  // namespace tarvik::app
