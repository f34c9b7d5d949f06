/*
 * Answers a reader's activate, authenticate, read and write requests from a card's memory image.
 * Authenticate records the opened sector and the key used, and Read and Write check both. The
 * access conditions are decoded from the stored trailer on each request, so a rewritten trailer
 * counts from the next one on. A refusal halts the card and drops the authentication, after which
 * requests return false until Activate.
 */
#include "sim/MifareCard.h"

#include <algorithm>
#include <cstring>

namespace tarvik::sim {
namespace {

// These decode to C1 = 0, C2 = 0, C3 = 8: bit 3 of C3 gives the trailer condition 001, and the
// data groups get 000.
constexpr uint8_t TransportAccess[4] = {0xFF, 0x07, 0x80, 0x69};

// Keeps the UID at a length the ATQA can express: six bytes are cut to the first four, two bytes
// gain two zeros, and an empty one becomes four zeros.
std::vector<uint8_t> NormalUid(const std::vector<uint8_t>& uid) {
  if (uid.size() == 4 || uid.size() == 7 || uid.size() == 10) return uid;
  std::vector<uint8_t> out(uid.begin(),
                           uid.begin() + static_cast<long>(std::min<size_t>(4, uid.size())));
  out.resize(4, 0);
  return out;
}

// ATQA by UID size (bits 7..6: single, double, triple) and memory size.
void SetAtqa(MifareCard& card) {
  // Is4K looks at the memory size, so Memory must be sized before this runs. A 4K card with a
  // 7-byte UID gets 0x42.
  uint8_t low = card.Is4K() ? 0x02 : 0x04;
  if (card.Uid.size() == 7) low |= 0x40;
  if (card.Uid.size() == 10) low |= 0x80;
  card.Atqa[0] = low;
  card.Atqa[1] = 0x00;
}

// Block 0 as the manufacturer writes it: UID, BCC (single-size UID only), SAK, ATQA.
void WriteManufacturerBlock(MifareCard& card) {
  uint8_t* b = card.Memory.data();
  std::fill(b, b + 16, uint8_t{0});
  size_t n = card.Uid.size();
  std::copy(card.Uid.begin(), card.Uid.end(), b);
  // The BCC is the XOR of the four bytes, so 01 02 03 04 gives 04. It takes byte 4 and moves SAK
  // to byte 5; with a 7-byte UID, SAK follows directly at byte 7.
  if (n == 4) {
    b[4] = static_cast<uint8_t>(card.Uid[0] ^ card.Uid[1] ^ card.Uid[2] ^ card.Uid[3]);
    ++n;
  }
  b[n] = card.Sak;
  b[n + 1] = card.Atqa[0];
  b[n + 2] = card.Atqa[1];
}

// The order matters: the ATQA depends on the memory size and the UID, and block 0 copies the UID,
// SAK and ATQA.
MifareCard Fresh(const std::vector<uint8_t>& uid, size_t size, uint8_t sak) {
  MifareCard card;
  card.Sak = sak;
  card.Uid = NormalUid(uid);
  card.Memory.assign(size, 0);
  SetAtqa(card);
  WriteManufacturerBlock(card);
  // A 4K card has 32 sectors of 4 blocks and 8 of 16. The trailer of sector 39 is thus block 255,
  // at byte 4080.
  int sectors = size == 4096 ? 40 : 16;
  for (int s = 0; s < sectors; ++s) {
    uint8_t* t = card.Memory.data() + 16 * MifareCard::TrailerOf(s);
    std::fill(t, t + 6, uint8_t{0xFF});
    std::copy(TransportAccess, TransportAccess + 4, t + 6);
    std::fill(t + 10, t + 16, uint8_t{0xFF});
  }
  return card;
}

bool Allows(uint8_t who, bool keyB) {
  return (who & (keyB ? MifareCard::ByB : MifareCard::ByA)) != 0;
}

}  // namespace

MifareCard MifareCard::Fresh1K(const std::vector<uint8_t>& uid) { return Fresh(uid, 1024, 0x08); }
MifareCard MifareCard::Fresh4K(const std::vector<uint8_t>& uid) { return Fresh(uid, 4096, 0x18); }

MifareCard MifareCard::NonClassic(const std::vector<uint8_t>& uid, uint8_t sak) {
  MifareCard card;
  // Clearing the bit makes IsClassic false whatever the caller passes: 0x28 becomes 0x20. Read and
  // Write then skip the sector checks, so no trailers are needed.
  card.Sak = static_cast<uint8_t>(sak & ~0x08);
  card.Uid = NormalUid(uid);
  card.Memory.assign(1024, 0);
  card.Atqa[0] = card.Uid.size() == 7 ? 0x44 : card.Uid.size() == 10 ? 0x84 : 0x04;
  WriteManufacturerBlock(card);
  return card;
}

MifareCard MifareCard::FromImage(const std::vector<uint8_t>& memory,
                                 const std::vector<uint8_t>& uid) {
  MifareCard card;
  card.Memory = memory;
  // An image of odd length is padded with zeros or cut to fit. A trailer made of padding has
  // access bytes 00 00 00, which fail the inverted-copy check, so its sector cannot be opened.
  card.Memory.resize(memory.size() > 1024 ? 4096 : 1024, 0);
  card.Sak = card.Is4K() ? 0x18 : 0x08;
  // A given `uid` changes only the Uid field; block 0 keeps the bytes of the image.
  card.Uid = uid.empty() ? std::vector<uint8_t>(card.Memory.begin(), card.Memory.begin() + 4)
                         : NormalUid(uid);
  SetAtqa(card);
  return card;
}

MifareCard::DataRights MifareCard::DataRightsOf(int condition) {
  // C1C2C3 000..111, key B counted as able whenever the table says "key A|B".
  static constexpr DataRights table[8] = {
      {ByAB, ByAB},    // 000 transport
      {ByAB, Never},   // 001 value block, decrement only
      {ByAB, Never},   // 010 read only
      {ByB, ByB},      // 011
      {ByAB, ByB},     // 100
      {ByB, Never},    // 101
      {ByAB, ByB},     // 110 value block, increment with B
      {Never, Never},  // 111
  };
  return table[condition & 7];
}

MifareCard::TrailerRights MifareCard::TrailerRightsOf(int condition) {
  // Under 000, 001 and 010 key A can read key B, which is why Authenticate refuses key B there.
  static constexpr TrailerRights table[8] = {
      // key A write, access read, access write, key B read, key B write
      {ByA, ByA, Never, ByA, ByA},         // 000
      {ByA, ByA, ByA, ByA, ByA},           // 001 transport
      {Never, ByA, Never, ByA, Never},     // 010
      {ByB, ByAB, ByB, Never, ByB},        // 011
      {ByB, ByAB, Never, Never, ByB},      // 100
      {Never, ByAB, ByB, Never, Never},    // 101
      {Never, ByAB, Never, Never, Never},  // 110
      {Never, ByAB, Never, Never, Never},  // 111
  };
  return table[condition & 7];
}

// Each nibble holds one condition bit for the four groups, group g in bit g. For FF 07 80 the
// result is 0, 0, 0, 1.
std::optional<std::vector<int>> MifareCard::DecodeAccess(const uint8_t a[3]) {
  // Byte 6: ~C2 | ~C1, byte 7: C1 | ~C3, byte 8: C3 | C2 (high nibble | low nibble).
  const int c1 = a[1] >> 4, c2 = a[2] & 0x0F, c3 = a[2] >> 4;
  // The complement of an int sets its high bits too, so it is masked to a nibble before the
  // comparison.
  if ((a[0] & 0x0F) != (~c1 & 0x0F) || (a[0] >> 4) != (~c2 & 0x0F) || (a[1] & 0x0F) != (~c3 & 0x0F))
    return std::nullopt;
  std::vector<int> conditions(4);
  for (int g = 0; g < 4; ++g)
    conditions[g] = (((c1 >> g) & 1) << 2) | (((c2 >> g) & 1) << 1) | ((c3 >> g) & 1);
  return conditions;
}

// The 16-block sectors from block 128 on have data groups of five blocks: block 133 has offset 5
// and is in group 1, block 142 is in group 2, and block 143 is the trailer.
int MifareCard::GroupOf(int block) {
  if (block < 128) return block % 4;
  int offset = (block - 128) % 16;
  return offset == 15 ? 3 : offset / 5;
}

std::optional<std::vector<int>> MifareCard::SectorAccess(int sector) const {
  return DecodeAccess(Memory.data() + 16 * TrailerOf(sector) + 6);
}

bool MifareCard::Activate() {
  halted_ = false;
  authSector_ = -1;
  return true;
}

bool MifareCard::Authenticate(uint8_t block, bool keyB, const uint8_t key[6]) {
  // Here and in Read and Write, a halted card refuses before anything else is looked at, and its
  // state does not change.
  if (halted_) return false;
  if (!IsClassic() || block >= BlockCount()) return Fail();
  const int sector = SectorOf(block);
  auto access = SectorAccess(sector);
  if (!access) return Fail();
  const uint8_t* trailer = Memory.data() + 16 * TrailerOf(sector);
  // On a fresh card the trailer condition is 001, so key B fails even when the bytes match.
  if (keyB) {
    // A key B that can be read is data, not a key.
    if (TrailerRightsOf((*access)[3]).KeyBRead != Never) return Fail();
    if (std::memcmp(trailer + 10, key, 6) != 0) return Fail();
  } else if (std::memcmp(trailer, key, 6) != 0) {
    return Fail();
  }
  // The key is kept with the sector because the access rights differ between A and B.
  authSector_ = sector;
  authKeyB_ = keyB;
  return true;
}

bool MifareCard::Read(uint8_t block, uint8_t out[16]) {
  if (halted_) return false;
  if (block >= BlockCount()) return Fail();
  const uint8_t* src = Memory.data() + 16 * block;
  if (!IsClassic()) {
    std::memcpy(out, src, 16);
    return true;
  }
  const int sector = SectorOf(block);
  // With no authentication authSector_ is -1, which matches no sector.
  if (sector != authSector_) return Fail();
  auto access = SectorAccess(sector);
  if (!access) return Fail();
  const int group = GroupOf(block);
  if (group == 3) {
    // Key A never reads back; the other parts read as zeros where not readable.
    const TrailerRights r = TrailerRightsOf((*access)[3]);
    // Clearing first leaves zeros for the parts not copied below. The read succeeds even if the
    // key may read none of them.
    std::memset(out, 0, 16);
    if (Allows(r.AccessRead, authKeyB_)) std::memcpy(out + 6, src + 6, 4);
    if (Allows(r.KeyBRead, authKeyB_)) std::memcpy(out + 10, src + 10, 6);
    return true;
  }
  if (!Allows(DataRightsOf((*access)[group]).Read, authKeyB_)) return Fail();
  std::memcpy(out, src, 16);
  return true;
}

bool MifareCard::Write(uint8_t block, const uint8_t data[16]) {
  if (halted_) return false;
  if (block == 0 || block >= BlockCount()) return Fail();  // block 0 is read-only
  uint8_t* dst = Memory.data() + 16 * block;
  if (!IsClassic()) {
    std::memcpy(dst, data, 16);
    return true;
  }
  const int sector = SectorOf(block);
  if (sector != authSector_) return Fail();
  auto access = SectorAccess(sector);
  if (!access) return Fail();
  const int group = GroupOf(block);
  // The rights come from the old access bytes before anything is copied, so new bytes cannot
  // affect their own write. Under 100, key B replaces both keys while bytes 6..9 stay, and the
  // call still returns true.
  if (group == 3) {
    // Each part of a trailer is written if the key may write it, the rest stays; a write
    // that may change nothing at all is refused.
    const TrailerRights r = TrailerRightsOf((*access)[3]);
    const bool keyA = Allows(r.KeyAWrite, authKeyB_);
    const bool bits = Allows(r.AccessWrite, authKeyB_);
    const bool keyBPart = Allows(r.KeyBWrite, authKeyB_);
    if (!keyA && !bits && !keyBPart) return Fail();
    if (keyA) std::memcpy(dst, data, 6);
    if (bits) std::memcpy(dst + 6, data + 6, 4);
    if (keyBPart) std::memcpy(dst + 10, data + 10, 6);
    return true;
  }
  // Under data condition 100 both keys read but only key B writes, so a write after key A is
  // refused and halts the card.
  if (!Allows(DataRightsOf((*access)[group]).Write, authKeyB_)) return Fail();
  std::memcpy(dst, data, 16);
  return true;
}

}  // namespace tarvik::sim
