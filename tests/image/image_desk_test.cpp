// "Образ карты" through its model on the simulated reader: a damaged programming card
// restored from the image saved before, recorded as an image write, and loaded again with
// the settings it was made with; files and cards that cannot be read leave the image shown.
#include <gtest/gtest.h>

#include <fstream>

#include "image/ImageDesk.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

using namespace tarvik::image;

class Endings final : public JobObserver {
 public:
  bool AboutToWrite(const JobStart&, std::string&) override { return true; }
  void Finished(const JobEnd& end) override { Ends.push_back(end); }
  std::vector<JobEnd> Ends;
};

class ImageDeskTest : public WindowTest {
 protected:
  // What "Загрузить настройки с карты программирования" makes of the card, from a form
  // that holds other settings.
  JobSettings Loaded() {
    SetWorkSector(9);
    SetEntries(1, 2, "00.00.00.00.00.00.00.00");
    Window.Button1Click();
    return Window.ReadSettings();
  }
  std::string LastMessage() const {
    return Op.Messages.empty() ? std::string() : Op.Messages.back().Text;
  }

  TempDir dir;
  ScopedEnv keys{"TARVIK_KEYS_FILE", dir / "keys"};
  ImageDesk desk{Window};
};

TEST_F(ImageDeskTest, ADamagedProgrammingCardIsRestoredAndLoadsItsSettings) {
  PlaceFresh1K();
  SetKey(TestSystemKeyText);
  SetWorkSector(5);
  SetEntries(300, 258, "01.02.03.04.05.06.07.08");
  Window.Button14Click();
  ASSERT_EQ(Window.LastJob().Outcome.Result, JobResult::Done);
  const std::vector<uint8_t> made = Memory();
  const JobSettings settings = Loaded();

  ASSERT_TRUE(desk.ReadCard()) << LastMessage();
  EXPECT_EQ(desk.SectorLine(1), "Сектор 1: ключ программирования (A)");
  // A name in Cyrillic, as an operator's folders are (the paths are UTF-8 everywhere).
  ASSERT_TRUE(desk.Save(dir / "карта.json", false)) << LastMessage();
  ASSERT_TRUE(desk.Open(dir / "карта.json")) << LastMessage();
  EXPECT_EQ(desk.Source(), "карта.json");
  ASSERT_FALSE(desk.Kinds().empty());
  EXPECT_EQ(desk.Kinds()[0].rfind("Карта программирования: ячейка 0, сектор 5", 0), 0u)
      << desk.Kinds()[0];

  SetBlock(5, Block16{0xEE, 0xEE});
  ASSERT_NE(Loaded(), settings);
  ASSERT_TRUE(desk.CompareWithCard()) << LastMessage();
  ASSERT_EQ(desk.Differences().size(), 1u);
  EXPECT_EQ(desk.Differences()[0].Block, 5);
  EXPECT_TRUE(desk.Rows()[5].Differs);

  Endings register_;
  Window.SetJobObserver(&register_);
  Op.Clear();
  ASSERT_TRUE(desk.Write(WriteRequest{})) << LastMessage();
  Window.SetJobObserver(nullptr);
  // The question said what would be written; the card is as it was made.
  ASSERT_FALSE(Op.Messages.empty());
  EXPECT_EQ(Op.Messages[0].Buttons, form::MsgButtons::OkCancel);
  EXPECT_NE(Op.Messages[0].Text.find("Блоков данных: 47"), std::string::npos)
      << Op.Messages[0].Text;
  EXPECT_NE(Op.Messages[0].Text.find("Трейлеры не записываются"), std::string::npos);
  EXPECT_EQ(Memory(), made);
  EXPECT_EQ(desk.Rows()[5].Outcome, "записан");
  EXPECT_EQ(desk.Rows()[7].Outcome.rfind("пропущен", 0), 0u) << desk.Rows()[7].Outcome;
  ASSERT_EQ(register_.Ends.size(), 1u);
  EXPECT_EQ(register_.Ends[0].Kind, JobKind::WriteImage);
  EXPECT_EQ(register_.Ends[0].Outcome.Result, JobResult::Done);
  EXPECT_EQ(Loaded(), settings);

  // Cancel at the question: nothing is sent.
  SetBlock(5, Block16{0xEE, 0xEE});
  Op.Answers.push_back(form::MsgAnswer::Cancel);
  const size_t mark = LogMark();
  EXPECT_FALSE(desk.Write(WriteRequest{}));
  EXPECT_EQ(CountSince(mark, cmd::Write), 0);
}

TEST_F(ImageDeskTest, ATrailerTheReaderDidNotConfirmIsToldAsTheCommandLineTellsIt) {
  PlaceFresh1K();
  ASSERT_TRUE(desk.ReadCard()) << LastMessage();
  // The reader goes silent on the first command after the write of sector 1's trailer.
  bool trailerWritten = false, silenced = false;
  Reader.BeforeCommand = [&] {
    const sim::ReceivedCommand& heard = Reader.Log.back();
    if (trailerWritten && !silenced) {
      Reader.Inject({sim::FaultKind::Silent});
      silenced = true;
    }
    trailerWritten = trailerWritten || (heard.Command == cmd::Write && !heard.Payload.empty() &&
                                        heard.Payload[0] == 7);
  };
  WriteRequest request;
  request.Sectors = {1};
  request.Trailers = true;
  Op.Clear();
  EXPECT_FALSE(desk.Write(request));
  ASSERT_TRUE(silenced);
  EXPECT_EQ(LastMessage(), "Считыватель перестал отвечать: запись не проверена");
  EXPECT_EQ(desk.Rows()[7].Outcome, "ошибка: Считыватель перестал отвечать: запись не проверена");
  EXPECT_EQ(desk.Rows()[6].Outcome, "записан");
}

TEST_F(ImageDeskTest, WhatCannotBeReadIsToldAndTheImageShownStays) {
  PlaceFresh1K();
  ASSERT_TRUE(desk.ReadCard()) << LastMessage();
  const std::vector<ImageRow> shown = desk.Rows();
  const std::string heading = desk.Heading();
  std::ofstream(dir / "junk.eml") << "not a card image\n";
  std::ofstream(dir / "list.keys") << "A1B2C3D4E5F6\nnot a key\n";
  struct Case {
    const char* Name;
    std::function<bool()> Act;
    const char* Said;
  };
  const Case cases[] = {
      {"no such file", [&] { return desk.Open(dir / "missing.json"); }, "Образ не открыт: "},
      {"not an image", [&] { return desk.Open(dir / "junk.eml"); }, ".eml: строка 1"},
      {"compared with junk", [&] { return desk.CompareWithFile(dir / "junk.eml"); },
       "Образ для сравнения не открыт: "},
      {"saved where no file can be",
       [&] { return desk.Save(dir / "no-such-folder/card.bin", true); }, "Образ не сохранён: "},
      {"a key list with a bad line",
       [&] {
         desk.KeyListPath = dir / "list.keys";
         const bool ok = desk.ReadCard();
         desk.KeyListPath.clear();
         return ok;
       },
       "Список ключей не прочитан: "},
      {"no card",
       [&] {
         RemoveCard();
         return desk.ReadCard();
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Op.Clear();
    EXPECT_FALSE(c.Act());
    ASSERT_EQ(Op.Messages.size(), 1u);
    EXPECT_EQ(Op.Messages[0].Kind, form::MsgKind::Error);
    EXPECT_NE(Op.Messages[0].Text.find(c.Said), std::string::npos) << Op.Messages[0].Text;
    EXPECT_EQ(desk.Heading(), heading);
    EXPECT_EQ(desk.Rows().size(), shown.size());
    EXPECT_EQ(desk.Rows()[1].Hex, shown[1].Hex);
  }
}

}  // namespace
}  // namespace tarvik::test
