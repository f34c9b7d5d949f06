// The key-list file an engineer brings: one key a line, comments and blank lines allowed,
// anything else refused with its line; the installation's keys are not offered twice.
#include <gtest/gtest.h>

#include "image/CardIo.h"

namespace {

using namespace tarvik::image;

TEST(KeyList, KeysCommentsAndRefusals) {
  std::vector<NamedKey> keys;
  AddCandidate(keys, "транспортный", tarvik::TransportKey);
  std::string error;
  ASSERT_TRUE(
      ParseKeyList("# site keys\n a0a1a2a3a4a5 \r\n\nFFFFFFFFFFFF # the transport key\n"
                   "000000000000\n112233445566",
                   keys, error))
      << error;
  ASSERT_EQ(keys.size(), 3u);  // the transport key once, the all-zero key never
  EXPECT_EQ(keys[1].Name, "список:2");
  EXPECT_EQ(keys[1].Key, tarvik::MadKey);
  EXPECT_EQ(keys[2].Name, "список:6");

  for (const char* bad :
       {"A0A1A2A3A4\n", "A0A1A2A3A4A5A6\n", "# ok\nA0A1A2A3A4AZ\n", "A0A1A2:A3A4A5"}) {
    std::vector<NamedKey> none;
    EXPECT_FALSE(ParseKeyList(bad, none, error)) << bad;
    EXPECT_EQ(error.rfind("строка ", 0), 0u) << error;
  }
}

}  // namespace
