// "Образ карты" in the real window: a work card made by `tarvik create` read, saved as
// JSON through the file dialog, opened back with its kinds line and table, compared with
// the card (no difference) and with a file changed in one block (that block named).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/ImageSteps.h"
#include "support/Programs.h"
#include "support/TempDir.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

struct ImageOnSim : ::testing::Test {
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(StartSimWithFreshCard(Sim, Ports, error)) << error;
    const std::vector<std::pair<std::string, std::string>> env = {
        {"TARVIK_PORTS_DIR", Ports.Path()},
        {"TARVIK_KEYS_FILE", Work / "keys"},
        {"TARVIK_JOURNAL", "none"}};
    const std::string tarvik = BinPath("src/cli/tarvik");
    CommandResult r = RunProgram(tarvik, {"keys", "set", "system"}, "A1B2C3D4E5F6\n", env);
    ASSERT_EQ(r.Status, 0) << r.Output;
    r = RunProgram(tarvik, {"create", "--work-sector", "3", "--facility", "12", "--code", "345"},
                   {}, env);
    ASSERT_EQ(r.Status, 0) << r.Output;
    ASSERT_TRUE(X.Start(error)) << error;
    ASSERT_TRUE(Window.Start(error)) << error;
  }

  TempDir Ports;
  TempDir Work;
  SimProcess Sim;
  XServer X;
  XWindow Window{X, Work.Path(), Ports.Path()};
};

TEST_F(ImageOnSim, ACardIsReadSavedOpenedAndComparedBlockByBlock) {
  // The work sector the card was made with, as the operator sets it on "Настройки".
  FormDump form = Window.Dump();
  ASSERT_TRUE(Window.Click(form, "CSpinEdit1"));
  ASSERT_TRUE(Window.Key("ctrl+a"));
  ASSERT_TRUE(Window.Type("3"));
  ASSERT_TRUE(Window.Click(form, "TabSheet3"));  // "Тест карты"
  form = Window.Dump();
  ASSERT_TRUE(form.Find("ImageRead") != nullptr && form.Find("ImageRead")->Is("visible"));
  EXPECT_EQ(form.Text("GroupBox9"), "Тест карты") << "the card test stays beside the image";
  for (const char* needsImage : {"ImageSave", "ImageCompareFile", "ImageCompareCard", "ImageWrite"})
    EXPECT_TRUE(form.Find(needsImage)->Is("disabled")) << needsImage;
  ASSERT_TRUE(Window.Click(form, "ImageRead"));
  form = Window.DumpWhen(ImageNoteIs("Карта прочитана: открыто секторов 16 из 16"));
  EXPECT_EQ(form.Text("ImageHeading").rfind("Образ: карта 1A2B3C4D; 1K, UID 1A2B3C4D", 0), 0u)
      << form.Text("ImageHeading");
  EXPECT_EQ(form.Text("ImageKinds")
                .rfind("Рабочая карта 012/00345, маска 00.00.00.00.00.00.00.00 (сектор 3)", 0),
            0u)
      << form.Text("ImageKinds");
  const std::string table = form.Text("ImageTable");
  for (const char* line : {"Сектор 0: ключ транспортный (A) | ", "Сектор 3: ключ системный (A) | ",
                           "\n7 | -------- ----FF07 8069---- -------- | ------...i------ | "})
    EXPECT_NE(table.find(line), std::string::npos) << line << "\n" << table;
  // No key on the screen; the trailer's rights in words.
  EXPECT_EQ(table.find("A1B2C3D4E5F6"), std::string::npos);
  EXPECT_NE(table.find("ключ A: чтение"), std::string::npos) << table;

  const std::string saved = Work / "card.json";
  ASSERT_TRUE(ChooseFile(Window, "ImageSave", "Сохранить образ карты", saved));
  Window.DumpWhen(ImageNoteIs("Сохранено в card.json (без ключей)"));
  const std::string json = ReadAll(saved);
  ASSERT_NE(json.find("\"FileType\": \"mfcard\""), std::string::npos) << json;
  EXPECT_EQ(json.find("A1B2C3D4E5F6"), std::string::npos);

  ASSERT_TRUE(ChooseFile(Window, "ImageOpen", "Открыть образ карты", saved));
  form = Window.DumpWhen(ImageNoteIs("Открыт файл card.json"));
  EXPECT_EQ(form.Text("ImageHeading").rfind("Образ: card.json; 1K, UID 1A2B3C4D", 0), 0u)
      << form.Text("ImageHeading");
  EXPECT_EQ(form.Text("ImageKinds")
                .rfind("Рабочая карта 012/00345, маска 00.00.00.00.00.00.00.00 (сектор 3)", 0),
            0u)
      << form.Text("ImageKinds");
  EXPECT_NE(form.Text("ImageTable").find("\n12 | "), std::string::npos);

  form = Window.Dump();
  ASSERT_TRUE(Window.Click(form, "ImageCompareCard"));
  EXPECT_EQ(AnswerBoxOk(Window), "Сравнение с картой на считывателе: образы совпадают");

  // The same file with block 1 changed.
  std::string changed = json;
  const size_t block1 = changed.find("\"1\": \"");
  ASSERT_NE(block1, std::string::npos) << json;
  changed.replace(block1 + 6, 32, std::string(32, '7'));
  std::ofstream(Work / "changed.json") << changed;
  ASSERT_TRUE(ChooseFile(Window, "ImageCompareFile", "Сравнить с образом", Work / "changed.json"));
  EXPECT_EQ(AnswerBoxOk(Window), "Сравнение с changed.json: различаются блоков: 1 (1)");
  form = Window.Dump();
  const std::string compared = form.Text("ImageTable");
  EXPECT_NE(compared.find("\n1 | 00000000 00000000 00000000 00000000 | ................ | "),
            std::string::npos)
      << compared;
  EXPECT_NE(compared.find("отличается: 77777777"), std::string::npos) << compared;
  // The first difference is chosen, its rule and what differs spelled out under the table.
  EXPECT_EQ(form.Text("ImageDetail").rfind("Блок 1: ключ A: ", 0), 0u) << form.Text("ImageDetail");
  EXPECT_NE(form.Text("ImageDetail").find("\nотличается: 77777777"), std::string::npos);
  size_t marked = 0;
  for (size_t at = 0; (at = compared.find("| отличается", at)) != std::string::npos; ++at) ++marked;
  EXPECT_EQ(marked, 1u) << compared;
  if (const char* shot = std::getenv("TARVIK_IMAGE_SHOT"))
    RunProgram(FindOnPath("import"), {"-window", "root", shot}, {}, {{"DISPLAY", X.Display()}});
}

// "Записать образ…": the dialog's choice of trailers reaches the write, the question is
// answered with its verb, and the table tells each block's outcome; the card takes what was
// written and keeps what was refused.
TEST_F(ImageOnSim, AnImageIsWrittenBackWithTheTrailersChosenInTheDialog) {
  // The card as the simulator saved it, keys and all: block 1 changed, and sector 1's
  // trailer without its key A, as a file saved without keys has it.
  std::ifstream saved(Ports / "card.eml");
  std::vector<std::string> lines;
  for (std::string line; std::getline(saved, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 64u);
  const std::string trailer1 = lines[7];
  lines[1] = std::string(32, '7');
  lines[7] = std::string(12, '0') + trailer1.substr(12);
  std::ofstream edited(Work / "edited.eml");
  for (const std::string& line : lines) edited << line << "\n";
  edited.close();

  FormDump form = Window.Dump();
  ASSERT_TRUE(Window.Click(form, "TabSheet3"));  // "Тест карты"
  ASSERT_TRUE(ChooseFile(Window, "ImageOpen", "Открыть образ карты", Work / "edited.eml"));
  form = Window.DumpWhen(ImageNoteIs("Открыт файл edited.eml"));
  ASSERT_TRUE(Window.Click(form, "ImageWrite"));
  ASSERT_TRUE(Window.FocusWindow("Записать образ"));
  form = Window.Dump();
  ASSERT_TRUE(form.Find("ImageIKnow") != nullptr && form.Find("ImageIKnow")->Is("disabled"));
  ASSERT_TRUE(Window.Click(form, "ImageTrailers"));
  ASSERT_TRUE(Window.Key("Return"));  // "Далее…"

  // The question names what will be written; its verb writes.
  ASSERT_TRUE(Window.WaitForBox());
  form = Window.DumpWhen([](const FormDump& f) { return f.Find("MessageBox") != nullptr; });
  EXPECT_EQ(form.Text("MessageBox")
                .rfind("Записать образ «edited.eml» на карту на считывателе?\n"
                       "Блоков данных: 47 (блок 0 не записывается).\n"
                       "Трейлеров: 16",
                       0),
            0u)
      << form.Text("MessageBox");
  EXPECT_EQ(form.Text("MessageBox.Ok"), "Записать");
  // The outcome's box may follow the question's at once: it is told apart by its text.
  ASSERT_TRUE(Window.Click(form, "MessageBox.Ok"));
  form = Window.DumpWhen([](const FormDump& f) {
    const FormEntry* box = f.Find("MessageBox");
    return box != nullptr && f.Text("MessageBox").find("записано") != std::string::npos;
  });
  EXPECT_NE(form.Text("MessageBox").find("отказано 1,"), std::string::npos)
      << form.Text("MessageBox");
  ASSERT_TRUE(Window.AnswerBox(form, "Ok"));

  const std::string table = Window.Dump().Text("ImageTable");
  for (const char* row :
       {"\nСектор 12 |  |", "\n1 | 77777777 77777777 77777777 77777777 | wwwwwwwwwwwwwwww | ",
        "| записан\n2 | ",
        "| отказ: ключ A в образе не известен (образ сохранён без «с ключами»)\n",
        "| пропущен: блок производителя не записывается\n"})
    EXPECT_NE(table.find(row), std::string::npos) << row << "\n" << table;
  std::ifstream after(Ports / "card.eml");
  std::vector<std::string> card;
  for (std::string line; std::getline(after, line);) card.push_back(line);
  ASSERT_EQ(card.size(), 64u);
  EXPECT_EQ(card[1], std::string(32, '7'));
  EXPECT_EQ(card[7], trailer1);
}

}  // namespace
}  // namespace tarvik::test
