// The real tarvik-configurator on a private X server against tarvik-reader-sim, driven by
// real X input: what an operator types, pastes and clicks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/CardImage.h"
#include "support/Programs.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

struct WindowOnSim : ::testing::Test {
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(StartSimWithFreshCard(Sim, Ports, error)) << error;
    ASSERT_TRUE(X.Start(error)) << error;
    ASSERT_TRUE(Window.Start(error)) << error;
    Form = Window.Dump();
    ASSERT_NE(Form.Find("ComboBox1"), nullptr) << "no form dump; the window said:\n"
                                               << Window.Log();
  }

  // Clicks into the key box and empties it, as an operator would before typing a key.
  void ClearKeyBox() {
    ASSERT_TRUE(Window.Click(Form, "TabSheet5"));  // "Настройки"
    ASSERT_TRUE(Window.Click(Window.Dump(), "ComboBox1"));
    ASSERT_TRUE(Window.Key("ctrl+a"));
    ASSERT_TRUE(Window.Key("BackSpace"));
    ASSERT_EQ(Window.Dump().Text("ComboBox1"), "");
  }

  TempDir Ports;
  TempDir Work;
  SimProcess Sim;
  XServer X;
  XWindow Window{X, Work.Path(), Ports.Path()};
  FormDump Form;
};

// Each character typed or pasted passes the window's key filter: "a".."z" become upper
// case; only hex digits, space, backspace, "." and "-" are kept.
TEST_F(WindowOnSim, KeyBoxFiltersWhatIsTypedAndPasted) {
  struct Case {
    const char* What;
    const char* Typed;      // keys, as xdotool types them
    const char* Clipboard;  // pasted with ctrl+v
    const char* Selection;  // pasted with the middle button
    const char* Shown;
  };
  const Case cases[] = {
      {"typed", "b1a.g/,x-9я", nullptr, nullptr, "B1A.-9"},
      {"the reported keys after a digit", "7a g/,x", nullptr, nullptr, "7A "},
      {"pasted", nullptr, "d4:e5;f6\nab-я/0", nullptr, "D4E5F6AB-0"},
      {"typed, then pasted", "c", "1 z2\t", nullptr, "C1 2"},
      {"middle button", nullptr, nullptr, "e6,ff", "E6FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ClearKeyBox();
    if (c.Typed) {
      ASSERT_TRUE(Window.Type(c.Typed));
    }
    if (c.Clipboard) {
      ASSERT_TRUE(Window.SetSelection(c.Clipboard));
      ASSERT_TRUE(Window.Key("ctrl+v"));
    }
    if (c.Selection) {
      ASSERT_TRUE(Window.SetSelection(c.Selection, "primary"));
      ASSERT_TRUE(Window.Click(Form, "ComboBox1", 2));
    }
    EXPECT_EQ(Window.Dump().Text("ComboBox1"), c.Shown);
  }
  // Backspace is the one control character that gets through.
  ClearKeyBox();
  ASSERT_TRUE(Window.Type("ab"));
  ASSERT_TRUE(Window.Key("BackSpace"));
  EXPECT_EQ(Window.Dump().Text("ComboBox1"), "A");
}

// The filtered text is the key the card gets: a slip of the hand between the bytes is
// dropped as it is typed, and lower case is taken as the hex digits it stands for.
TEST_F(WindowOnSim, ATypedKeyWithASlipLocksTheWorkCardWithTheKeyMeant) {
  ClearKeyBox();
  ASSERT_TRUE(Window.Type("a1.b2/.c3.d4.e5.f6"));
  const FormDump settings = Window.Dump();
  EXPECT_EQ(settings.Text("ComboBox1"), "A1.B2.C3.D4.E5.F6");
  const int sector = std::stoi(settings.Text("CSpinEdit1"));

  ASSERT_TRUE(Window.Click(Form, "TabSheet1"));  // "Эмиссия"
  const FormDump emission = Window.Dump();
  ASSERT_TRUE(emission.Find("TabSheet1")->Is("current"));
  ASSERT_TRUE(Window.Click(emission, "Button15"));
  ASSERT_TRUE(Window.WaitForBox()) << "no message box";
  const FormDump done = Window.Dump();
  ASSERT_EQ(done.Text("MessageBox"), "OK\nКарта 000/00000 записана и проверена (UID 1A2B3C4D)");
  ASSERT_TRUE(Window.AnswerBox(done, "Ok"));
  EXPECT_EQ(Window.Dump().Find("MessageBox"), nullptr);

  std::vector<uint8_t> memory;
  std::string error;
  ASSERT_TRUE(sim::LoadCardImage(Ports / "card.eml", memory, error)) << error;
  const size_t trailer = static_cast<size_t>(16 * (4 * sector + 3));
  const std::vector<uint8_t> keyA(memory.begin() + trailer, memory.begin() + trailer + 6);
  EXPECT_EQ(keyA, (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}));
}

// A series of three cards in the real window: the count typed beside the button, the
// button clicked, and the operator's hands (the simulator's "next") swapping the cards.
struct SeriesOnSim : ::testing::Test {
  void SetUp() override {
    setenv("TARVIK_JOURNAL", (Work / "journal.sqlite3").c_str(), 1);
    // A wait for another desk's lock ends only when the operator stops it.
    setenv("TARVIK_TEST_REGISTER_WAIT_MS", "600000", 1);
    std::string error;
    ASSERT_TRUE(Sim.Start({"--com", "3", "--ports-dir", Ports.Path(), "--stack", "3", "--uid",
                           "04001000", "--save-dir", Ports / "cards"},
                          error))
        << error;
    ASSERT_TRUE(X.Start(error)) << error;
    ASSERT_TRUE(Window.Start(error)) << error;
  }
  void TearDown() override {
    unsetenv("TARVIK_JOURNAL");
    unsetenv("TARVIK_TEST_REGISTER_WAIT_MS");
  }

  // The window's form once `ready` holds for it. Each dump answers F12; a key pressed
  // just as the progress dialog goes away is lost with it, so an unanswered F12 is pressed
  // again after a while.
  FormDump DumpWhen(const std::function<bool(const FormDump&)>& ready) {
    const std::string path = Work / "form.txt";
    FormDump form;
    for (int i = 0; i < 600 && (form.Entries.empty() || !ready(form)); ++i) {
      std::filesystem::remove(path);
      Window.Key("F12");
      for (int wait = 0; wait < 300 && !std::filesystem::exists(path); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream in(path);
      std::stringstream content;
      content << in.rdbuf();
      form = FormDump::Parse(content.str());
    }
    return form;
  }

  // The system key typed, and a series of three cards set on the page "Эмиссия", which
  // `form` then shows.
  void ASeriesOfThree(FormDump& form) {
    form = Window.Dump();
    ASSERT_TRUE(Window.Click(form, "ComboBox1"));
    ASSERT_TRUE(Window.Key("ctrl+a"));
    ASSERT_TRUE(Window.Type("A1.B2.C3.D4.E5.F6"));
    ASSERT_TRUE(Window.Click(form, "TabSheet1"));  // "Эмиссия"
    form = Window.Dump();
    ASSERT_EQ(form.Text("SeriesCount"), "× 1");
    ASSERT_TRUE(Window.Click(form, "SeriesCount"));
    ASSERT_TRUE(Window.Key("ctrl+a"));
    ASSERT_TRUE(Window.Type("3"));
    ASSERT_EQ(Window.Dump().Text("SeriesCount"), "× 3");
  }

  TempDir Ports;
  TempDir Work;
  SimProcess Sim;
  XServer X;
  XWindow Window{X, Work.Path(), Ports.Path()};
};

TEST_F(SeriesOnSim, ACountAboveOneMakesThatManyCardsAsTheyAreSwapped) {
  FormDump form;
  ASSERT_NO_FATAL_FAILURE(ASeriesOfThree(form));
  ASSERT_TRUE(Window.Click(form, "Button15"));

  const auto shows = [](const std::string& text) {
    return [text](const FormDump& f) { return f.Text("SeriesProgressLabel").rfind(text, 0) == 0; };
  };
  form = DumpWhen(shows("Карта 1 из 3: 000/00000\nСнимите карту"));
  ASSERT_EQ(form.Text("SeriesProgressLabel"),
            "Карта 1 из 3: 000/00000\nСнимите карту и положите следующую");
  EXPECT_TRUE(form.Find("SeriesStop")->Is("visible"));
  EXPECT_EQ(form.Text("SeriesStop"), "Остановить");
  if (const char* shot = std::getenv("TARVIK_SERIES_SHOT")) {
    RunProgram(FindOnPath("import"), {"-window", "root", shot}, {}, {{"DISPLAY", X.Display()}});
  }
  ASSERT_EQ(Sim.Ask("next").rfind("ok placed", 0), 0u);
  DumpWhen(shows("Карта 2 из 3"));
  ASSERT_EQ(Sim.Ask("next").rfind("ok placed", 0), 0u);
  form = DumpWhen([](const FormDump& f) { return f.Find("MessageBox") != nullptr; });
  EXPECT_EQ(form.Text("MessageBox"),
            "Серия завершена. Сделано карт: 3 из 3, номера с 000/00000 по 000/00002");
  const FormEntry* progress = form.Find("SeriesProgress");
  EXPECT_TRUE(progress == nullptr || !progress->Is("visible"));
  ASSERT_TRUE(Window.Click(form, "MessageBox.Ok"));
  // The window is ready for single cards again, and its card panel names the card left on
  // the reader, not the series' last step.
  form = Window.Dump();
  EXPECT_EQ(form.Text("SeriesCount"), "× 1");
  EXPECT_EQ(form.Text("StatusPanel1"), "Рабочая карта 0:2");

  // Each card got its own number, and none was written twice (the simulator saves a card
  // after each write to it).
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> memory;
    std::string error;
    const std::string path =
        Ports / ("cards/00" + std::to_string(i + 1) + "-0400100" + std::to_string(i) + ".eml");
    ASSERT_TRUE(sim::LoadCardImage(path, memory, error)) << error;
    EXPECT_EQ(memory[16 * 1 + 2], i) << path;  // the code's low byte, block 1
    EXPECT_EQ(memory[16 * 3], 0xA1) << path;   // the system key in the trailer
  }
}

// Another desk holds the register's write lock for as long as it likes: "Остановить" ends
// the series' wait for it, and no card is written.
TEST_F(SeriesOnSim, StopEndsAWaitForAnotherDesksLock) {
  // The window is up, so its register exists; another program takes its write lock and
  // keeps it until its standard input closes.
  const std::string locked = Work / "locked";
  const std::string script =
      "import sqlite3, sys\n"
      "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
      "db.execute('BEGIN IMMEDIATE')\n"
      "open(sys.argv[2], 'w').close()\n"
      "sys.stdin.read()\n";
  const std::string command =
      "python3 -c \"" + script + "\" '" + (Work / "journal.sqlite3") + "' '" + locked + "'";
  FILE* other = popen(command.c_str(), "w");
  ASSERT_NE(other, nullptr);
  for (int i = 0; i < 3000 && !std::filesystem::exists(locked); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(locked));

  FormDump form;
  ASSERT_NO_FATAL_FAILURE(ASeriesOfThree(form));
  // The reads the reader has heard: the series' job reads the card before it asks the
  // register, so one more read means the job is under way and the click below can only
  // reach the window while it waits for the lock.
  const auto reads = [this] {
    const std::string log = Sim.Ask("log");
    size_t n = 0;
    for (size_t at = log.find(" 81"); at != std::string::npos; at = log.find(" 81", at + 1))
      if (at + 3 == log.size() || log[at + 3] == ' ') ++n;
    return n;
  };
  const size_t readsBefore = reads();
  ASSERT_TRUE(Window.Click(form, "Button15"));
  for (int i = 0; i < 3000 && reads() == readsBefore; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(reads(), readsBefore);
  form = DumpWhen([](const FormDump& f) {
    const FormEntry* stop = f.Find("SeriesStop");
    return stop != nullptr && stop->Is("visible");
  });
  ASSERT_TRUE(Window.Click(form, "SeriesStop"));
  form = DumpWhen([](const FormDump& f) { return f.Find("MessageBox") != nullptr; });
  EXPECT_EQ(form.Text("MessageBox"), "Серия остановлена. Сделано карт: 0 из 3");
  pclose(other);
  const std::string cards = Ports / "cards";
  EXPECT_TRUE(!std::filesystem::exists(cards) || std::filesystem::is_empty(cards))
      << "a card was written";
}

}  // namespace
}  // namespace tarvik::test
