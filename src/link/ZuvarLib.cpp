#include "link/ZuvarLib.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "link/Frame.h"
#include "link/Hardening.h"

namespace tarvik {

uint8_t FrameSequence = 0;
uint32_t FailedCommands = 0;

namespace {

inline constexpr uint8_t DiscoveryFactor = 10;
inline constexpr uint8_t CommandFactor = 50;
inline constexpr int ExtraSends = 3;  // a command goes out at most four times per call
inline constexpr uint32_t FailuresBeforeLost =
    4;  // the fifth failed call in a row is "Lost reader"
inline constexpr size_t IdentifyLength = 40;

}  // namespace

TZuvarLib::TZuvarLib(SerialPort& port, TickSource& ticks) : Port(port), Ticks(ticks) {
  Ref.Keys = &Keys;
  Ref.Card = &Card;
}

TZuvarLib::~TZuvarLib() {
  if (Port.IsOpen()) {
    SendCommand(cmd::Goodbye, 0, DiscoveryFactor);
    Port.Close();
    if (Trace) Trace->PortClosed();
  }
  SecureZero(Keys.data(), sizeof Keys);
  SecureZero(Request, sizeof Request);
  SecureZero(Reply, sizeof Reply);
}

void TZuvarLib::ShowStatus(std::string_view text) {
  if (StatusWindow) StatusWindow->ShowReaderStatus(text);
}

uint8_t TZuvarLib::SendCommand(uint8_t command, uint32_t payloadLength, uint8_t timeoutFactor) {
  ++FrameSequence;
  uint8_t frame[FrameBufferSize];
  // Authentications and trailer writes carry keys; neither the frame nor what came back
  // stays on the stack.
  WipeOnExit wipeFrame(frame, sizeof frame);
  size_t frameLength = 0;
  if (payloadLength <= sizeof Request)
    frameLength = BuildFrame(FrameSequence, command, Request, payloadLength, frame, sizeof frame);
  // A payload that does not fit the frame buffer escaped is never sent half.
  const bool written = frameLength != 0 && Port.Write(frame, frameLength);
  if (Trace) {
    Trace->SetSecrets(Keys);
    Trace->Sent(FrameSequence, command, Request,
                payloadLength <= sizeof Request ? payloadLength : 0,
                written ? "sent" : "write failed");
  }
  if (!written) return ResultLinkFailure;
  // A trailer read's reply is masked in the trace by the block it asked for.
  const uint8_t requestBlock = Request[0];

  FrameReceiver receiver;
  WipeOnExit wipeReceived(&receiver, sizeof receiver);
  bool resent = false;
  uint32_t t0 = Ticks.Milliseconds();
  for (;;) {
    uint8_t byte = 0;
    const ReadResult read = Port.ReadByte(byte);
    if (read != ReadResult::Byte) {
      if (Trace) Trace->Event(read == ReadResult::Timeout ? "timeout" : "read failed");
      return ResultLinkFailure;
    }

    if (receiver.Feed(byte)) {
      const uint8_t* data = receiver.Data();
      const size_t count = receiver.Length();
      // Only a frame that passed its FCS and answers this request has a known layout.
      auto traced = [&](const char* result, bool answers = true) {
        if (Trace) Trace->Received(data, count, command, requestBlock, answers, result);
      };
      // Too short, corrupt, or a late answer to an earlier request: keep waiting.
      if (count < 4) {
        traced("ignored: short", false);
      } else if (receiver.Fcs() != FcsGood) {
        traced("ignored: bad FCS", false);
      } else if (data[0] != FrameSequence) {
        traced("ignored: late", false);
      } else {
        if (data[1] == StatusCommand && count == 5) {
          if (data[2] != 1) {
            traced("status");
            return data[2];
          }
          if (resent) {
            traced("again twice");
            return ResultLinkFailure;
          }
          traced("again");
          // The reader asks for the request again: the same frame, same sequence, once.
          resent = true;
          const bool again = Port.Write(frame, frameLength);
          if (Trace)
            Trace->Sent(FrameSequence, command, Request, payloadLength,
                        again ? "resent" : "write failed");
          if (!again) return ResultLinkFailure;
          receiver.Reset();
          t0 = Ticks.Milliseconds();
          continue;
        }
        if (data[1] != command) {
          traced("foreign command", false);
          return ResultLinkFailure;
        }
        traced("ok");
        ReplyLength = static_cast<uint32_t>(count - 4);
        std::memcpy(Reply, data + 2, ReplyLength);
        return ResultOk;
      }
    }

    // Both limits run from the write, not from the last byte: a chattering line cannot
    // hold the exchange open.
    const int64_t diff = static_cast<int32_t>(Ticks.Milliseconds() - t0);
    const int64_t elapsed = diff < 0 ? -diff : diff;
    const int64_t limit =
        (receiver.GetState() == FrameReceiver::State::Idle ? 10 : 40) * int64_t{timeoutFactor};
    if (elapsed >= limit) {
      if (Trace) Trace->Event("time limit");
      return ResultLinkFailure;
    }
  }
}

// Tries the five rates on the open port. A reader found below 115200 is told to switch
// and the rates start over; a reader that never switches is passed over after
// MaxRateSwitches attempts rather than holding the search on this port for ever.
bool TZuvarLib::FindReaderOnPort() {
  int switches = 0;
  size_t rate = 0;
  while (rate < std::size(SearchRates)) {
    Port.SetBaudRate(SearchRates[rate]);
    if (Trace) Trace->RateSet(SearchRates[rate]);
    // A status 0 answer leaves Reply as it was; it must not pass for an identification.
    ReplyLength = 0;
    const uint8_t result = SendCommand(cmd::Identify, 0, DiscoveryFactor);
    const bool identified = result == ResultOk && ReplyLength == IdentifyLength &&
                            Reply[21] == 28 && Reply[22] == 3 && Reply[23] == 0;
    if (!identified) {
      ++rate;
      continue;
    }
    ReaderSerial[0] = Reply[35];
    ReaderSerial[1] = Reply[34];
    ReaderSerial[2] = Reply[33];
    ReaderSerial[3] = Reply[32];
    SendCommand(cmd::Release, 0, DiscoveryFactor);
    if (rate == 0) {
      char text[64];
      std::snprintf(text, sizeof text, "Reader %2.2x.%2.2x.%2.2x.%2.2x at COM%d", ReaderSerial[0],
                    ReaderSerial[1], ReaderSerial[2], ReaderSerial[3],
                    static_cast<int>(PortNumber));
      ShowStatus(text);
      return true;
    }
    if (switches == MaxRateSwitches) return false;
    ++switches;
    // The caller's payload is already in Request; lend its first two bytes to command 1.
    const uint8_t saved[2] = {Request[0], Request[1]};
    Request[0] = 0x02;
    Request[1] = 0x07;
    SendCommand(cmd::SetRate, 2, DiscoveryFactor);
    Request[0] = saved[0];
    Request[1] = saved[1];
    rate = 0;
  }
  return false;
}

bool TZuvarLib::TryRememberedPort() {
  const int32_t port = RememberedPort;
  RememberedPort = 0;  // once: a reader moved elsewhere is found by the usual search
  if (port < 1 || port > LastComNumber) return false;
  const int32_t searchFrom = PortNumber;
  PortNumber = port;
  char text[48];
  std::snprintf(text, sizeof text, "Search reader at COM%d", static_cast<int>(PortNumber));
  ShowStatus(text);
  const bool opened = Port.Open(PortNumber);
  if (Trace) Trace->PortOpened(PortNumber, opened);
  if (opened) {
    Port.Configure();
    if (FindReaderOnPort()) return true;
    Port.Close();
    if (Trace) Trace->PortClosed();
  }
  PortNumber = searchFrom;
  return false;
}

bool TZuvarLib::SearchReader(bool& restarted) {
  if (RememberedPort != 0 && TryRememberedPort()) return true;
  for (;;) {
    char text[48];
    std::snprintf(text, sizeof text, "Search reader at COM%d", static_cast<int>(PortNumber));
    ShowStatus(text);
    const bool opened = Port.Open(PortNumber);
    if (Trace) Trace->PortOpened(PortNumber, opened);
    if (!opened) {
      // The first port that does not open sends the search back to COM1, once per call.
      if (!restarted) {
        restarted = true;
        PortNumber = 0;
      }
    } else {
      Port.Configure();
      if (FindReaderOnPort()) return true;
      Port.Close();
      if (Trace) Trace->PortClosed();
    }
    ++PortNumber;
    if (PortNumber > LastComNumber) {
      // PortNumber stays past the last port: the next call tries it and restarts at COM1.
      if (Trace) Trace->Event("No reader");
      ShowStatus("No reader");
      return false;
    }
  }
}

TZuvarLib::Job::Job(TZuvarLib& lib) : lib_(lib) {
  if (lib_.jobDepth_++ == 0) lib_.noReaderInJob_ = false;
}

TZuvarLib::Job::~Job() {
  if (--lib_.jobDepth_ == 0) lib_.noReaderInJob_ = false;
}

uint8_t TZuvarLib::Execute(uint8_t command, int32_t payloadLength) {
  // A length the request buffer cannot hold is the caller's error, not the link's.
  if (payloadLength < 0 || payloadLength > static_cast<int32_t>(sizeof Request))
    return ResultLinkFailure;
  bool restarted = false;
  int extraSends = 0;
  if (!Port.IsOpen()) {
    // The job has looked everywhere already: a second look finds nothing new.
    if (NoReaderInJob()) return ResultLinkFailure;
    if (!SearchReader(restarted)) {
      noReaderInJob_ = jobDepth_ > 0;
      return ResultLinkFailure;
    }
  }

  for (;;) {
    uint8_t result = SendCommand(command, static_cast<uint32_t>(payloadLength), CommandFactor);
    // The count is per call: after a reconnection below, the command goes out once more only.
    while (result > 240 && extraSends < ExtraSends) {
      ++extraSends;
      result = SendCommand(command, static_cast<uint32_t>(payloadLength), CommandFactor);
    }
    if (result <= 240) {
      FailedCommands = 0;
      if (result == 85) return ResultOk;
      if (result == 7) return ResultNoCard;
      return result;
    }
    ++linkFailures_;
    if (FailedCommands++ < FailuresBeforeLost) return result;

    restarted = false;
    Port.Close();
    FailedCommands = 0;
    if (Trace) Trace->Event("Lost reader");
    ShowStatus("Lost reader");
    if (!SearchReader(restarted)) {
      noReaderInJob_ = jobDepth_ > 0;
      return ResultLinkFailure;
    }
  }
}

}  // namespace tarvik
