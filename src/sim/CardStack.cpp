/*
 * Feeds a row of fresh cards to a simulated reader, one at a time and each once. A release
 * schedules the removal of the current card, and that removal schedules the next card; Update
 * carries out whatever is due. The reader works on its own copy of a card, so Sync brings changes
 * back to `cards_` before the card leaves.
 */
#include "sim/CardStack.h"

namespace tarvik::sim {
namespace {

// Adds `n` to the UID as a big-endian number: 04 00 FF plus 2 gives 04 01 01. A carry out of the
// first byte is dropped.
std::vector<uint8_t> NthUid(std::vector<uint8_t> uid, uint32_t n) {
  for (size_t i = uid.size(); i-- > 0 && n != 0;) {
    const uint32_t sum = uid[i] + (n & 0xFF);
    uid[i] = static_cast<uint8_t>(sum);
    n = (n >> 8) + (sum >> 8);
  }
  return uid;
}

}  // namespace

CardStack::CardStack(SimReader& reader, TickSource& clock, int count,
                     const std::vector<uint8_t>& firstUid, bool fourK,
                     std::optional<uint32_t> swapMs)
    : reader_(reader), clock_(clock), swapMs_(swapMs) {
  for (int i = 0; i < count; ++i) {
    const std::vector<uint8_t> uid = NthUid(firstUid, static_cast<uint32_t>(i));
    cards_.push_back(fourK ? MifareCard::Fresh4K(uid) : MifareCard::Fresh1K(uid));
  }
  reader_.BeforeCommand = [this] {
    Sync();
    Update();
  };
  reader_.OnRelease = [this] { Released(); };
  PlaceNext();
}

CardStack::~CardStack() {
  // Both hooks capture `this` and must not outlive the stack.
  reader_.BeforeCommand = nullptr;
  reader_.OnRelease = nullptr;
}

bool CardStack::Due(uint32_t at) {
  // Tick counters wrap: what matters is whether `at` lies behind us.
  return static_cast<int32_t>(clock_.Milliseconds() - at) >= 0;
}

std::optional<uint32_t> CardStack::UntilNextSwap() {
  const std::optional<uint32_t> at = takeAwayAt_ ? takeAwayAt_ : placeAt_;
  if (!at) return std::nullopt;
  return Due(*at) ? 0 : *at - clock_.Milliseconds();
}

void CardStack::Update() {
  if (takeAwayAt_ && Due(*takeAwayAt_)) {
    // The next card follows counted from when this one went, however late we look.
    const uint32_t gone = *takeAwayAt_;
    // TakeAway clears `takeAwayAt_`, hence the copy. With a release at 5000 and a swap time of
    // 1000, removal is due at 6000 and the next card at 7000; an Update at 7500 does both.
    TakeAway();
    if (next_ < static_cast<int>(cards_.size())) placeAt_ = gone + *swapMs_;
  }
  if (placeAt_ && Due(*placeAt_)) PlaceNext();
}

void CardStack::Released() {
  // Only the stack's own cards are swapped, once each.
  if (!swapMs_ || onReader_ < 0 || takeAwayAt_) return;
  takeAwayAt_ = clock_.Milliseconds() + *swapMs_;
}

void CardStack::Sync() {
  if (onReader_ < 0) return;
  if (const MifareCard* card = reader_.Card())
    cards_[static_cast<size_t>(onReader_)] = *card;
  else
    onReader_ = -1;  // gone by a fault; it keeps what it held before
}

void CardStack::TakeAway() {
  // LetGo comes first: after RemoveCard, Sync would find no card to copy back.
  LetGo();
  reader_.RemoveCard();
}

void CardStack::LetGo() {
  Sync();
  onReader_ = -1;
  takeAwayAt_.reset();
  placeAt_.reset();
}

void CardStack::Remove() {
  TakeAway();
  if (swapMs_ && next_ < static_cast<int>(cards_.size()))
    placeAt_ = clock_.Milliseconds() + *swapMs_;
}

bool CardStack::PlaceNext() {
  if (next_ >= static_cast<int>(cards_.size())) return false;
  LetGo();
  reader_.PlaceCard(cards_[static_cast<size_t>(next_)]);
  onReader_ = next_++;
  return true;
}

const std::vector<MifareCard>& CardStack::Cards() {
  Sync();
  return cards_;
}

}  // namespace tarvik::sim
