#pragma once
// The one narrow way the window's logic reaches the operator: message boxes, and a
// "repaint now" while a search or a dump keeps the thread busy. The Qt window answers
// with real widgets, the command line with text, the tests with a recorder.
#include <string_view>

namespace tarvik::form {

enum class MsgKind { Error, Warning, Information };
enum class MsgButtons { Ok, OkCancel };
enum class MsgAnswer { Ok, Cancel };

class Operator {
 public:
  virtual ~Operator() = default;
  virtual MsgAnswer Message(MsgKind kind, MsgButtons buttons, std::string_view text) = 0;
  // A question whose yes destroys, duplicates or writes other than what was typed: the yes
  // button says what it does (`yesVerb`, "Удалить"), the other one is "Отмена", and Cancel is
  // both the default button and the answer when the box is closed.
  virtual MsgAnswer Ask(MsgKind kind, std::string_view text, std::string_view /*yesVerb*/) {
    return Message(kind, MsgButtons::OkCancel, text);
  }
  // Show the model as it stands now (the thread stays busy afterwards).
  virtual void RepaintNow() = 0;
  // A status panel's text changed (0: reader link, 1: the card on the reader).
  virtual void PanelChanged(int /*panel*/, std::string_view /*text*/) {}
};

}  // namespace tarvik::form
