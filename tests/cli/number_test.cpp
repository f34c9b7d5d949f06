// `tarvik number`: forward from facility and code, back from the value and from the frame,
// the parity check of a received frame, and the refusals.
#include "cli/Number.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tarvik::cli {
namespace {

// Status starts at -1, which is none of the exit codes expected below. Fields keeps one value for
// each name, so if a name is printed twice the later line wins; tests that look at error lines or
// JSON search Out instead.
struct Printed {
  int Status = -1;
  std::map<std::string, std::string> Fields;
  std::string Out, Err;
};

// Calls the command in this process with string streams, so no program or reader is needed. Output
// and errors are kept apart, which lets the refusals check that Out is empty.
Printed Number(std::vector<std::string> args) {
  std::ostringstream out, err;
  Printed r;
  r.Status = RunNumber(args, out, err);
  r.Out = out.str();
  r.Err = err.str();
  std::istringstream lines(r.Out);
  std::string line;
  while (std::getline(lines, line)) {
    // Cuts at the first ": ", so a value may contain another one. The line "split: 012,00345"
    // becomes Fields["split"] = "012,00345"; a line without the separator stays only in Out.
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) r.Fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return r;
}

// Takes facility and code forward, then feeds the printed decimal, hex and frame back in with the
// same format. Each must lead to the same output, so the expected values of most rows need not be
// written out.
TEST(NumberCommand, ForwardThenBackGivesTheSameNumber) {
  // An empty Split means that no split line may be printed. A null Frame means that the frame has
  // no fixed text to match, though it must still be printed for the way back.
  struct Case {
    std::vector<std::string> Format;
    const char* Facility;
    const char* Code;
    const char* Split;
    const char* Frame;
  };
  // The rows with a custom length sit at its limit: the length counts data bits without parity,
  // and the code takes the low 16. Length 20 leaves 4 bits for the facility, at most 15; length 64
  // leaves 48, at most 281474976710655, so there every data bit is set.
  const Case cases[] = {
      {{"--format", "wiegand26"}, "12", "345", "012,00345", "0x01802B2"},
      {{"--format", "6"}, "12", "345", "00012,00345", "0x0001802B2"},
      {{"--format", "wiegand37"}, "70000", "1", "", nullptr},
      {{"--wiegand-length", "20", "--left-parity", "--right-inverted"}, "15", "65535", "", nullptr},
      {{"--wiegand-length", "64", "--left-parity", "--left-inverted", "--right-parity"},
       "281474976710655",
       "65535",
       "",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Format.back() + " " + c.Facility + "," + c.Code);
    std::vector<std::string> args = c.Format;
    args.insert(args.end(), {"--facility", c.Facility, "--code", c.Code});
    const Printed forward = Number(args);
    ASSERT_EQ(forward.Status, 0) << forward.Err;
    // The lookup goes through count because at() throws for a missing name. The lines for frame,
    // decimal and hex use at() directly, as every format here must print them.
    EXPECT_EQ(forward.Fields.count("split") ? forward.Fields.at("split") : "", c.Split);
    if (c.Frame != nullptr) {
      EXPECT_EQ(forward.Fields.at("frame"), c.Frame);
    }
    const std::string decimal = forward.Fields.at("decimal"), hex = forward.Fields.at("hex");
    for (const auto& [option, value] : std::vector<std::pair<std::string, std::string>>{
             {"--value", decimal}, {"--value", hex}, {"--frame", forward.Fields.at("frame")}}) {
      std::vector<std::string> back = c.Format;
      back.insert(back.end(), {option, value});
      const Printed r = Number(back);
      EXPECT_EQ(r.Status, 0) << option << " " << value << "\n" << r.Out << r.Err;
      // Compares the complete text rather than single fields, so facility, code and all derived
      // forms have to come back the same.
      EXPECT_EQ(r.Out, forward.Out) << option << " " << value;
    }
  }
}

// A parity error gives status 1, not the 2 of a refusal: the number is still decoded and printed,
// with the error beside it.
TEST(NumberCommand, AWrongParityBitIsNamed) {
  // 12,345 in Wiegand 26 is 0x01802B2; each end bit turned over in turn.
  Printed r = Number({"--frame", "0x21802B2"});
  EXPECT_EQ(r.Status, 1);
  // The changed bit is the top one of 26, 0x2000000. Data bits 1 to 12 are 0x0C0, with two ones,
  // so even parity needs a 0 where the frame has 1.
  EXPECT_NE(r.Out.find("error: left parity is 1, even over data bits 1-12 gives 0"),
            std::string::npos)
      << r.Out;
  EXPECT_EQ(r.Out.find("error: right"), std::string::npos) << r.Out;
  EXPECT_EQ(r.Fields["split"], "012,00345");
  // Here only the lowest bit is changed. Data bits 13 to 24 are 0x159, with five ones, already an
  // odd count, so the right parity should be 0.
  r = Number({"--format", "wiegand26", "--frame", "0x01802B3", "--json"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("\"errors\":[\"right parity is 1, odd over data bits 13-24 gives 0\"]"),
            std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("\"decimal\":\"786777\""), std::string::npos) << r.Out;
}

TEST(NumberCommand, RefusesWhatTheInterfaceCannotCarry) {
  // Several values are the first that no longer fit: 1024 needs 11 bits where the length is 10,
  // 16777216 is 2^24 for the 24 data bits of Wiegand 26, and 0x4000000 is 2^26 for its 26-bit
  // frame.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--facility", "256", "--code", "0"}, "facility 256 does not fit Wiegand 26"},
      {{"--format", "wiegand34", "--facility", "65536"}, "facility 0..65535"},
      {{"--wiegand-length", "10", "--code", "1024"}, "code 1024 does not fit"},
      {{"--facility", "1", "--code", "65536"}, "--code: '65536'"},
      {{"--facility", "-1", "--code", "0"}, "--facility: '-1'"},
      {{"--value", "16777216"}, "--value: '16777216' is not a number of Wiegand 26"},
      {{"--value", "0x1000000"}, "--value: '0x1000000'"},
      {{"--value", "12x"}, "--value: '12x'"},
      {{"--frame", "0x4000000"}, "is not the hex of a Wiegand 26"},
      {{"--format", "ds1990", "--frame", "0x1"}, "DS1990 emulation sends no Wiegand frame"},
      {{"--format", "wiegand99", "--value", "1"}, "--format: 'wiegand99'"},
      {{"--value", "1", "--frame", "0x2"}, "give one of"},
      {{}, "give one of"},
      {{"--format", "1", "--wiegand-length", "24", "--value", "1"}, "exclude each other"},
      {{"--left-parity", "--value", "1"}, "go with --wiegand-length"},
      {{"--value"}, "--value needs a value"},
  };
  for (const auto& [args, says] : cases) {
    SCOPED_TRACE(says);
    const Printed r = Number(args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find(says), std::string::npos) << r.Err;
    // A refusal goes to the error stream alone, so whoever reads the output never gets half a
    // number.
    EXPECT_EQ(r.Out, "");
  }
  // DS1990: the value and a note, no frame.
  Printed ds = Number({"--format", "ds1990", "--facility", "300", "--code", "65535"});
  // Without a frame the forward way still succeeds, while asking for --frame with this format is
  // refused in the cases above.
  EXPECT_EQ(ds.Status, 0);
  // Facility 300 is 0x12C and code 65535 is 0xFFFF; the value is padded to twelve hex digits, with
  // the code in the last four.
  EXPECT_EQ(ds.Fields["hex"], "0x0000012CFFFF");
  EXPECT_EQ(ds.Fields.count("frame"), 0u);
  EXPECT_NE(ds.Fields["note"].find("зависит от считывателя"), std::string::npos);
}

}  // namespace
}  // namespace tarvik::cli
