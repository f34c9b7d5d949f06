/*
 * Drives a COM port through one synchronous handle and a stored copy of its DCB. Open only takes
 * hold of the port. Configure then sets the timeouts and prepares the DCB, and SetBaudRate sends
 * that DCB to the driver, so the calls are needed in this order. While the port is closed, the
 * methods do nothing or report failure, judged by `handle_` alone.
 */
#include "link/win32/Win32SerialPort.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace tarvik {
namespace {

// Dcb treats the raw 64 bytes of `dcb_` as a DCB, so a larger structure would run over the end of
// the member.
static_assert(sizeof(DCB) <= 64, "the DCB storage in Win32SerialPort is too small");

DCB& Dcb(unsigned char* storage) { return *reinterpret_cast<DCB*>(storage); }

}  // namespace

Win32SerialPort::Win32SerialPort() : handle_(INVALID_HANDLE_VALUE) {
  Dcb(dcb_).DCBlength = sizeof(DCB);
}

Win32SerialPort::~Win32SerialPort() { Close(); }

bool Win32SerialPort::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

bool Win32SerialPort::Open(int comNumber) {
  Close();
  char path[32];
  // Windows needs the `\\.\` prefix from COM10 up.
  std::snprintf(path, sizeof path, "\\\\.\\COM%d", comNumber);
  // No sharing: a port another program holds fails here and is passed over.
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = h;
  return true;
}

void Win32SerialPort::Configure() {
  if (!IsOpen()) return;
  HANDLE h = static_cast<HANDLE>(handle_);
  PurgeComm(h, PURGE_TXCLEAR | PURGE_RXCLEAR);
  SetCommMask(h, 0);
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = 0;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  // The total wait is multiplier times bytes plus constant: 0 * 1 + 100 = 100 ms for ReadByte.
  // When it runs out, ReadFile still succeeds with `got` 0, which ReadByte reports as Timeout, not
  // Error.
  timeouts.ReadTotalTimeoutConstant = 100;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 100;
  SetCommTimeouts(h, &timeouts);
  DCB& dcb = Dcb(dcb_);
  dcb.DCBlength = sizeof(DCB);
  GetCommState(h, &dcb);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fNull = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  // The rate goes with the DCB in SetBaudRate, as the search sets it for every rate tried.
}

void Win32SerialPort::SetBaudRate(uint32_t rate) {
  if (!IsOpen()) return;
  DCB& dcb = Dcb(dcb_);
  dcb.BaudRate = rate;
  SetCommState(static_cast<HANDLE>(handle_), &dcb);
}

void Win32SerialPort::Purge() {
  if (IsOpen()) PurgeComm(static_cast<HANDLE>(handle_), PURGE_TXCLEAR | PURGE_RXCLEAR);
}

ReadResult Win32SerialPort::ReadByte(uint8_t& out) {
  if (!IsOpen()) return ReadResult::Error;
  DWORD got = 0;
  if (!ReadFile(static_cast<HANDLE>(handle_), &out, 1, &got, nullptr)) return ReadResult::Error;
  return got == 1 ? ReadResult::Byte : ReadResult::Timeout;
}

bool Win32SerialPort::Write(const uint8_t* data, size_t length) {
  if (!IsOpen()) return false;
  DWORD written = 0;
  return WriteFile(static_cast<HANDLE>(handle_), data, static_cast<DWORD>(length), &written,
                   nullptr) != FALSE;
}

void Win32SerialPort::Close() {
  if (!IsOpen()) return;
  CloseHandle(static_cast<HANDLE>(handle_));
  // Marks the port closed, so a later Close, from Open or the destructor, does not close the
  // handle twice.
  handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace tarvik
