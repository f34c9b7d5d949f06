// Qt's own texts (standard buttons, the file dialog, context menus) in Russian, as the
// window's own texts are.
#pragma once

class QApplication;
class QString;

namespace tarvik::app {

// Loads Qt's Russian translation from `translations` beside the program (the Windows
// folder) or else from Qt's own translations folder. Returns where it came from, or an
// empty string when there is none: the window then keeps Qt's English texts.
QString InstallQtTranslation(QApplication& app);

// The font the window's texts are set in: the desktop's own on Windows ("Segoe UI", or
// "Tahoma" where that is missing, as under Wine, whose fallback is a serif face).
void UseDesktopFont(QApplication& app);

}  // namespace tarvik::app
