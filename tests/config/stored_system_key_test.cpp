// The keys file's system key in the key box: an item by name, which puts the key into the
// key table without its digits ever standing in the form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

// A window whose keys file holds `system`, with a fresh card on the reader.
struct StoredKeyWindow : SimWindow {
  explicit StoredKeyWindow(const Key6& system) : SimWindow(system) { PlaceFresh1K(); }
  Key6 TrailerKeyA(uint8_t sector) {
    Key6 key{};
    std::memcpy(key.data(), Reader.Card()->Memory.data() + 16 * TrailerBlock(sector), 6);
    return key;
  }
};

TEST(StoredSystemKey, TheItemLocksAWorkCardWithTheStoredKey) {
  StoredKeyWindow w(TestSystemKey);
  ASSERT_EQ(w.Window.ComboBox1.Items.size(), 4u);
  EXPECT_EQ(w.Window.ComboBox1.Items.back(), TMainWindow::StoredSystemKeyItem);
  // A new operator's first card takes the stored key, not "No Key".
  EXPECT_EQ(w.Window.ComboBox1.ItemIndex(), 3);

  w.Window.CSpinEdit1.SetValue(2);
  w.Window.Button15Click();
  EXPECT_EQ(w.Op.Texts(), std::vector<std::string>{"OK"});
  EXPECT_EQ(w.TrailerKeyA(2), TestSystemKey);
  EXPECT_EQ(w.Lib.Keys[SlotSystemKeyA].Key, TestSystemKey);
  EXPECT_EQ(w.Lib.Keys[SlotSystemKeyB].Key, TestSystemKey);
}

TEST(StoredSystemKey, WithoutAStoredKeyTheItemIsNotOfferedNorTaken) {
  StoredKeyWindow w(Key6{});
  ASSERT_EQ(w.Window.ComboBox1.Items.size(), 3u);
  // Typed by hand, the item's name is no key.
  w.Window.ComboBox1.SetText(TMainWindow::StoredSystemKeyItem);
  w.Window.Button15Click();
  EXPECT_EQ(w.Op.Texts(), std::vector<std::string>{TMainWindow::KeyLengthMessage});
  EXPECT_EQ(w.TrailerKeyA(0), TransportKey);
}

}  // namespace
}  // namespace tarvik::test
