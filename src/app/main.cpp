// tarvik-configurator: the operator's window.
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <exception>
#include <memory>
#include <string>

#include "app/view/MainView.h"
#ifdef TARVIK_HAVE_JOURNAL
#include "app/view/JournalPage.h"
#include "config/RegisterObserver.h"
#include "journal/SqlRegister.h"
#endif
#include "config/KeysFile.h"
#include "config/MainWindow.h"
#include "link/PlatformPort.h"
#include "link/ZuvarLib.h"

namespace {

const char* const AppName = "Tarvik-USB-MF Configurator";

// The page to open on instead of "Настройки", for screenshots and window tests: `--page N` or
// TARVIK_START_PAGE=N. Anything else keeps the usual page.
int StartPage(const QStringList& args, int lastPage) {
  QString value = qEnvironmentVariable("TARVIK_START_PAGE");
  const qsizetype at = args.indexOf("--page");
  if (at >= 0 && at + 1 < args.size()) value = args[at + 1];
  bool ok = false;
  const int page = value.toInt(&ok);
  return ok && page >= 0 && page <= lastPage ? page : -1;
}

int Run(QApplication& app) {
  const tarvik::KeysFileResult keys = tarvik::LoadInstallationKeys();

  tarvik::PlatformSerialPort port;
  // Declared after the port, so destroyed before it: the reader is told goodbye (command 3)
  // while the port is still there to carry it.
  tarvik::TZuvarLib lib(port, tarvik::SystemTicks());
#ifdef TARVIK_HAVE_JOURNAL
  std::string registerError;
  const std::unique_ptr<tarvik::CardRegister> cardRegister =
      tarvik::journal::OpenRegisterFromEnvironment(registerError);
#endif
  tarvik::app::MainView view;
  tarvik::TMainWindow window(lib, view, keys.Keys);
  view.Attach(window);
#ifdef TARVIK_HAVE_JOURNAL
  view.AddPage(
      new tarvik::app::JournalPage(cardRegister.get(), QString::fromStdString(registerError)),
      "Журнал");
  // Every job that writes a card records itself; a create asks before it issues a number
  // that is out on a card already.
  tarvik::RegisterObserver recorder(
      cardRegister.get(), registerError, window, [&window](const std::string& question) {
        return window.ShowMessage(tarvik::form::MsgKind::Warning, question,
                                  tarvik::form::MsgButtons::OkCancel) ==
               tarvik::form::MsgAnswer::Ok;
      });
  window.SetJobObserver(&recorder);
  if (cardRegister && cardRegister->Keeps()) {
    view.OfferNextCode([&window, &cardRegister] {
      const tarvik::RegisterResult<int64_t> next =
          cardRegister->NextCode(window.CSpinEdit3.Value());
      if (!next) {
        window.ShowMessage(tarvik::form::MsgKind::Error, next.Error);
      } else if (*next.Value > window.CSpinEdit4.MaxValue) {
        window.ShowMessage(tarvik::form::MsgKind::Error,
                           "Свободного кода нет: последний выпущенный код фасилити " +
                               std::to_string(window.CSpinEdit3.Value()) + " — " +
                               std::to_string(window.CSpinEdit4.MaxValue));
      } else {
        window.CSpinEdit4.SetValue(*next.Value);
      }
    });
  }
#endif
  for (const std::string& problem : keys.Problems) {
    view.Message(tarvik::form::MsgKind::Warning, tarvik::form::MsgButtons::Ok, problem);
  }

  // The first search for the reader runs before the window shows, as the status bar
  // would otherwise flicker through every port in front of the operator.
  const QString help = QApplication::applicationDirPath() + "/HELP.rtf";
  window.Start(help.toUtf8().toStdString());

  int lastPage = tarvik::TMainWindow::PageHelp;
#ifdef TARVIK_HAVE_JOURNAL
  ++lastPage;  // "Журнал"
#endif
  if (const int page = StartPage(QApplication::arguments(), lastPage); page >= 0)
    window.ActivePage = page;
  view.ShowModel();
  view.show();
  // For the start-up benchmark: leave as soon as the window has been shown.
  if (QApplication::arguments().contains("--quit-when-shown"))
    QTimer::singleShot(0, &app, &QApplication::quit);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(AppName);
  try {
    Run(app);
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, AppName, QString::fromLocal8Bit(e.what()));
  }
  return 0;
}
