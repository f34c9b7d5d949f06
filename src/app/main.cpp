// tarvik-configurator: the operator's window.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/HelpPath.h"
#include "app/QtLanguage.h"
#include "app/view/MainView.h"
#include "app/view/ProfileBar.h"
#ifdef TARVIK_HAVE_JOURNAL
#include "app/view/HolderFields.h"
#include "app/view/JournalPage.h"
#include "app/view/RegisterChoice.h"
#include "config/RegisterFacts.h"
#include "config/RegisterObserver.h"
#endif
#include "config/KeysFile.h"
#include "config/MainWindow.h"
#include "link/Hardening.h"
#include "link/PlatformPort.h"
#include "link/ZuvarLib.h"
#ifndef _WIN32
#include "link/posix/PermissionStatus.h"
#endif
#include "profile/WindowState.h"
#include "site/SiteSettings.h"
#include "version/Version.h"

namespace {

const char* const AppName = "Tarvik-USB-MF Configurator";

// The page to open on instead of "Настройки", for screenshots and window tests: `--page N`
// (or TARVIK_START_PAGE=N in a build with the test hooks). Anything else keeps the usual page.
int StartPage(const QStringList& args, int lastPage) {
  QString value;
#ifdef TARVIK_TEST_HOOKS
  value = qEnvironmentVariable("TARVIK_START_PAGE");
#endif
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
  std::string traceError;
  lib.Trace = tarvik::WireTrace::ForProcess(traceError);
  tarvik::app::MainView view;
  tarvik::TMainWindow window(lib, view, keys.Keys);
  window.OutcomeDetails = true;
  view.Attach(window);
#ifdef TARVIK_HAVE_JOURNAL
  // The register in force; the operator may choose another on the page "Журнал".
  auto* registers = new tarvik::app::RegisterChoice(view);
  auto* journalPage = new tarvik::app::JournalPage(registers->Register(),
                                                   QString::fromStdString(registers->OpenError()));
  view.AddPage(journalPage, "Журнал");
  // Every job that writes a card records itself; a create asks before it issues a number
  // that is out on a card already.
  tarvik::RegisterObserver recorder(registers->Register(), registers->OpenError(), window,
                                    [&window](const std::string& question) {
                                      return window.Ask(tarvik::form::MsgKind::Warning, question,
                                                        "Выпустить ещё одну") ==
                                             tarvik::form::MsgAnswer::Ok;
                                    });
  window.SetJobObserver(&recorder);
  registers->Watch(*journalPage, recorder);
  // The holder's name completes from those on record in the register in force.
  view.OfferHolders([registers](const std::string& typed) {
    tarvik::CardRegister* reg = registers->Register();
    if (reg == nullptr) return std::vector<tarvik::RegisterHolder>{};
    return tarvik::app::DistinctHolders(*reg, typed);
  });
  if (registers->Register() && registers->Register()->Keeps()) {
    view.OfferNextCode([&window, registers] {
      tarvik::JobSettings settings = window.ReadSettings();
      tarvik::CardRegister* reg = registers->Register();
      const auto made = [&window](int64_t code) { return tarvik::NextCodeNumber(window, code); };
      const tarvik::RegisterResult<int64_t> next =
          reg != nullptr ? reg->NextCode(tarvik::SeriesOf(window.PlanWorkCardNumber(0)), made)
                         : tarvik::RegisterResult<int64_t>{std::nullopt, registers->OpenError()};
      if (!next) {
        window.ShowMessage(tarvik::form::MsgKind::Error, next.Error);
      } else if (*next.Value > tarvik::CodeMax) {
        window.ShowMessage(tarvik::form::MsgKind::Error,
                           "Свободного кода нет: последний выпущенный код фасилити " +
                               std::to_string(settings.Facility) + " — " +
                               std::to_string(tarvik::CodeMax));
      } else {
        settings.Code = *next.Value;
        window.ShowSettings(settings);
      }
    });
  }
#endif
  // The profile bar, on the last profile used (else profile.default), and the port the reader
  // last answered on, tried first.
  const std::string statePath = tarvik::profile::WindowStatePath();
  std::vector<std::string> stateProblems;
  tarvik::profile::WindowState state = tarvik::profile::LoadWindowState(statePath, stateProblems);
  lib.RememberedPort = state.Port;
  auto* profiles =
      new tarvik::app::ProfileBar(window, view, tarvik::profile::ProfileStore::Default(), keys);
  view.AddTopBar(profiles, [profiles] { profiles->FollowForm(); });
  if (!state.Profile.empty()) {
    profiles->Choose(state.Profile, true);
  } else if (const tarvik::site::Value start = tarvik::site::LoadSettings().Get("profile.default");
             start.Set) {
    profiles->Choose(start.Text);
  }
  const auto remember = [&state, &statePath, &lib, profiles] {
    state.Profile = profiles->Current();
    if (lib.PortIsOpen()) state.Port = lib.PortNumber;
    std::string error;
    tarvik::profile::SaveWindowState(statePath, state, error);  // a state not kept is no loss
  };
  profiles->Changed = [remember](const std::string&) { remember(); };
  QObject::connect(&app, &QCoreApplication::aboutToQuit, remember);
  for (const std::string& problem : stateProblems)
    view.Message(tarvik::form::MsgKind::Warning, tarvik::form::MsgButtons::Ok, problem);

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
#ifndef _WIN32
  // A port the user may not open is the likeliest reason for "No reader": the status says
  // so, for this search and the later ones.
  tarvik::PermissionStatus permission(lib, window, port);
  if (window.StatusPanels[0].Text == "No reader") permission.ShowReaderStatus("No reader");
#endif

  int lastPage = tarvik::TMainWindow::PageHelp;
#ifdef TARVIK_HAVE_JOURNAL
  ++lastPage;  // "Журнал"
#endif
  if (const int page = StartPage(QApplication::arguments(), lastPage); page >= 0)
    window.ActivePage = page;
  view.ShowModel();
  view.show();
#ifdef TARVIK_TEST_HOOKS
  // For the start-up benchmark: leave as soon as the window has been shown.
  if (QApplication::arguments().contains("--quit-when-shown"))
    QTimer::singleShot(0, &app, &QApplication::quit);
#endif
  return app.exec();
}

// The window's icon in every size drawn, so the title bar and the task bar each get a sharp one.
QIcon AppIcon() {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/tarvik-%1.png").arg(size), QSize(size, size));
  return icon;
}

constexpr const char* Usage =
    "usage: tarvik-configurator [--page N] [QT-OPTION...]\n"
    "       tarvik-configurator --help | --version\n"
    "\n"
    "The operator's window: it searches the serial ports for the reader and issues, checks\n"
    "and withdraws work cards and makes the service cards.\n"
    "\n"
    "  --page N     open on page N (0 \"Эмиссия\", 1 \"Настройки\", ...) instead of \"Настройки\"\n"
    "  --help, -h   print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Of Qt's own options these are passed on: -platform NAME, -display DISPLAY, -style NAME,\n"
    "-geometry WxH+X+Y, -reverse.\n"
    "See tarvik-configurator(1).\n";

// What the command line asks for, decided before Qt starts, so that --help, --version and a
// mistyped option are answered without a display. -1: go on and open the window.
int AnswerCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("tarvik-configurator %s\n", tarvik::VersionText());
      return 0;
    }
    const bool takesValue = arg == "--page" || arg == "-platform" || arg == "-display" ||
                            arg == "-style" || arg == "-geometry";
    if (takesValue) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tarvik-configurator: %s needs a value (see --help)\n", argv[i]);
        return 2;
      }
      ++i;
      continue;
    }
    if (arg == "-reverse") continue;
#ifdef TARVIK_TEST_HOOKS
    if (arg == "--quit-when-shown") continue;
#endif
    std::fprintf(stderr, "tarvik-configurator: unknown option '%s' (see --help)\n", argv[i]);
    return 2;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  tarvik::HardenProcess();
  if (const int answered = AnswerCommandLine(argc, argv); answered >= 0) return answered;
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
