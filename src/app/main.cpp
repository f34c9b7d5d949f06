// tarvik-configurator: the operator's window.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "app/HelpPath.h"
#include "app/QtLanguage.h"
#include "app/view/MainView.h"
#ifdef TARVIK_HAVE_JOURNAL
#include "app/view/JournalPage.h"
#include "config/RegisterObserver.h"
#include "journal/SqlRegister.h"
#endif
#include "config/KeysFile.h"
#include "config/MainWindow.h"
#include "link/Hardening.h"
#include "link/PlatformPort.h"
#include "link/ZuvarLib.h"
#include "site/SiteSettings.h"
#include "version/Version.h"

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
  std::string traceError;
  lib.Trace = tarvik::WireTrace::ForProcess(traceError);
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
  if (!traceError.empty())
    view.Message(tarvik::form::MsgKind::Warning, tarvik::form::MsgButtons::Ok, traceError);
  for (const std::string& problem : keys.Problems) {
    view.Message(tarvik::form::MsgKind::Warning, tarvik::form::MsgButtons::Ok, problem);
  }
  // The settings files' problems, once, in one message: the register and the ports folder
  // above were taken from the sources that remain.
  std::string settingsProblems;
  for (const std::string& problem : tarvik::site::LoadSettings().Problems)
    settingsProblems += (settingsProblems.empty() ? "" : "\n") + problem;
  if (!settingsProblems.empty())
    view.Message(tarvik::form::MsgKind::Warning, tarvik::form::MsgButtons::Ok, settingsProblems);

  // The first search for the reader runs before the window shows, as the status bar
  // would otherwise flicker through every port in front of the operator.
  window.Start(
      tarvik::app::HelpFilePath(QApplication::applicationDirPath().toUtf8().toStdString()));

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

// The window's icon in every size drawn, so the title bar and the task bar each get a sharp one.
QIcon AppIcon() {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/tarvik-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  tarvik::HardenProcess();
  // Answered before Qt starts, so that it works without a display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("tarvik-configurator %s\n", tarvik::VersionText());
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(AppName);
  QApplication::setApplicationVersion(tarvik::VersionText());
  QApplication::setWindowIcon(AppIcon());
  tarvik::app::InstallQtTranslation(app);
  tarvik::app::UseDesktopFont(app);
  // Matches the desktop entry, so that a desktop groups the window under its menu icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("tarvik-configurator"));
  try {
    Run(app);
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, AppName, QString::fromLocal8Bit(e.what()));
  }
  return 0;
}
