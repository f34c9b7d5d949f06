// The access conditions against the MIFARE Classic datasheet's tables, and the trailers a
// write must refuse.
#include <gtest/gtest.h>

#include <array>

#include "image/Access.h"

namespace {

using namespace tarvik::image;

// The datasheet's data-block table, row by row (C1 C2 C3): read, write, increment,
// decrement/transfer/restore, as "A", "B", "AB" or "-".
struct DataRow {
  uint8_t C;
  const char *Read, *Write, *Inc, *Dec;
};
constexpr DataRow DataTable[] = {
    {0b000, "AB", "AB", "AB", "AB"}, {0b010, "AB", "-", "-", "-"},  {0b100, "AB", "B", "-", "-"},
    {0b110, "AB", "B", "B", "AB"},   {0b001, "AB", "-", "-", "AB"}, {0b011, "B", "B", "-", "-"},
    {0b101, "B", "-", "-", "-"},     {0b111, "-", "-", "-", "-"},
};
// The trailer table: key A write, access bits read, access bits write, key B read, key B write.
struct TrailerRow {
  uint8_t C;
  const char *KeyAWrite, *AccessRead, *AccessWrite, *KeyBRead, *KeyBWrite;
};
constexpr TrailerRow TrailerTable[] = {
    {0b000, "A", "A", "-", "A", "A"},  {0b010, "-", "A", "-", "A", "-"},
    {0b100, "B", "AB", "-", "-", "B"}, {0b110, "-", "AB", "-", "-", "-"},
    {0b001, "A", "A", "A", "A", "A"},  {0b011, "B", "AB", "B", "-", "B"},
    {0b101, "-", "AB", "B", "-", "-"}, {0b111, "-", "AB", "-", "-", "-"},
};

std::string Who(uint8_t mask) {
  return mask == ByAB ? "AB" : mask == ByA ? "A" : mask == ByB ? "B" : "-";
}

TEST(AccessTable, DataAndTrailerRightsAreTheDatasheetsRows) {
  for (const DataRow& row : DataTable) {
    SCOPED_TRACE(static_cast<int>(row.C));
    const DataRights r = DataRightsOf(row.C);
    EXPECT_EQ(Who(r.Read), row.Read);
    EXPECT_EQ(Who(r.Write), row.Write);
    EXPECT_EQ(Who(r.Increment), row.Inc);
    EXPECT_EQ(Who(r.Decrement), row.Dec);
  }
  for (const TrailerRow& row : TrailerTable) {
    SCOPED_TRACE(static_cast<int>(row.C));
    const TrailerRights r = TrailerRightsOf(row.C);
    EXPECT_EQ(Who(r.KeyAWrite), row.KeyAWrite);
    EXPECT_EQ(Who(r.AccessRead), row.AccessRead);
    EXPECT_EQ(Who(r.AccessWrite), row.AccessWrite);
    EXPECT_EQ(Who(r.KeyBRead), row.KeyBRead);
    EXPECT_EQ(Who(r.KeyBWrite), row.KeyBWrite);
  }
}

TEST(AccessTable, AccessBytesDecodeWithTheirInvertedCopiesChecked) {
  struct Case {
    std::array<uint8_t, 3> Bytes;
    std::optional<Conditions> Want;
  };
  const Case cases[] = {
      {{0xFF, 0x07, 0x80}, Conditions{0, 0, 0, 1}},  // transport configuration
      {{0x78, 0x77, 0x88}, Conditions{4, 4, 4, 3}},  // key A reads, key B writes
      {{0x7F, 0x07, 0x88}, Conditions{0, 0, 0, 3}}, {{0x0F, 0x00, 0xFF}, Conditions{3, 3, 3, 3}},
      {{0xFF, 0x07, 0x81}, std::nullopt},  // C2 of block 0 set, its inverted copy too
      {{0xFF, 0x0F, 0x80}, std::nullopt},           {{0x00, 0x00, 0x00}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    EXPECT_EQ(DecodeAccess(c.Bytes.data()), c.Want);
  }
  // Every combination of conditions survives encoding and decoding.
  for (int v = 0; v < 4096; ++v) {
    const Conditions c{static_cast<uint8_t>(v & 7), static_cast<uint8_t>(v >> 3 & 7),
                       static_cast<uint8_t>(v >> 6 & 7), static_cast<uint8_t>(v >> 9 & 7)};
    const auto bytes = EncodeAccess(c);
    ASSERT_EQ(DecodeAccess(bytes.data()), c) << v;
  }
}

TEST(AccessTable, RightsInWords) {
  EXPECT_EQ(DataRightsText(0b100), "ключ A: чтение, ключ B: чтение/запись");
  EXPECT_EQ(DataRightsText(0b111), "ключ A: нет доступа, ключ B: нет доступа");
  EXPECT_EQ(TrailerRightsText(0b001),
            "ключ A: запись ключа A, чтение битов доступа, запись битов доступа, чтение ключа B, "
            "запись ключа B; ключ B: нет доступа");
  const uint8_t bad[16] = {0, 0, 0, 0, 0, 0, 0xFF, 0x0F, 0x80};
  EXPECT_EQ(BlockRightsText(bad, 1, 0), "биты доступа противоречивы");
}

std::array<uint8_t, 16> Trailer(const Conditions& c, bool keyB = true) {
  std::array<uint8_t, 16> t{1, 2, 3, 4, 5, 6};
  const auto access = EncodeAccess(c);
  std::copy(access.begin(), access.end(), t.begin() + 6);
  if (keyB)
    for (int i = 10; i < 16; ++i) t[static_cast<size_t>(i)] = 0x11;
  return t;
}

TEST(AccessTable, TrailersThatLockTheirSectorAreNamed) {
  struct Case {
    const char* Name;
    std::array<uint8_t, 16> Trailer;
    int Sector;
    bool Locks;
  };
  const Case cases[] = {
      {"transport", Trailer({0, 0, 0, 1}), 1, false},
      {"key B writes all", Trailer({4, 4, 4, 3}), 1, false},
      {"access bits frozen", Trailer({0, 0, 0, 0}), 1, true},
      {"everything frozen", Trailer({7, 7, 7, 7}), 1, true},
      {"a read-only data block", Trailer({0, 2, 0, 1}), 1, true},
      {"a read-only group of a big sector", Trailer({0, 0, 1, 1}), 35, true},
      // key B readable: it cannot authenticate, so "write with B" is nobody
      {"data writable only by a readable key B", Trailer({4, 0, 0, 1}), 1, true},
      {"access bits writable only by an unknown key B", Trailer({0, 0, 0, 3}, false), 1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!LockReason(c.Trailer.data(), c.Sector).empty(), c.Locks) << c.Name;
}

}  // namespace
