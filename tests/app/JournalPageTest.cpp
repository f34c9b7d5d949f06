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
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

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
  QString Cell(int row, int column) {
    QTableWidget* t = page->findChild<QTableWidget*>("JournalTable");
    return t->item(row, column) ? t->item(row, column)->text() : QString();
  }
  int Rows() { return page->findChild<QTableWidget*>("JournalTable")->rowCount(); }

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
  ASSERT_EQ(p.Rows(), 1);
  EXPECT_EQ(p.Cell(0, 4), "11223344");
  filter->clear();
  QTest::keyClicks(filter, "0a0b");
  ASSERT_EQ(p.Rows(), 1);
  EXPECT_EQ(p.Cell(0, 4), "0A0B0C0D");
  filter->clear();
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
  EXPECT_EQ(p.page->findChild<QTableWidget*>("JournalTable")->item(0, 6)->toolTip(),
            QString::fromStdString(name) + "\nСклад\n0042");
  Type(p.page->findChild<QLineEdit*>("JournalFilter"), "склад");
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
  QTableWidget* t = p.page->findChild<QTableWidget*>("JournalTable");
  ASSERT_EQ(p.Rows(), 4);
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
    for (int col = 0; col < t->columnCount(); ++col)
      EXPECT_EQ(t->item(c.Row, col)->background().style() != Qt::NoBrush, c.Marked) << col;
    EXPECT_EQ(!t->item(c.Row, 7)->icon().isNull(), c.Marked);
    EXPECT_TRUE(t->item(c.Row, 5)->icon().isNull());  // the icon is the result's alone
  }
  EXPECT_EQ(t->item(0, 0)->background().color(), t->item(1, 0)->background().color());
  EXPECT_NE(t->item(1, 0)->background().color(), t->item(2, 0)->background().color());
  EXPECT_NE(t->item(1, 7)->icon().cacheKey(), t->item(2, 7)->icon().cacheKey());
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

  QTableWidget* t = page->findChild<QTableWidget*>("JournalTable");
  ASSERT_EQ(t->rowCount(), 4);
  QHeaderView* header = t->horizontalHeader();
  EXPECT_GE(header->sectionSize(7), static_cast<QAbstractItemView*>(t)->sizeHintForColumn(7));
  EXPECT_LE(header->length(), t->viewport()->width());
}

}  // namespace
}  // namespace tarvik::app
