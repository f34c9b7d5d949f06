// Card presence, authentication and block access. Every card command is one Execute;
// the block number travels in Request byte 0, the block image in Request bytes 1..16.
#include <cstring>

#include "card/Geometry.h"
#include "link/ZuvarLib.h"

namespace tarvik {

uint8_t TZuvarLib::SelectCard(CardRef& ref) {
  CardState& card = *ref.Card;
  if (card.Present) return ResultOk;
  card = CardState{};
  Request[0] = 0;
  uint8_t r = ResultLinkFailure;
  for (int attempt = 0; attempt < 3 && r != ResultOk; ++attempt) r = Execute(cmd::Select, 1);
  if (r != ResultOk) return ResultNoCard;
  if (ReplyLength < 7) {
    Execute(cmd::SelectIncomplete, 0);
    return ResultNoCard;
  }
  card.Present = 1;
  card.CardType = Reply[2];
  card.UidLength = static_cast<uint8_t>(ReplyLength - 3);
  std::memcpy(card.Uid, Reply + 3, sizeof card.Uid);
  return ResultOk;
}

uint8_t TZuvarLib::ReleaseCard(CardRef& ref) {
  Execute(cmd::Release, 0);
  *ref.Card = CardState{};
  return ResultOk;
}

namespace {

// Modes of the authentication command: keys held in the reader (by index mask) or the
// slot's own six bytes, as key A or key B.
inline constexpr uint8_t AuthReaderKeyA = 0;
inline constexpr uint8_t AuthReaderKeyB = 1;
inline constexpr uint8_t AuthOwnKeyA = 2;
inline constexpr uint8_t AuthOwnKeyB = 3;

// Access bytes 6..8 of the two trailer forms: everything with key A (the transport
// configuration), and key A reads / key B writes.
inline constexpr uint8_t TrailerForm0Access[3] = {0xFF, 0x07, 0x80};
inline constexpr uint8_t TrailerForm1Access[3] = {0x78, 0x77, 0x88};

// Builds the reader-key index mask of the enabled slots with InReader and `side`
// (KeyA or KeyB) into Request bytes 2..5. Returns false when the mask is empty.
bool BuildReaderKeyMask(const KeyTable& keys, uint32_t enabled, uint8_t side, uint8_t* request) {
  std::memset(request + 2, 0, 6);
  bool any = false;
  for (int n = 0; n < KeySlotCount; ++n) {
    const KeySlot& slot = keys[static_cast<size_t>(n)];
    if (!(enabled & (1u << n)) || !(slot.Flags & InReader) || !(slot.Flags & side)) continue;
    const int index = slot.Flags & ReaderKeyIndex;
    request[2 + index / 8] = static_cast<uint8_t>(request[2 + index / 8] | (1u << (index % 8)));
    any = true;
  }
  return any;
}

}  // namespace

uint8_t TZuvarLib::Authenticate(CardRef& ref) {
  CardState& card = *ref.Card;
  const KeyTable& keys = *ref.Keys;
  const uint8_t block = Request[0];
  const uint8_t sector = SectorOfBlock(block);

  if (!card.Present) {
    card.AuthFlags = 0;
    if (Execute(cmd::Reactivate, 0) != ResultOk) {
      card.Present = 0;
      return ResultNoCard;
    }
    card.Present = 1;
  } else if (IsClassicCard(ref) && sector == card.AuthSector && card.AuthSlot < KeySlotCount &&
             (card.EnabledSlots & (1u << card.AuthSlot)) &&
             (keys[card.AuthSlot].Flags & card.AuthFlags)) {
    return ResultOk;  // the sector is still open with a key that is still allowed
  }

  if (!IsClassicCard(ref)) return ResultOk;  // such cards need no authentication

  card.AuthFlags = 0;
  Request[1] = block;
  std::memset(Request + 2, 0, 6);
  uint8_t last = ResultLinkFailure;  // result when no slot qualifies at all

  // A refused key leaves the card halted; re-activate before anything else is sent.
  auto refused = [&]() -> bool {
    if (Execute(cmd::Reactivate, 0) != ResultOk) {
      card.Present = 0;
      return false;
    }
    return true;
  };
  auto succeed = [&]() -> uint8_t {
    card.AuthSector = sector;
    Request[0] = block;
    return ResultOk;
  };

  // Phases 1 and 2: keys held in the reader, all offered at once by index mask.
  const struct {
    uint8_t side, mode, flags;
  } readerPhases[2] = {{KeyB, AuthReaderKeyB, KeyB | InReader},
                       {KeyA, AuthReaderKeyA, KeyA | InReader}};
  for (const auto& phase : readerPhases) {
    if (!BuildReaderKeyMask(keys, card.EnabledSlots, phase.side, Request)) continue;
    Request[0] = phase.mode;
    last = Execute(cmd::Auth, 8);
    if (last == ResultOk) {
      for (int n = 0; n < KeySlotCount; ++n) {
        const KeySlot& slot = keys[static_cast<size_t>(n)];
        if ((card.EnabledSlots & (1u << n)) && (slot.Flags & InReader) &&
            (slot.Flags & phase.side) && (slot.Flags & ReaderKeyIndex) == Reply[0]) {
          card.AuthSlot = static_cast<uint8_t>(n);
          card.AuthFlags = phase.flags;
        }
      }
      return succeed();
    }
    if (!refused()) return ResultNoCard;
  }

  // Phases 3 and 4: the slots' own key bytes, one command per slot.
  const struct {
    uint8_t side, mode, flags;
  } keyPhases[2] = {{KeyB, AuthOwnKeyB, KeyB}, {KeyA, AuthOwnKeyA, KeyA}};
  for (const auto& phase : keyPhases) {
    for (int n = 0; n < KeySlotCount; ++n) {
      const KeySlot& slot = keys[static_cast<size_t>(n)];
      if (!(card.EnabledSlots & (1u << n)) || !(slot.Flags & phase.side) || !KeyIsSet(slot.Key))
        continue;
      Request[0] = phase.mode;
      std::memcpy(Request + 2, slot.Key.data(), 6);
      last = Execute(cmd::Auth, 8);
      if (last == ResultOk) {
        card.AuthSlot = static_cast<uint8_t>(n);
        card.AuthFlags = phase.flags;
        return succeed();
      }
      if (!refused()) return ResultNoCard;
    }
  }

  card.AuthSector = sector;
  Request[0] = block;
  return last;
}

uint8_t TZuvarLib::ReadBlock(CardRef& ref, uint8_t block) {
  Request[0] = block;
  const uint8_t r = Authenticate(ref);
  if (r != ResultOk) return r;
  // A reader may answer a read with a bare success status; Reply then still holds an
  // earlier answer, which must not pass for this block.
  ReplyLength = 0;
  uint8_t result = Execute(cmd::Read, 1);
  if (result == ResultOk && ReplyLength != BlockSize) result = ResultLinkFailure;
  if (result != ResultOk) ref.Card->Present = 0;
  return result;
}

uint8_t TZuvarLib::WriteBlock(CardRef& ref, uint8_t block) {
  Request[0] = block;
  uint8_t image[16];
  std::memcpy(image, Request + 1, sizeof image);
  const uint8_t r = Authenticate(ref);
  std::memcpy(Request + 1, image, sizeof image);  // authentication used the same buffer
  if (r != ResultOk) return r;
  Request[0] = block;
  const uint8_t result = Execute(cmd::Write, 17);
  if (result != ResultOk) ref.Card->Present = 0;
  return result;
}

uint8_t TZuvarLib::WriteTrailer(CardRef& ref, uint8_t sector, uint8_t form) {
  uint8_t* image = Request + 1;
  if (form == 0) {
    if (!KeyIsSet(image)) return ResultKeyMissing;
    std::memcpy(image + 6, TrailerForm0Access, 3);
  } else {
    if (!KeyIsSet(image) || !KeyIsSet(image + 10)) return ResultKeyMissing;
    std::memcpy(image + 6, TrailerForm1Access, 3);
  }
  return WriteBlock(ref, TrailerBlock(sector));
}

}  // namespace tarvik
