// The key box offers the keys file's system key by name; its digits are never on screen.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "app/view/MainView.h"
#include "config/MainWindow.h"
#include "support/KeySpellings.h"
#include "support/WindowFixture.h"

namespace tarvik {
namespace {

// Builds the whole window twice on a simulated reader, first without and then with a system key in
// the keys. The first pass shows that the extra item comes from the stored key alone.
TEST(MainViewStoredKey, KeyBoxOffersTheStoredSystemKeyWithoutItsDigits) {
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored);
    FailedCommands = 0;
    ManualTicks clock;
    sim::SimBus bus;
    sim::SimReader reader;
    bus.Attach(1, &reader);
    sim::SimPort port{bus, clock};
    TZuvarLib lib{port, clock};
    app::MainView view;
    InstallationKeys keys{test::TestProgrammingKey, test::TestDKey};
    if (stored) keys.System = test::TestSystemKey;
    TMainWindow window{lib, view, keys};
    view.Attach(window);
    window.Start("");
    view.ShowModel();

    auto* box = view.findChild<QComboBox*>("ComboBox1");
    ASSERT_NE(box, nullptr);
    // The stored key adds one item after the usual three, at index 3, which the lines below rely
    // on.
    ASSERT_EQ(box->count(), stored ? 4 : 3);
    if (!stored) continue;
    EXPECT_EQ(box->itemText(3).toStdString(), TMainWindow::StoredSystemKeyItem);
    // Choosing the item must put its name into the edit line as well, not the key behind it.
    box->setCurrentIndex(3);
    EXPECT_EQ(box->lineEdit()->text().toStdString(), TMainWindow::StoredSystemKeyItem);
    // A spelling found anywhere inside an item's text fails the test, not just an item equal to
    // it.
    for (int i = 0; i < box->count(); ++i)
      for (const std::string& spelling : test::Spellings(test::TestSystemKey))
        EXPECT_FALSE(box->itemText(i).toStdString().find(spelling) != std::string::npos)
            << spelling;
  }
}

}  // namespace
}  // namespace tarvik
