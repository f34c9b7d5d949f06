#include "app/QtLanguage.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace tarvik::app {

QString InstallQtTranslation(QApplication& app) {
  const QStringList folders = {
      QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
      QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
  for (const QString& folder : folders) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                         QStringLiteral("_"), folder) &&
        QApplication::installTranslator(translator)) {
      return translator->filePath();
    }
    delete translator;
  }
  return {};
}

void UseDesktopFont(QApplication& app) {
#ifdef _WIN32
  const QStringList families = QFontDatabase::families();
  // Windows' own faces first; under Wine, which has neither unless its fonts are installed,
  // the Linux desktop's sans face that Wine takes from the system.
  for (const char* family : {"Segoe UI", "Tahoma", "DejaVu Sans"}) {
    if (families.contains(QLatin1String(family))) {
      QFont font = QApplication::font();
      font.setFamilies({QString::fromLatin1(family)});
      font.setPointSize(9);
      app.setFont(font);
      return;
    }
  }
#else
  (void)app;
#endif
}

}  // namespace tarvik::app
