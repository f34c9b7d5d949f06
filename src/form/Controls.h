#pragma once
// A small stand-in for the form framework the window was designed with: one object per
// control, under the designer's name, holding the state the handlers read and change.
// The Qt view builds real widgets from these and copies the operator's edits back.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvik::form {

struct Control {
  std::string Name;
  std::string Caption;  // caption or label text; unused by edits and lists
  std::string Hint;
  bool ShowHint = false;
  bool Enabled = true;
  bool Visible = true;

  explicit Control(std::string name, std::string caption = {})
      : Name(std::move(name)), Caption(std::move(caption)) {}
};

struct TButton : Control {
  using Control::Control;
};

struct TLabel : Control {
  using Control::Control;
};

struct TGroupBox : Control {
  using Control::Control;
};

struct TCheckBox : Control {
  using Control::Control;
  bool Checked = false;
};

// Selecting a radio button unchecks its siblings and runs its click handler; the window
// does that through its own SelectRadio, since the handler belongs to the window.
struct TRadioButton : Control {
  using Control::Control;
  bool Checked = false;
};

// An integer kept within MinValue..MaxValue, as the spin edit of the sample pack does.
struct TSpinEdit : Control {
  TSpinEdit(std::string name, int64_t minValue, int64_t maxValue, int64_t value)
      : Control(std::move(name)), MinValue(minValue), MaxValue(maxValue), value_(Clamp(value)) {}
  int64_t MinValue;
  int64_t MaxValue;
  bool ReadOnly = false;

  int64_t Value() const { return value_; }
  // A value the program sets: kept within the range, and the field no longer blank.
  void SetValue(int64_t v) {
    value_ = Clamp(v);
    Blank = false;
    Beyond = false;
  }
  int64_t Clamp(int64_t v) const { return std::clamp(v, MinValue, MaxValue); }
  // What the operator typed: a number beyond the range is kept as typed (Entered) while
  // Value() holds the nearest limit; the jobs that use the field refuse it.
  void SetEntered(int64_t v) {
    SetValue(v);
    Beyond = v != value_;
    entered_ = v;
  }
  int64_t Entered() const { return Beyond ? entered_ : value_; }
  bool Blank = false;   // the operator emptied the field
  bool Beyond = false;  // the operator typed Entered(), outside MinValue..MaxValue

 private:
  int64_t value_;
  int64_t entered_ = 0;
};

struct TEdit : Control {
  TEdit(std::string name, std::string text) : Control(std::move(name)), Text(std::move(text)) {}
  std::string Text;
  bool ReadOnly = false;
};

// An editable drop-down list: Text is what the box shows, ItemIndex the selected item
// (-1 for none). Choosing an item sets the text; typing a text selects the item it equals.
struct TComboBox : Control {
  TComboBox(std::string name, std::vector<std::string> items, int itemIndex)
      : Control(std::move(name)), Items(std::move(items)) {
    SetItemIndex(itemIndex);
  }
  std::vector<std::string> Items;

  int ItemIndex() const { return itemIndex_; }
  const std::string& Text() const { return text_; }
  void SetItemIndex(int index) {
    if (index < 0 || index >= static_cast<int>(Items.size())) {
      itemIndex_ = -1;
      text_.clear();
    } else {
      itemIndex_ = index;
      text_ = Items[static_cast<size_t>(index)];
    }
  }
  void SetText(std::string text) {
    text_ = std::move(text);
    auto it = std::find(Items.begin(), Items.end(), text_);
    itemIndex_ = it == Items.end() ? -1 : static_cast<int>(it - Items.begin());
  }

 private:
  int itemIndex_ = -1;
  std::string text_;
};

struct TMemo : Control {
  using Control::Control;
  std::vector<std::string> Lines;
};

// The help view: the rich text as loaded, or its design-time line.
struct TRichEdit : Control {
  using Control::Control;
  std::string RichText;  // raw RTF, empty when nothing was loaded
  std::vector<std::string> Lines{"Not found HELP.rtf"};
};

struct TTabSheet : Control {
  using Control::Control;
  bool TabVisible = true;
};

struct TStatusPanel {
  int Width = 0;
  std::string Text;
};

}  // namespace tarvik::form
