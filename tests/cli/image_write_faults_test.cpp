// `tarvik write` when the reader goes silent or the card leaves right after a trailer was
// written: the trailer is never reported written, and the job ends as the other writing
// jobs end then.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/ImageCommands.h"
#include "image/Formats.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

namespace tarvik {
namespace {

struct Case {
  const char* Name;
  sim::Fault Fault;  // injected at the first command after the write of block 7
  int Status;
  const char* Said;  // in the job's last error
};

const Case Cases[] = {
    {"reader silent",
     {sim::FaultKind::Silent},
     cli::ExitNoReader,
     "Считыватель перестал отвечать: запись не проверена"},
    {"card gone",
     {sim::FaultKind::CardGoneAfter, 0},
     cli::ExitReported,
     "Карта убрана со считывателя: запись не проверена"},
};

TEST(ImageWriteFaults, ATrailerNotReadBackIsNeverWrittenAndTheJobSaysWhy) {
  test::TempDir dir;
  const test::ScopedEnv keys("TARVIK_KEYS_FILE", dir / "keys");
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    auto w = std::make_unique<test::SimWindow>();  // too big for a test's stack
    w->PlaceFresh1K();
    // The card's own image, keys and all, with new data in sector 1.
    image::CardImage card = image::CardImage::Empty(false);
    for (int b = 0; b < 64; ++b) card.Blocks[static_cast<size_t>(b)] = w->Block(b);
    card.Blocks[5] = image::Block{0x55, 0x66};
    std::string error;
    ASSERT_TRUE(image::SaveImageFile(
        dir / "card.eml", image::Serialize(card, image::Format::Eml, true).Content, error))
        << error;

    bool trailerWritten = false, injected = false;
    w->Reader.BeforeCommand = [&] {
      const sim::ReceivedCommand& heard = w->Reader.Log.back();
      if (trailerWritten && !injected) {
        w->Reader.Inject(c.Fault);
        injected = true;
      }
      trailerWritten = trailerWritten || (heard.Command == cmd::Write && !heard.Payload.empty() &&
                                          heard.Payload[0] == 7);
    };
    std::vector<std::string> out;
    const int status = cli::RunWriteWith(
        {dir / "card.eml", "--key", test::TestSystemKeyText, "--sectors", "1", "--trailers"},
        [&](cli::JobOptions options, const std::function<void(TMainWindow&)>& job,
            const cli::JobReport& report) {
          return cli::RunCardJobOn(w->Lib, w->Window.Installation, options, job, report,
                                   [&out](const std::string& line) { out.push_back(line); });
        });
    std::string printed;
    for (const std::string& line : out) printed += line + "\n";
    ASSERT_TRUE(injected) << printed;
    EXPECT_EQ(status, c.Status) << printed;
    // The job's last message, before the report of the blocks.
    const size_t at = printed.rfind("error: ", printed.find("\nblock "));
    ASSERT_NE(at, std::string::npos) << printed;
    const std::string lastError = printed.substr(at, printed.find("\nblock ", at) - at);
    EXPECT_NE(lastError.find(c.Said), std::string::npos) << printed;
    EXPECT_NE(printed.find("block 5 (sector 1): записан\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(std::string("block 7 (sector 1): ошибка: ") + c.Said + "\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("block 7 (sector 1): записан"), std::string::npos) << printed;
  }
}

}  // namespace
}  // namespace tarvik
