#pragma once
// For tests that drive the real window with real X input. With TARVIK_TEST_DUMP_FORM=FILE in
// the environment, F12 writes what the program shows to FILE (replaced atomically): one line
// per control, status panel, open message box and its buttons, as
//
//   NAME <tab> X,Y,W,H <tab> STATE <tab> TEXT
//
// with screen coordinates (a tab sheet's are those of its tab), STATE a comma list of
// visible/hidden, enabled/disabled, checked and current (the tab of the page shown), and
// TEXT with \\, \t and \n escaped. The key is taken in turn after all input sent before it,
// also while a message box is open. Without the variable nothing is installed and F12 is an
// ordinary key. tests/support/XWindow.h reads it. Built only with TARVIK_TEST_HOOKS.
class QWidget;

namespace tarvik::app {

void InstallFormDump(QWidget* window);

}  // namespace tarvik::app
