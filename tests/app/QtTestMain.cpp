// The main of the view's tests: real widgets need a QApplication and a platform; offscreen
// needs no display. The Windows build has no offscreen platform (it needs FreeType): it
// draws on the desktop, under Wine on an X server.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
#ifndef _WIN32
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
