#pragma once
// The serial port on Windows: the COM device opened as "\\.\COMn", configured through
// the DCB and COMMTIMEOUTS.
#include "link/SerialPort.h"

namespace tarvik {

class Win32SerialPort final : public SerialPort {
 public:
  Win32SerialPort();
  ~Win32SerialPort() override;
  Win32SerialPort(const Win32SerialPort&) = delete;
  Win32SerialPort& operator=(const Win32SerialPort&) = delete;

  bool Open(int comNumber) override;
  void Configure() override;
  void SetBaudRate(uint32_t rate) override;
  void Purge() override;
  ReadResult ReadByte(uint8_t& out) override;
  bool Write(const uint8_t* data, size_t length) override;
  void Close() override;
  bool IsOpen() const override;

 private:
  void* handle_;                           // HANDLE; INVALID_HANDLE_VALUE when closed
  alignas(8) unsigned char dcb_[64] = {};  // the DCB as Configure left it
};

}  // namespace tarvik
