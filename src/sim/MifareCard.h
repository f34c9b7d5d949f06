#pragma once
// A simulated MIFARE Classic card (1K or 4K) that behaves as the datasheet says: keys A
// and B and the access conditions of each sector trailer, key A reading back as zeros, a
// readable key B that cannot authenticate, inconsistent access bytes refusing access, and
// a card that stops answering after a failed command until it is activated again.
#include <cstdint>
#include <vector>

namespace tarvik::sim {

class MifareCard {
 public:
  // Factory-fresh: transport key FF..FF as key A and key B, access bytes FF 07 80,
  // byte 9 0x69, zero data blocks, block 0 holding the UID. SAK 0x08 (1K) or 0x18 (4K).
  static MifareCard Fresh1K(const std::vector<uint8_t>& uid);
  static MifareCard Fresh4K(const std::vector<uint8_t>& uid);
  // A card whose SAK lacks the Classic bit (e.g. 0x20); its blocks read and write freely.
  static MifareCard NonClassic(const std::vector<uint8_t>& uid, uint8_t sak = 0x20);

  uint8_t Sak = 0x08;
  std::vector<uint8_t> Uid;       // 4, 7 or 10 bytes
  std::vector<uint8_t> Memory;    // 1024 or 4096 bytes, 16 per block

  int BlockCount() const { return static_cast<int>(Memory.size() / 16); }
  bool Is4K() const { return Memory.size() == 4096; }

  // --- what the reader does with the card ---
  // Re-activation (REQA/anticollision/select). False when the card is not in a state to
  // answer (never happens for a card in the field; kept for symmetry with Halt).
  bool Activate();
  // Authenticates `block`'s sector with key A or key B. A failure halts the card.
  bool Authenticate(uint8_t block, bool keyB, const uint8_t key[6]);
  // Reads/writes one block of the authenticated sector under its access conditions.
  // A failure (not authenticated, forbidden, out of range) halts the card.
  bool Read(uint8_t block, uint8_t out[16]);
  bool Write(uint8_t block, const uint8_t data[16]);
  bool Halted() const { return halted_; }
  void Halt() { halted_ = true; authSector_ = -1; }

 private:
  bool halted_ = false;
  int authSector_ = -1;
  bool authKeyB_ = false;
};

}  // namespace tarvik::sim
