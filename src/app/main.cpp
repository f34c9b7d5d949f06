// tarvik-configurator: the operator's window.
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <exception>
#include <string>

#include "app/view/MainView.h"
#include "config/KeysFile.h"
#include "config/MainWindow.h"
#include "link/Hardening.h"
#include "link/PlatformPort.h"
#include "link/ZuvarLib.h"

namespace {

const char* const AppName = "Tarvik-USB-MF Configurator";

// The page to open on instead of "Настройки", for screenshots only: `--page N` or
// TARVIK_START_PAGE=N. Anything else keeps the usual page.
int StartPage(const QStringList& args) {
  QString value = qEnvironmentVariable("TARVIK_START_PAGE");
  const qsizetype at = args.indexOf("--page");
  if (at >= 0 && at + 1 < args.size()) value = args[at + 1];
  bool ok = false;
  const int page = value.toInt(&ok);
  return ok && page >= 0 && page <= tarvik::TMainWindow::PageHelp ? page : -1;
}

int Run(QApplication& app) {
  const tarvik::KeysFileResult keys = tarvik::LoadInstallationKeys();

  tarvik::PlatformSerialPort port;
  // Declared after the port, so destroyed before it: the reader is told goodbye (command 3)
  // while the port is still there to carry it.
  tarvik::TZuvarLib lib(port, tarvik::SystemTicks());
  std::string traceError;
  lib.Trace = tarvik::WireTrace::ForProcess(traceError);
  tarvik::app::MainView view;
  tarvik::TMainWindow window(lib, view, keys.Keys);
  view.Attach(window);
  if (!traceError.empty())
    view.Message(tarvik::form::MsgKind::Warning, tarvik::form::MsgButtons::Ok, traceError);
  for (const std::string& problem : keys.Problems) {
    view.Message(tarvik::form::MsgKind::Warning, tarvik::form::MsgButtons::Ok, problem);
  }

  // The first search for the reader runs before the window shows, as the status bar
  // would otherwise flicker through every port in front of the operator.
  const QString help = QApplication::applicationDirPath() + "/HELP.rtf";
  window.Start(help.toUtf8().toStdString());

  if (const int page = StartPage(QApplication::arguments()); page >= 0) window.ActivePage = page;
  view.ShowModel();
  view.show();
  // For the start-up benchmark: leave as soon as the window has been shown.
  if (QApplication::arguments().contains("--quit-when-shown"))
    QTimer::singleShot(0, &app, &QApplication::quit);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  tarvik::HardenProcess();
  QApplication app(argc, argv);
  QApplication::setApplicationName(AppName);
  try {
    Run(app);
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, AppName, QString::fromLocal8Bit(e.what()));
  }
  return 0;
}
