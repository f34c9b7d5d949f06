#pragma once
// The configurator's window in Qt Widgets. It builds one real widget per control of the
// TMainWindow form model (objectName = the designer's name), routes the widgets' events to
// the window's handlers and keeps the two in step: the operator's edits go into the model
// before every handler, and the model is shown after every handler, before every message
// box and on every "repaint now" while a search keeps the thread busy.
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/CardRegister.h"
#include "form/Controls.h"
#include "form/Operator.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QTimer;
class QWidget;

namespace tarvik {
class CardSeries;
class ListSeries;
class TMainWindow;
enum class SeriesChoice;
enum class SeriesState;
}  // namespace tarvik

namespace tarvik::app {

class ElidedLabel;

class MainView final : public QMainWindow, public form::Operator {
  Q_OBJECT

 public:
  // The client area the window was designed for; the window is not resizable.
  static constexpr int ClientWidth = 527;
  static constexpr int ClientHeight = 524;

  explicit MainView(QWidget* parent = nullptr);
  ~MainView() override;

  // Builds the widgets from `window`'s form model; call once, before the window's Start.
  void Attach(TMainWindow& window);

  // form::Operator
  form::MsgAnswer Message(form::MsgKind kind, form::MsgButtons buttons,
                          std::string_view text) override;
  form::MsgAnswer Ask(form::MsgKind kind, std::string_view text, std::string_view yesVerb) override;
  void RepaintNow() override;
  void PanelChanged(int panel, std::string_view text) override;

  // Model -> widgets, without running any handler.
  void ShowModel();
  // Widgets -> model: the texts, values, check states and item indexes the operator edited.
  void ReadEdits();

  // A page of the view's own after the form's pages (the register's), which the view owns.
  void AddPage(QWidget* page, const QString& caption);

  // Shows the button beside "Код" that fills it with the facility's next free code, and
  // runs `fill` (as a handler: edits in, model out) when it is clicked. Hidden until then.
  void OfferNextCode(std::function<void()> fill);
  QPushButton* NextCodeButton() const { return nextCode_; }
  // Completes the holder's name from `known` (the register's holders like the text typed,
  // newest first).
  void OfferHolders(std::function<std::vector<RegisterHolder>(const std::string&)> known);

  // A bar of the view's own above the pages (the profiles'); the window grows by its height.
  // `shown` runs after every ShowModel, so that the bar follows the form's state.
  void AddTopBar(QWidget* bar, std::function<void()> shown);

  // Asked while a job waits for another desk's lock on the register: during a series the
  // window goes on (its "Остановить" may be clicked), and the answer is whether it was.
  // Outside a series the window is not re-entered and the answer is no.
  bool SeriesStopClicked();

  // Runs `job` as a click on one of the form's buttons runs its handler (one reader job,
  // the wait cursor, the form shown afterwards): for the view's own pages' card jobs.
  void RunJob(const std::function<void()>& job) { Handle(job); }

  // The widget standing for the control named `name` (nullptr when there is none).
  QWidget* Widget(std::string_view name) const;

 private:
  struct Binding {
    form::Control* Model;
    QWidget* View;
    std::function<void()> Show;  // model -> widget
    std::function<void()> Read;  // widget -> model (empty for controls the operator cannot edit)
  };

  // Runs one handler the way the form framework would: edits in, handler, model out.
  void Handle(const std::function<void()>& handler);
  template <class W>
  W* Bind(form::Control& model, W* widget, std::function<void()> show,
          std::function<void()> read = {});

  // One factory per kind of control; each binds the widget to its model.
  QGroupBox* Group(form::TGroupBox& m);
  QLabel* Label(form::TLabel& m);
  QCheckBox* Check(form::TCheckBox& m);
  QRadioButton* Radio(form::TRadioButton& m);
  QSpinBox* Spin(form::TSpinEdit& m);
  QLineEdit* Edit(form::TEdit& m);
  QComboBox* Combo(form::TComboBox& m);
  QPushButton* Button(form::TButton& m, std::function<void()> handler);
  QPlainTextEdit* Memo(form::TMemo& m);
  QTextEdit* RichEdit(form::TRichEdit& m);

  // A series of work cards ("Создать рабочую карту" with a count above 1): the timer looks
  // for a card a few times a second, the dialog shows the progress and stops the series.
  void StartSeries(int count);
  void SeriesTick();
  void ShowSeries();
  void EndSeries();
  // The series' progress box, and the question when a card was not made.
  QProgressDialog* NewSeriesDialog(int max);
  // The progress dialog and the timer of either kind of series; SeriesTick drives the one
  // that runs.
  void OpenSeriesDialog(int max);
  void CloseSeriesDialog();
  // What the operator does next, under the progress.
  const char* NextStepText(SeriesState state) const;
  SeriesChoice AskSeriesPause(const std::string& text, const char* skipText = "Пропустить карту");

  // "Выпуск по списку…": a planned list chosen, previewed, and issued as a series.
  void StartList();
  void ShowList();
  void EndList();

  void BuildSettingsPage(QWidget* page);
  void BuildEmissionPage(QWidget* page);
  void BuildCardTestPage(QWidget* page);
  void BuildHelpPage(QWidget* page);
  void ShowHelp(QTextEdit* view, const form::TRichEdit& m);

  TMainWindow* window_ = nullptr;
  std::vector<Binding> bindings_;
  QTabWidget* pages_ = nullptr;
  ElidedLabel* panels_[2] = {nullptr, nullptr};
  QPushButton* nextCode_ = nullptr;
  QLabel* changeLockNote_ = nullptr;  // shown once the settings are locked
  std::function<void()> fillNextCode_;
  std::function<void()> topBarShown_;
  std::string shownHelp_;
  bool helpShown_ = false;
  bool inHandler_ = false;
  QSpinBox* seriesCount_ = nullptr;
  std::unique_ptr<CardSeries> series_;
  QTimer* seriesTimer_ = nullptr;
  QProgressDialog* seriesDialog_ = nullptr;
  bool seriesBusy_ = false;
  std::unique_ptr<ListSeries> list_;
  bool seriesLooked_ = false;  // the series has had one look at the reader  // a tick or its
                               // dialogs are under way (they spin the event loop)
};

}  // namespace tarvik::app
