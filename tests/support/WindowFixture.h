#pragma once
// A TMainWindow on the in-process simulated reader, with a recording operator, for the
// tests of every card job. Cards are placed fresh or prepared byte by byte, and read back
// straight from the simulated card's memory.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "card/Geometry.h"
#include "config/MainWindow.h"
#include "link/ZuvarLib.h"
#include "sim/MifareCard.h"
#include "sim/SimPort.h"
#include "sim/SimReader.h"

namespace tarvik::test {

using Block16 = std::array<uint8_t, 16>;

// The installation keys every test window runs with, and a system key to type.
inline constexpr Key6 TestProgrammingKey{0x50, 0x52, 0x4F, 0x47, 0x31, 0x32};
inline constexpr Key6 TestDKey{0xD0, 0x0D, 0xD1, 0x1D, 0xD2, 0x2D};
inline constexpr Key6 TestSystemKey{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
inline constexpr const char* TestSystemKeyText = "A1.B2.C3.D4.E5.F6";
inline constexpr Key6 NoKey{};
inline const std::vector<uint8_t> TestUid{0x1A, 0x2B, 0x3C, 0x4D};

// Access bytes of the transport configuration (everything with key A).
inline constexpr std::array<uint8_t, 3> TransportAccess{0xFF, 0x07, 0x80};

struct RecordedMessage {
  form::MsgKind Kind;
  form::MsgButtons Buttons;
  std::string Text;
};

// Records every message box and panel change. Questions (OK and Cancel) are answered
// from Answers in order, OK once it is empty; plain message boxes take no answer.
class RecordingOperator final : public form::Operator {
 public:
  form::MsgAnswer Message(form::MsgKind kind, form::MsgButtons buttons,
                          std::string_view text) override {
    Messages.push_back({kind, buttons, std::string(text)});
    if (buttons != form::MsgButtons::OkCancel || Answers.empty()) return form::MsgAnswer::Ok;
    const form::MsgAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  void RepaintNow() override {
    ++Repaints;
    if (OnRepaint) OnRepaint();
  }
  void PanelChanged(int panel, std::string_view text) override {
    Panels.emplace_back(panel, std::string(text));
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const RecordedMessage& m : Messages) texts.push_back(m.Text);
    return texts;
  }
  // The texts panel `panel` was given, in order.
  std::vector<std::string> PanelTexts(int panel) const {
    std::vector<std::string> texts;
    for (const auto& [p, text] : Panels)
      if (p == panel) texts.push_back(text);
    return texts;
  }
  void Clear() {
    Messages.clear();
    Panels.clear();
    Repaints = 0;
  }

  std::vector<RecordedMessage> Messages;
  std::deque<form::MsgAnswer> Answers;
  std::vector<std::pair<int, std::string>> Panels;
  int Repaints = 0;
  std::function<void()> OnRepaint;
};

// A trailer block: key A, access bytes, general-purpose byte, key B.
inline Block16 TrailerBlockBytes(const Key6& keyA, uint8_t generalPurpose, const Key6& keyB,
                                 const std::array<uint8_t, 3>& access = TransportAccess) {
  Block16 b{};
  std::memcpy(b.data(), keyA.data(), 6);
  std::memcpy(b.data() + 6, access.data(), 3);
  b[9] = generalPurpose;
  std::memcpy(b.data() + 10, keyB.data(), 6);
  return b;
}

// The marker block of an initialization card of cell `cell`.
inline Block16 MarkerBlock(uint8_t cell) {
  Block16 b{};
  std::memcpy(b.data(), InitMarker, sizeof InitMarker);
  b[15] = cell;
  return b;
}

inline Block16 SignatureBlock() {
  Block16 b{};
  std::memcpy(b.data(), DCardSignature, sizeof DCardSignature);
  return b;
}

class SimWindow {
 public:
  // `storedSystemKey`: the system key of the keys file, which the key box offers by name.
  explicit SimWindow(const Key6& storedSystemKey = {})
      : Window{Lib, Op, InstallationKeys{TestProgrammingKey, TestDKey, storedSystemKey}} {
    FailedCommands = 0;
    Bus.Attach(1, &Reader);
    Window.Start("");
  }

  // --- cards ---
  void PlaceFresh1K(const std::vector<uint8_t>& uid = TestUid) {
    Reader.PlaceCard(sim::MifareCard::Fresh1K(uid));
  }
  void PlaceFresh4K(const std::vector<uint8_t>& uid = TestUid) {
    Reader.PlaceCard(sim::MifareCard::Fresh4K(uid));
  }
  void PlaceCard(const sim::MifareCard& card) { Reader.PlaceCard(card); }
  void RemoveCard() { Reader.RemoveCard(); }
  sim::MifareCard& Card() {
    sim::MifareCard* card = Reader.Card();
    EXPECT_NE(card, nullptr) << "no card on the reader";
    return *card;
  }

  // The card's memory as it stands, keys included (no access rules apply here).
  Block16 Block(int block) {
    Block16 b{};
    std::memcpy(b.data(), Card().Memory.data() + 16 * block, 16);
    return b;
  }
  void SetBlock(int block, const Block16& bytes) {
    std::memcpy(Card().Memory.data() + 16 * block, bytes.data(), 16);
  }
  void SetTrailer(uint8_t sector, const Key6& keyA, uint8_t generalPurpose, const Key6& keyB,
                  const std::array<uint8_t, 3>& access = TransportAccess) {
    SetBlock(TrailerBlock(sector), TrailerBlockBytes(keyA, generalPurpose, keyB, access));
  }
  std::vector<uint8_t> Memory() { return Card().Memory; }

  // Prepared kinds, laid out as the system writes them.
  void MakeWorkSector(uint8_t sector, const Block16& firstDataBlock,
                      const Key6& key = TestSystemKey) {
    SetTrailer(sector, key, 0xDD, key);
    SetBlock(FirstDataBlock(sector), firstDataBlock);
  }
  void MakeProgrammingSector(const Block16& block4 = {}, const Block16& block5 = {}) {
    SetTrailer(1, TestProgrammingKey, 0xDD, NoKey);
    SetBlock(4, block4);
    SetBlock(5, block5);
  }
  void MakeDSector(const Block16& block45 = SignatureBlock()) {
    SetTrailer(1, TestDKey, 0xDD, NoKey);
    SetBlock(4, block45);
    SetBlock(5, block45);
  }

  // --- settings page ---
  void SetKey(const std::string& text) { Window.ComboBox1.SetText(text); }
  void SetWorkSector(int sector) { Window.CSpinEdit1.SetValue(sector); }
  void SetMode(int index) {
    Window.ComboBox3.SetItemIndex(index);
    Window.ComboBox3Change();
  }
  void SetStandardFormat(int index) {
    Window.ComboBox2.SetItemIndex(index);
    Window.SelectRadio(Window.RadioButton1);
  }
  void SetCustomFormat(int bits, bool left = false, bool leftInverted = false, bool right = false,
                       bool rightInverted = false) {
    Window.SelectRadio(Window.RadioButton2);
    Window.CSpinEdit2.SetValue(bits);
    Window.CheckBox2.Checked = left;
    Window.CheckBox4.Checked = leftInverted;
    Window.CheckBox3.Checked = right;
    Window.CheckBox5.Checked = rightInverted;
  }
  void SetEntries(int64_t facility, int64_t code, const std::string& mask) {
    Window.CSpinEdit3.SetValue(facility);
    Window.CSpinEdit4.SetValue(code);
    Window.Edit1.Text = mask;
  }

  // --- what went to the reader ---
  size_t LogMark() const { return Reader.Log.size(); }
  int CountSince(size_t mark, uint8_t command) const {
    int n = 0;
    for (size_t i = mark; i < Reader.Log.size(); ++i) n += Reader.Log[i].Command == command;
    return n;
  }

  std::string Panel1() const { return Window.StatusPanels[1].Text; }

  ManualTicks Clock;
  sim::SimBus Bus;
  sim::SimReader Reader;
  sim::SimPort Port{Bus, Clock};
  TZuvarLib Lib{Port, Clock};
  RecordingOperator Op;
  TMainWindow Window;
};

// For TEST_F: a fresh window and reader for every test.
class WindowTest : public ::testing::Test, public SimWindow {};

}  // namespace tarvik::test
