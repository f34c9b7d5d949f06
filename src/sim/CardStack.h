#pragma once
// A stack of fresh cards beside a simulated reader, and the quick operator who feeds them:
// the first card lies on the reader from the start; with a swap time set, a card the
// program has released (command 34) is taken away that many milliseconds later, and the
// next card of the stack is put on the reader as long again after that. A card the program
// never releases stays where it is.
//
// Time is the given tick source's: real time in tarvik-reader-sim, a manual clock in tests
// and benchmarks. Swaps that fall due are carried out before the reader's next command and
// whenever Update is called.
#include <cstdint>
#include <optional>
#include <vector>

#include "link/TickSource.h"
#include "sim/MifareCard.h"
#include "sim/SimReader.h"

namespace tarvik::sim {

class CardStack {
 public:
  // `count` fresh cards (1K, or 4K when `fourK`), the UID of card i being `firstUid` plus i
  // (as one big-endian number); card 0 goes on the reader at once. Hooks itself into
  // `reader`, which must outlive the stack.
  CardStack(SimReader& reader, TickSource& clock, int count, const std::vector<uint8_t>& firstUid,
            bool fourK = false, std::optional<uint32_t> swapMs = std::nullopt);
  CardStack(const CardStack&) = delete;
  CardStack& operator=(const CardStack&) = delete;
  ~CardStack();

  // Carries out the swaps that are due.
  void Update();
  // Milliseconds until the next swap is due (0: now); none when nothing is pending.
  std::optional<uint32_t> UntilNextSwap();

  // The operator's own hands, for the standard-input commands. Remove: the card on the
  // reader goes (and, with a swap time, the next follows that much later). PlaceNext: the
  // next card goes on the reader at once, in place of any card there; false when the stack
  // is used up. LetGo: another card is about to take the place of the stack's card on the
  // reader; the stack keeps that card as it is now and cancels its pending swaps.
  void Remove();
  bool PlaceNext();
  void LetGo();

  // Every card of the stack as it is now; the one on the reader included.
  const std::vector<MifareCard>& Cards();
  // How many cards have been put on the reader so far.
  int Placed() const { return next_; }
  // The index of the stack's card on the reader, or -1.
  int OnReader() const { return onReader_; }

 private:
  void Released();
  void Sync();
  void TakeAway();
  bool Due(uint32_t at);

  SimReader& reader_;
  TickSource& clock_;
  std::optional<uint32_t> swapMs_;
  std::vector<MifareCard> cards_;
  int next_ = 0;       // the next card to put on the reader
  int onReader_ = -1;  // the stack's card on the reader
  std::optional<uint32_t> takeAwayAt_;
  std::optional<uint32_t> placeAt_;
};

}  // namespace tarvik::sim
