#pragma once
// A simulated MIFARE Classic card (1K or 4K) that behaves as the datasheet says: keys A
// and B and the access conditions of each sector trailer, key A reading back as zeros, a
// readable key B that cannot authenticate, inconsistent access bytes refusing access, and
// a card that stops answering after a failed command until it is activated again.
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvik::sim {

class MifareCard {
 public:
  // Factory-fresh: transport key FF..FF as key A and key B, access bytes FF 07 80,
  // byte 9 0x69, zero data blocks, block 0 holding the UID. SAK 0x08 (1K) or 0x18 (4K).
  // The UID must have 4, 7 or 10 bytes; any other length is cut or zero-padded to 4.
  static MifareCard Fresh1K(const std::vector<uint8_t>& uid);
  static MifareCard Fresh4K(const std::vector<uint8_t>& uid);
  // A card whose SAK lacks the Classic bit (e.g. 0x20); its blocks read and write freely
  // (64 blocks, block 0 read-only).
  static MifareCard NonClassic(const std::vector<uint8_t>& uid, uint8_t sak = 0x20);
  // A card with the given memory image (1024 or 4096 bytes): SAK and ATQA follow the size,
  // the UID is taken from block 0 (4 bytes) unless `uid` is given.
  static MifareCard FromImage(const std::vector<uint8_t>& memory,
                              const std::vector<uint8_t>& uid = {});

  uint8_t Sak = 0x08;
  uint8_t Atqa[2] = {0x04, 0x00};  // as the card sends it, LSB first
  std::vector<uint8_t> Uid;        // 4, 7 or 10 bytes
  std::vector<uint8_t> Memory;     // 1024 or 4096 bytes, 16 per block; keys as stored

  int BlockCount() const { return static_cast<int>(Memory.size() / 16); }
  bool Is4K() const { return Memory.size() == 4096; }
  bool IsClassic() const { return (Sak & 0x08) != 0; }

  // --- what the reader does with the card ---
  // Re-activation (REQA/WUPA, anticollision, select): wakes a halted card and drops any
  // authentication. Always true for a card in the field.
  bool Activate();
  // Authenticates `block`'s sector with key A or key B. A failure halts the card.
  bool Authenticate(uint8_t block, bool keyB, const uint8_t key[6]);
  // Reads/writes one block of the authenticated sector under its access conditions.
  // A failure (not authenticated, forbidden, out of range) halts the card.
  bool Read(uint8_t block, uint8_t out[16]);
  bool Write(uint8_t block, const uint8_t data[16]);
  bool Halted() const { return halted_; }
  void Halt() {
    halted_ = true;
    authSector_ = -1;
  }
  // The sector opened by the last successful authentication, -1 when none.
  int AuthenticatedSector() const { return authSector_; }

  // --- the datasheet's tables, public so that tests and tools can use them ---
  // Who may do something: a mask of the two keys.
  static constexpr uint8_t ByA = 1, ByB = 2, ByAB = 3, Never = 0;
  struct DataRights {
    uint8_t Read, Write;
  };
  struct TrailerRights {
    uint8_t KeyAWrite, AccessRead, AccessWrite, KeyBRead, KeyBWrite;
  };
  // Access condition C1C2C3 as a number 0..7 (C1 the most significant bit).
  static DataRights DataRightsOf(int condition);
  static TrailerRights TrailerRightsOf(int condition);
  // Conditions of a sector from its trailer's bytes 6..8: four values (three data groups
  // and the trailer), or nothing when the inverted copies do not match.
  static std::optional<std::vector<int>> DecodeAccess(const uint8_t accessBytes[3]);
  // Geometry of 1K/4K cards.
  static int SectorOf(int block) { return block < 128 ? block / 4 : 32 + (block - 128) / 16; }
  static int FirstBlockOf(int sector) {
    return sector < 32 ? 4 * sector : 128 + 16 * (sector - 32);
  }
  static int TrailerOf(int sector) { return FirstBlockOf(sector) + (sector < 32 ? 3 : 15); }
  // Which access group a block of its sector belongs to: 0..2 data, 3 the trailer.
  static int GroupOf(int block);

 private:
  bool Fail() {
    Halt();
    return false;
  }
  // The four access conditions of `sector`, or nothing when its access bytes are corrupt.
  std::optional<std::vector<int>> SectorAccess(int sector) const;

  bool halted_ = false;
  int authSector_ = -1;
  bool authKeyB_ = false;
};

}  // namespace tarvik::sim
