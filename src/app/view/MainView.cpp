#include "app/view/MainView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <exception>
#include <optional>

#include "app/rtf/RtfReader.h"
#include "app/view/BusyCursor.h"
#include "app/view/ElidedLabel.h"
#include "app/view/EntrySpin.h"
#include "app/view/FormDump.h"
#include "app/view/HolderFields.h"
#include "app/view/ImagePage.h"
#include "app/view/KeyFilterEdit.h"
#include "app/view/Keyboard.h"
#include "config/MainWindow.h"
#include "version/Version.h"
#include "workcard/CardSeries.h"
#include "workcard/ListSeries.h"

namespace tarvik::app {
namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

MainView::MainView(QWidget* parent) : QMainWindow(parent) {
  // Fixed single border with a minimize button only: the pages were laid out for this size.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(ClientWidth, ClientHeight);

  auto* panel2 = new QWidget(this);
  panel2->setObjectName("Panel2");
  auto* fill = new QVBoxLayout(panel2);
  fill->setContentsMargins(0, 0, 0, 0);
  pages_ = new QTabWidget(panel2);
  pages_->setObjectName("PageControl1");
  fill->addWidget(pages_);
  setCentralWidget(panel2);

  QStatusBar* status = statusBar();
  status->setObjectName("Status");
  status->setSizeGripEnabled(false);
  // Panel 0 is 180 wide; the card's panel is 140 at least and, as the last panel of a
  // status bar does, runs on to the right edge, so that the longer card texts show whole.
  const int widths[2] = {180, 140};
  for (int i = 0; i < 2; ++i) {
    panels_[i] = new ElidedLabel(status);
    panels_[i]->setObjectName(QString("StatusPanel%1").arg(i));
    if (i == 0)
      panels_[i]->setFixedWidth(widths[i]);
    else
      panels_[i]->setMinimumWidth(widths[i]);
    panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status->addWidget(panels_[i], i == 0 ? 0 : 1);
  }

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  // A series holds on to the window's logic, which goes before the view does.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    series_.reset();
    list_.reset();
  });
}

MainView::~MainView() = default;

void MainView::Attach(TMainWindow& window) {
  window_ = &window;
  form::TTabSheet* sheets[4] = {&window.TabSheet1, &window.TabSheet5, &window.TabSheet3,
                                &window.TabSheet2};
  for (int i = 0; i < 4; ++i) {
    form::TTabSheet& sheet = *sheets[i];
    auto* page = new QWidget(pages_);
    pages_->addTab(page, Q(sheet.Caption));
    // A hidden sheet loses its tab; a disabled one cannot be chosen.
    Bind(sheet, page, [this, &sheet, i] {
      pages_->setTabText(i, Q(sheet.Caption));
      pages_->setTabVisible(i, sheet.TabVisible && sheet.Visible);
      pages_->setTabEnabled(i, sheet.Enabled);
    });
  }
  BuildEmissionPage(pages_->widget(TMainWindow::PageEmission));
  BuildSettingsPage(pages_->widget(TMainWindow::PageSettings));
  BuildCardTestPage(pages_->widget(TMainWindow::PageCardTest));
  BuildHelpPage(pages_->widget(TMainWindow::PageHelp));

  ShowModel();
  InstallFormDump(this);
  connect(pages_, &QTabWidget::currentChanged, this,
          [this](int index) { Handle([this, index] { window_->PageControl1Change(index); }); });
}

void MainView::AddPage(QWidget* page, const QString& caption) { pages_->addTab(page, caption); }

// --- pages ---------------------------------------------------------------------------

void MainView::BuildSettingsPage(QWidget* page) {
  TMainWindow& w = *window_;
  auto* column = new QVBoxLayout(page);

  // The hidden cell group: built like the rest so that it exists under its names.
  QGroupBox* g10 = Group(w.GroupBox10);
  auto* cells = new QGridLayout(g10);
  cells->addWidget(Label(w.Label12), 0, 0);
  cells->addWidget(Spin(w.CSpinEdit10), 0, 1, 1, 3);
  cells->addWidget(Label(w.Label23), 1, 0, 2, 1);
  form::TCheckBox* boxes[7] = {&w.CheckBox6,  &w.CheckBox7,  &w.CheckBox8, &w.CheckBox9,
                               &w.CheckBox10, &w.CheckBox11, &w.CheckBox12};
  form::TLabel* numbers[7] = {&w.Label16, &w.Label17, &w.Label18, &w.Label19,
                              &w.Label20, &w.Label21, &w.Label22};
  for (int i = 0; i < 7; ++i) {
    cells->addWidget(Label(*numbers[i]), 1, i + 1, Qt::AlignHCenter);
    cells->addWidget(Check(*boxes[i]), 2, i + 1, Qt::AlignHCenter);
  }
  cells->addWidget(Check(w.CheckBox13), 3, 0, 1, 8);
  column->addWidget(g10);

  QGroupBox* g8 = Group(w.GroupBox8);
  auto* key = new QGridLayout(g8);
  key->addWidget(Label(w.Label6), 0, 0);
  QComboBox* keyBox = Combo(w.ComboBox1);
  key->addWidget(keyBox, 0, 1);
  key->addWidget(Label(w.Label3), 1, 0);
  key->addWidget(Spin(w.CSpinEdit1), 1, 1, Qt::AlignLeft);
  key->setColumnStretch(1, 1);
  // Replaced before the model is first shown, which sets its text.
  keyBox->setLineEdit(new KeyFilterEdit([this](char& c) { window_->cbKeyPress(c); }));
  column->addWidget(g8);

  QGroupBox* g6 = Group(w.GroupBox6);
  auto* mode = new QVBoxLayout(g6);
  QComboBox* modeBox = Combo(w.ComboBox3);
  mode->addWidget(modeBox);
  mode->addWidget(Check(w.CheckBox14));
  // Typing in the box changes the mode as much as choosing an item does.
  connect(modeBox, &QComboBox::editTextChanged, this,
          [this] { Handle([this] { window_->ComboBox3Change(); }); });
  column->addWidget(g6);

  QGroupBox* g5 = Group(w.GroupBox5);
  auto* format = new QGridLayout(g5);
  format->addWidget(Radio(w.RadioButton1), 0, 0);
  format->addWidget(Combo(w.ComboBox2), 0, 1, 1, 2);
  format->addWidget(Radio(w.RadioButton2), 1, 0);
  format->addWidget(Spin(w.CSpinEdit2), 1, 1, Qt::AlignLeft);
  auto* left = new QHBoxLayout;
  left->setContentsMargins(20, 0, 0, 0);
  left->addWidget(Check(w.CheckBox2));
  left->addWidget(Check(w.CheckBox4));
  left->addStretch();
  auto* right = new QHBoxLayout;
  right->setContentsMargins(20, 0, 0, 0);
  right->addWidget(Check(w.CheckBox3));
  right->addWidget(Check(w.CheckBox5));
  right->addStretch();
  format->addLayout(left, 2, 0, 1, 3);
  format->addLayout(right, 3, 0, 1, 3);
  format->setColumnStretch(2, 1);
  column->addWidget(g5);

  QGroupBox* g4 = Group(w.GroupBox4);
  auto* service = new QVBoxLayout(g4);
  service->addWidget(Button(w.Button9, [this] { window_->Button9Click(window_->Button9); }));
  service->addWidget(Button(w.Button5, [this] { window_->Button9Click(window_->Button5); }));
  service->addWidget(Button(w.Button14, [this] { window_->Button14Click(); }));
  QPushButton* d = Button(w.Button8, [this] { window_->Button8Click(); });
  d->setFixedSize(25, 25);
  service->addWidget(d, 0, Qt::AlignLeft);
  column->addWidget(g4);

  column->addStretch();
  SetUpSettingsKeys(*this, page);
}

void MainView::BuildEmissionPage(QWidget* page) {
  TMainWindow& w = *window_;
  auto* column = new QVBoxLayout(page);

  QGroupBox* g1 = Group(w.GroupBox1);
  auto* create = new QGridLayout(g1);
  create->addWidget(Label(w.Label1), 0, 0);
  create->addWidget(Spin(w.CSpinEdit3), 0, 1);
  create->addWidget(Label(w.Label2), 0, 2);
  // The register's next free code sits beside the code, and takes no room without one.
  auto* code = new QHBoxLayout;
  code->setSpacing(2);
  code->addWidget(Spin(w.CSpinEdit4), 1);
  nextCode_ = new QPushButton("След.", g1);
  nextCode_->setObjectName("NextCode");
  nextCode_->setToolTip("Следующий свободный код этого фасилити по журналу карт");
  nextCode_->setFixedWidth(44);
  nextCode_->hide();
  connect(nextCode_, &QPushButton::clicked, this, [this] {
    if (fillNextCode_) Handle(fillNextCode_);
  });
  code->addWidget(nextCode_);
  create->addLayout(code, 0, 3);
  create->addWidget(Label(w.Label4), 1, 0);
  create->addWidget(Edit(w.Edit1), 1, 1);
  create->addWidget(Check(w.CheckBox1), 1, 2, 1, 2);
  // Whose card it is: recorded with the create, never written to the card.
  create->addWidget(Label(w.lblHolder), 2, 0);
  QLineEdit* holder = Edit(w.edHolder);
  create->addWidget(holder, 2, 1, 1, 2);
  // A planned list of people: a card for each, in the list's order.
  auto* listButton = new QPushButton("Выпуск по списку…", g1);
  listButton->setObjectName("ListSeries");
  listButton->setToolTip("Выпустить по карте на каждого человека из списка CSV");
  connect(listButton, &QPushButton::clicked, this, [this] { StartList(); });
  create->addWidget(listButton, 2, 3);
  create->addWidget(Label(w.lblDepartment), 3, 0);
  QLineEdit* department = Edit(w.edDepartment);
  create->addWidget(department, 3, 1);
  create->addWidget(Label(w.lblPersonnelNo), 3, 2);
  QLineEdit* personnelNo = Edit(w.edPersonnelNo);
  create->addWidget(personnelNo, 3, 3);
  holder->setValidator(new HolderValidator(HolderField::Name, holder));
  department->setValidator(new HolderValidator(HolderField::Department, department));
  personnelNo->setValidator(new HolderValidator(HolderField::PersonnelNo, personnelNo));
  holder->setPlaceholderText("Ф. И. О. (для журнала карт)");
  holder->setToolTip("Кому выдаётся карта: в журнал карт, не на карту");
  department->setToolTip("Подразделение владельца");
  personnelNo->setToolTip("Табельный номер владельца");
  create->addWidget(Label(w.Label5), 4, 0);
  create->addWidget(Spin(w.CSpinEdit9), 4, 1);
  // The count beside the button: above 1 the button starts a series of cards.
  auto* createRow = new QHBoxLayout;
  createRow->addWidget(Button(w.Button15,
                              [this] {
                                window_->CardHolder = window_->FormHolder();
                                if (seriesCount_->value() > 1)
                                  StartSeries(seriesCount_->value());
                                else
                                  window_->Button15Click();
                              }),
                       1);
  seriesCount_ = new QSpinBox;
  seriesCount_->setObjectName("SeriesCount");
  seriesCount_->setRange(1, 10000);
  seriesCount_->setValue(1);
  seriesCount_->setPrefix("× ");
  seriesCount_->setToolTip(
      "Сколько карт создать подряд: меняйте карты, остальное программа сделает сама");
  createRow->addWidget(seriesCount_);
  create->addLayout(createRow, 4, 2, 1, 2);
  // Five rows and the check group's four must fit the fixed window.
  create->setVerticalSpacing(2);
  create->setColumnStretch(1, 1);
  create->setColumnStretch(3, 1);
  column->addWidget(g1);

  QGroupBox* g3 = Group(w.GroupBox3);
  auto* check = new QGridLayout(g3);
  check->addWidget(Label(w.Label7), 0, 0);
  check->addWidget(Spin(w.CSpinEdit7), 0, 1);
  check->addWidget(Label(w.Label8), 0, 2);
  check->addWidget(Spin(w.CSpinEdit8), 0, 3);
  check->addWidget(Label(w.Label10), 1, 0);
  check->addWidget(Edit(w.Edit2), 1, 1);
  check->addWidget(Label(w.lblNumber), 1, 2);
  check->addWidget(Edit(w.edNumber), 1, 3);
  // Under the number: what the controller receives, for the access-control server.
  check->addWidget(Edit(w.edController), 2, 0, 1, 4);
  QPushButton* copyUp = Button(w.Button6, [this] { window_->Button6Click(); });
  copyUp->setFixedWidth(40);
  check->addWidget(copyUp, 3, 0);
  check->addWidget(Button(w.Button2, [this] { window_->Button2Click(); }), 3, 1, 1, 3);
  check->setColumnStretch(1, 1);
  check->setColumnStretch(3, 1);
  check->setVerticalSpacing(2);
  column->addWidget(g3);

  QGroupBox* g7 = Group(w.GroupBox7);
  auto* remove = new QVBoxLayout(g7);
  remove->addWidget(Button(w.Button3, [this] { window_->Button3Click(); }));
  column->addWidget(g7);

  QGroupBox* g2 = Group(w.GroupBox2);
  auto* load = new QGridLayout(g2);
  load->addWidget(Button(w.Button1, [this] { window_->Button1Click(); }), 0, 0);
  QLabel* checksum = Label(w.Label9);
  checksum->setMinimumWidth(40);
  load->addWidget(checksum, 0, 1);
  load->addWidget(Button(w.Button4, [this] { window_->LockChangesClick(); }), 1, 0);
  changeLockNote_ = new QLabel("Изменения настроек запрещены до перезапуска программы");
  changeLockNote_->setObjectName("ChangeLockNote");
  changeLockNote_->hide();
  load->addWidget(changeLockNote_, 2, 0, 1, 2);
  load->setColumnStretch(0, 1);
  column->addWidget(g2);

  column->addStretch();
  SetUpEmissionKeys(*this, page);
}

void MainView::BuildCardTestPage(QWidget* page) {
  TMainWindow& w = *window_;
  auto* fill = new QVBoxLayout(page);
  QGroupBox* g9 = Group(w.GroupBox9);
  auto* column = new QVBoxLayout(g9);
  column->addWidget(Button(w.Button7, [this] { window_->Button7Click(); }), 0, Qt::AlignLeft);
  column->addWidget(Memo(w.Memo1), 1);
  // The card's image under the test, the larger of the two; the operator moves the line.
  auto* split = new QSplitter(Qt::Vertical);
  split->setObjectName("CardTestSplit");
  split->setChildrenCollapsible(false);
  split->addWidget(g9);
  split->addWidget(new ImagePage(*this, w));
  // The test's report needs a few lines at first; the table gets the rest.
  split->setSizes({120, 1000});
  fill->addWidget(split);
  SetUpCardTestKeys(*this, page);
}

void MainView::BuildHelpPage(QWidget* page) {
  auto* fill = new QVBoxLayout(page);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(RichEdit(window_->RichEdit1));
  // Which build this is, for the operator who reports a problem.
  auto* about = new QLabel(QStringLiteral("Tarvik-USB-MF Configurator, версия ") + VersionText());
  about->setObjectName(QStringLiteral("aboutLine"));
  about->setTextInteractionFlags(Qt::TextSelectableByMouse);
  about->setContentsMargins(4, 2, 4, 2);
  fill->addWidget(about);
}

// --- model and view in step -----------------------------------------------------------

void MainView::ShowModel() {
  if (window_ == nullptr) return;
  TMainWindow& w = *window_;
  setWindowTitle(Q(w.Caption));
  for (const Binding& b : bindings_) {
    const QSignalBlocker quiet(b.View);
    b.Show();
  }
  const QSignalBlocker quiet(pages_);
  if (pages_->currentIndex() != w.ActivePage) pages_->setCurrentIndex(w.ActivePage);
  for (int i = 0; i < 2; ++i) panels_[i]->SetFullText(Q(w.StatusPanels[i].Text));
  nextCode_->setEnabled(w.CSpinEdit4.Enabled && w.GroupBox1.Enabled);
  changeLockNote_->setVisible(w.ChangesLocked);
  if (topBarShown_) topBarShown_();
}

void MainView::AddTopBar(QWidget* bar, std::function<void()> shown) {
  auto* fill = static_cast<QVBoxLayout*>(centralWidget()->layout());
  bar->setParent(centralWidget());
  fill->insertWidget(0, bar);
  setFixedSize(ClientWidth, height() + bar->sizeHint().height() + fill->spacing());
  topBarShown_ = std::move(shown);
  if (topBarShown_) topBarShown_();
}

void MainView::ReadEdits() {
  for (const Binding& b : bindings_) {
    if (b.Read) b.Read();
  }
}

void MainView::Handle(const std::function<void()>& handler) {
  // A handler's message box blocks input to the window, so nothing can arrive here twice;
  // the guard only keeps a programming slip from recursing.
  if (window_ == nullptr || inHandler_) return;
  inHandler_ = true;
  try {
    // One click is one job for the reader; the wait cursor shows until it is done, but a
    // series waiting for the next card is not busy.
    const TZuvarLib::Job readerJob(window_->Lib);
    std::optional<BusyCursor> busy;
    if (!seriesBusy_) busy.emplace();
    ReadEdits();
    handler();
  } catch (const std::exception& e) {
    ShowModel();
    QMessageBox::critical(this, Q(window_->Caption), QString::fromLocal8Bit(e.what()));
  }
  inHandler_ = false;
  ShowModel();
}

void MainView::OfferHolders(std::function<std::vector<RegisterHolder>(const std::string&)> known) {
  auto* name = qobject_cast<QLineEdit*>(Widget("edHolder"));
  auto* department = qobject_cast<QLineEdit*>(Widget("edDepartment"));
  auto* personnelNo = qobject_cast<QLineEdit*>(Widget("edPersonnelNo"));
  if (name && department && personnelNo)
    new HolderCompletion(name, department, personnelNo, std::move(known));
}

void MainView::OfferNextCode(std::function<void()> fill) {
  fillNextCode_ = std::move(fill);
  if (nextCode_ != nullptr) nextCode_->show();
}

QWidget* MainView::Widget(std::string_view name) const {
  for (const Binding& b : bindings_) {
    if (b.Model->Name == name) return b.View;
  }
  return nullptr;
}

// --- the operator ------------------------------------------------------------------------

form::MsgAnswer MainView::Message(form::MsgKind kind, form::MsgButtons buttons,
                                  std::string_view text) {
  ShowModel();
  const QMessageBox::Icon icon = kind == form::MsgKind::Error     ? QMessageBox::Critical
                                 : kind == form::MsgKind::Warning ? QMessageBox::Warning
                                                                  : QMessageBox::Information;
  const bool ask = buttons == form::MsgButtons::OkCancel;
  QMessageBox box(icon, window_ != nullptr ? Q(window_->Caption) : QApplication::applicationName(),
                  Q(text), ask ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
                  isVisible() ? this : nullptr);
  box.setDefaultButton(QMessageBox::Ok);
  // Closing the box is the safe answer: a question is answered Cancel.
  box.setEscapeButton(ask ? QMessageBox::Cancel : QMessageBox::Ok);
  box.exec();
  if (!ask) return form::MsgAnswer::Ok;  // a plain message has one answer, however it closed
  return box.clickedButton() == box.button(QMessageBox::Ok) ? form::MsgAnswer::Ok
                                                            : form::MsgAnswer::Cancel;
}

void MainView::RepaintNow() {
  // A search through ports that are not there changes panel 0 every few microseconds: the
  // screen follows at most every RepaintEveryMs, and the handler's end shows the last text.
  constexpr qint64 RepaintEveryMs = 40;
  static QElapsedTimer shown;
  if (shown.isValid() && shown.elapsed() < RepaintEveryMs) return;
  shown.start();
  ShowModel();
  statusBar()->repaint();
  // Paint what changed, but leave the operator's clicks queued until the handler returns.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainView::PanelChanged(int panel, std::string_view text) {
  if (panel < 0 || panel > 1) return;
  panels_[panel]->SetFullText(Q(text));
}

}  // namespace tarvik::app
