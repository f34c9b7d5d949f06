// The real window on a private X server with no reader anywhere (an empty ports folder):
// a click on a card job looks for the reader once, says so in plain words, and the cursor
// is the ordinary one while the operator reads the box.
#include <gtest/gtest.h>

#include <string>

#include "support/Programs.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

TEST(NoReaderWindow, ACardJobSaysTheReaderIsMissingAndTheCursorIsBackForTheBox) {
  TempDir ports;  // no COM link at all: every port of the search is absent
  TempDir work;
  XServer x;
  std::string error;
  ASSERT_TRUE(x.Start(error)) << error;
  XWindow window{x, work.Path(), ports.Path()};
  ASSERT_TRUE(window.Start(error)) << error;
  FormDump form = window.Dump();
  ASSERT_EQ(form.Text("Cursor"), "normal");
  ASSERT_TRUE(window.Click(form, "TabSheet1"));  // "Эмиссия"
  form = window.Dump();

  // "Создать рабочую карту", "Удалить карту из системы".
  for (const char* button : {"Button15", "Button3"}) {
    SCOPED_TRACE(button);
    ASSERT_TRUE(window.Click(form, button));
    ASSERT_TRUE(window.WaitForBox()) << "no message box";
    const FormDump shown = window.Dump();
    EXPECT_EQ(shown.Text("MessageBox"), "Считыватель не найден");
    EXPECT_EQ(shown.Text("Cursor"), "normal") << "the wait cursor over the message box";
    EXPECT_EQ(shown.Text("StatusPanel0"), "No reader");
    ASSERT_TRUE(window.AnswerBox(shown, "Ok"));
    EXPECT_EQ(window.Dump().Text("Cursor"), "normal") << "the wait cursor after the job";
  }
}

}  // namespace
}  // namespace tarvik::test
