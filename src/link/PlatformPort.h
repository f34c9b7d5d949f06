#pragma once
// The serial port of the platform the program is built for.
#ifdef _WIN32
#include "link/win32/Win32SerialPort.h"
namespace tarvik {
using PlatformSerialPort = Win32SerialPort;
}
#else
#include "link/posix/PosixSerialPort.h"
namespace tarvik {
using PlatformSerialPort = PosixSerialPort;
}
#endif
