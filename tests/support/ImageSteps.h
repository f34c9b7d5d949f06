#pragma once
// The operator's steps on "Образ карты" in the real window, on Linux and under Wine alike:
// a file chosen through the program's file dialog, the page's note waited for, and a
// message box read and answered.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/XWindow.h"

namespace tarvik::test {

// How a path gets into the file dialog: typed key by key, or pasted from the clipboard. Wine's
// X driver drops what xdotool types through a key it remaps for the moment (any letter the
// test server's keyboard lacks, Cyrillic ones included): under Wine such a path is pasted.
enum class PathEntry { Typed, Pasted };

// Chooses `path` (as the program names files: "Z:\\..." under Wine) in the file dialog titled
// `title` that a click on `button` opens, and gives the keyboard back to the main window.
inline ::testing::AssertionResult ChooseFile(XWindow& window, const char* button, const char* title,
                                             const std::string& path,
                                             PathEntry entry = PathEntry::Typed) {
  const FormDump form = window.Dump();
  if (!window.Click(form, button)) return ::testing::AssertionFailure() << "no " << button;
  if (!window.FocusWindow(title)) return ::testing::AssertionFailure() << "no dialog " << title;
  const bool entered = entry == PathEntry::Typed
                           ? window.Type(path)
                           : window.SetSelection(path) && window.Key("ctrl+v");
  if (!entered || !window.Key("Return") || !window.FocusMain())
    return ::testing::AssertionFailure() << "cannot enter the path into " << title;
  return ::testing::AssertionSuccess();
}

inline std::function<bool(const FormDump&)> ImageNoteIs(const std::string& text) {
  return [text](const FormDump& f) { return f.Text("ImageNote") == text; };
}

// The message box the last click brought, answered OK: its text.
inline std::string AnswerBoxOk(XWindow& window) {
  EXPECT_TRUE(window.WaitForBox());
  const FormDump form =
      window.DumpWhen([](const FormDump& f) { return f.Find("MessageBox") != nullptr; });
  EXPECT_TRUE(window.AnswerBox(form, "Ok"));
  return form.Text("MessageBox");
}

}  // namespace tarvik::test
