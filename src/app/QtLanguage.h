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

// The font the window's texts are set in: the desktop's own on Windows ("Segoe UI", else
// "Tahoma", else "DejaVu Sans" as under Wine, whose own fallback face draws Latin in a serif
// and leaves edit fields blank).
void UseDesktopFont(QApplication& app);

}  // namespace tarvik::app
