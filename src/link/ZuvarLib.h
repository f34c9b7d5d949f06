#pragma once
// TZuvarLib: the one object through which the program talks to the reader. It owns the
// serial port, the key table and the card record, and the request and reply buffers.
// Execute and SendCommand live in link/, the card operations (select, authenticate, block
// access) in card/.
#include <cstdint>
#include <string_view>

#include "card/CardState.h"
#include "card/Keys.h"
#include "link/SerialPort.h"
#include "link/StatusReceiver.h"
#include "link/TickSource.h"
#include "link/WireTrace.h"

namespace tarvik {

// Module-wide values of the reader link, one each for the whole program.
extern uint8_t FrameSequence;    // incremented once per SendCommand, before the frame is built
extern uint32_t FailedCommands;  // consecutive Execute calls that ended in a link failure

// Reader command codes.
namespace cmd {
inline constexpr uint8_t Identify = 0;
inline constexpr uint8_t SetRate = 1;
inline constexpr uint8_t Goodbye = 3;
inline constexpr uint8_t Release = 34;
inline constexpr uint8_t SelectIncomplete = 67;
inline constexpr uint8_t Select = 69;
inline constexpr uint8_t Reactivate = 70;
inline constexpr uint8_t Auth = 80;
inline constexpr uint8_t Read = 81;
inline constexpr uint8_t Write = 82;
}  // namespace cmd

inline constexpr uint8_t ResultOk = 0;
inline constexpr uint8_t ResultNoCard = 6;
inline constexpr uint8_t ResultKeyMissing = 8;
inline constexpr uint8_t ResultLinkFailure = 255;

inline constexpr uint32_t SearchRates[5] = {115200, 57600, 38400, 19200, 9600};
inline constexpr int LastComNumber = 255;

class TZuvarLib {
 public:
  // The port and the tick counter are the platform's; tests pass the simulator's.
  TZuvarLib(SerialPort& port, TickSource& ticks);
  ~TZuvarLib();
  TZuvarLib(const TZuvarLib&) = delete;
  TZuvarLib& operator=(const TZuvarLib&) = delete;

  // Runs one reader command, searching for the reader first when no port is open.
  uint8_t Execute(uint8_t command, int32_t payloadLength);
  // One framed exchange on the open port.
  uint8_t SendCommand(uint8_t command, uint32_t payloadLength, uint8_t timeoutFactor);
  void ShowStatus(std::string_view text);

  // Card operations (card/).
  uint8_t SelectCard(CardRef& ref);
  uint8_t ReleaseCard(CardRef& ref);
  uint8_t Authenticate(CardRef& ref);
  uint8_t ReadBlock(CardRef& ref, uint8_t block);
  uint8_t WriteBlock(CardRef& ref, uint8_t block);
  uint8_t WriteTrailer(CardRef& ref, uint8_t sector, uint8_t form);

  // Hex byte parser of the settings page; uses no state of the object.
  static uint8_t ParseHexBytes(const char* text, uint8_t* out, uint8_t max);

  bool PortIsOpen() const { return Port.IsOpen(); }

  // One job: what one click of the operator, one card job of the command line or one card
  // of a series asks of the reader. Once a search in the job has found no reader, the job's
  // further commands fail at once instead of searching all the ports again each; the next
  // job searches anew. Jobs nest: only the outermost one counts.
  class Job {
   public:
    explicit Job(TZuvarLib& lib);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

   private:
    TZuvarLib& lib_;
  };
  // Whether a search of the job under way found no reader (false outside a job).
  bool NoReaderInJob() const { return jobDepth_ > 0 && noReaderInJob_; }
  // How many calls of Execute so far a reader, once found, left unanswered. A caller that
  // compares it before and after its work knows whether a "no card" it saw was silence.
  uint32_t LinkFailures() const { return linkFailures_; }

  KeyTable Keys{};
  CardState Card{};
  CardRef Ref{};
  SerialPort& Port;
  TickSource& Ticks;
  StatusReceiver* StatusWindow = nullptr;
  int32_t PortNumber = 1;
  // A port to try once before the next search: the one the reader last answered on (the
  // window remembers it between runs). 0: none; the search is then the usual one.
  int32_t RememberedPort = 0;
  uint8_t ReaderSerial[4] = {};
  uint8_t Reply[512] = {};
  uint8_t Request[512] = {};
  uint32_t ReplyLength = 0;
  // How many times one port may be told to switch to 115200 before it is passed over;
  // a reader that never switches would otherwise hold the search on one port forever.
  int MaxRateSwitches = 3;
  // The wire trace, when one was asked for (TARVIK_TRACE, tarvik --trace); null otherwise.
  WireTrace* Trace = nullptr;

 private:
  // The search of Execute: from PortNumber up to the last COM port. True with the port
  // open and the reader identified at 115200.
  bool SearchReader(bool& restarted);
  bool TryRememberedPort();
  bool FindReaderOnPort();

  int jobDepth_ = 0;
  bool noReaderInJob_ = false;
  uint32_t linkFailures_ = 0;
};

}  // namespace tarvik
