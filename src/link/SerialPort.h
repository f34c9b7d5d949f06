#pragma once
// The serial port as the reader link sees it: open a COM port by number, configure it
// (8N1, no flow control, DTR/RTS off, 100 ms read time-out), set the rate, purge, read one
// byte, write a buffer, close. Backends: posix (termios), win32, and the simulator's
// in-process port used by the tests.
#include <cstddef>
#include <cstdint>

namespace tarvik {

enum class ReadResult : uint8_t {
  Byte,     // one byte was read
  Timeout,  // no byte within the port's read time-out (100 ms)
  Error     // the read failed
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Opens COM `comNumber` exclusively. False when the port does not exist, is busy or
  // cannot be opened for lack of permission.
  virtual bool Open(int comNumber) = 0;
  // Purge, no events, 100 ms read and write time-outs, 8 data bits, no parity, one stop
  // bit, no flow control, DTR and RTS off. Results are not examined by the caller.
  virtual void Configure() = 0;
  virtual void SetBaudRate(uint32_t rate) = 0;
  virtual void Purge() = 0;
  virtual ReadResult ReadByte(uint8_t& out) = 0;
  // One write of the whole buffer; false when the write reports failure.
  virtual bool Write(const uint8_t* data, size_t length) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

}  // namespace tarvik
