// Arbitrary bytes from the line: the frame receiver on its own, and a whole exchange
// (SendCommand) reading them from a port, with the clock moving by the input's own say.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "link/Frame.h"
#include "link/ZuvarLib.h"

namespace {

using namespace tarvik;

// Plays the fuzzer's bytes back as the reader's answer. The first byte of the input sets
// how many ms each byte takes, so the time limits are reached as well.
class BytesPort final : public SerialPort {
 public:
  BytesPort(const uint8_t* data, size_t size, ManualTicks& clock)
      : data_(data), size_(size), clock_(clock) {}
  bool Open(int) override { return open_ = true; }
  void Configure() override {}
  void SetBaudRate(uint32_t) override {}
  void Purge() override {}
  ReadResult ReadByte(uint8_t& out) override {
    if (pos_ >= size_) {
      clock_.Advance(100);
      return ReadResult::Timeout;
    }
    out = data_[pos_++];
    clock_.Advance(msPerByte_);
    return ReadResult::Byte;
  }
  bool Write(const uint8_t*, size_t length) override { return length > 0; }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  void SetMsPerByte(uint32_t ms) { msPerByte_ = ms; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  ManualTicks& clock_;
  uint32_t msPerByte_ = 0;
  bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FrameReceiver receiver;
  for (size_t i = 0; i < size; ++i) {
    if (receiver.Feed(data[i]) && receiver.Length() > FrameBufferSize) __builtin_trap();
  }

  if (size < 2) return 0;
  ManualTicks clock;
  BytesPort port(data + 2, size - 2, clock);
  port.SetMsPerByte(data[0] % 8);
  TZuvarLib lib(port, clock);
  port.Open(1);
  FrameSequence = data[1];  // the input's frames can then carry the right sequence
  const uint8_t command = data[1] & 1 ? cmd::Read : cmd::Identify;
  const uint8_t result = lib.SendCommand(command, command == cmd::Read ? 1 : 0, 10);
  if (result == ResultOk && lib.ReplyLength > FrameBufferSize - 4) __builtin_trap();
  port.Close();  // no goodbye from the destructor
  return 0;
}
