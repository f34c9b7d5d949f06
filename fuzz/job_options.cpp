// Any bytes as the command line of a card job (arguments split at NUL or newline): parsing
// never crashes, a refusal always says why, and what is accepted, shown on the form, sets
// it only to values its controls can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Jobs.h"
#include "sim/SimPort.h"

namespace {

class NoOperator final : public tarvik::form::Operator {
 public:
  tarvik::form::MsgAnswer Message(tarvik::form::MsgKind, tarvik::form::MsgButtons,
                                  std::string_view) override {
    return tarvik::form::MsgAnswer::Ok;
  }
  void RepaintNow() override {}
  void PanelChanged(int, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '\n')
      args.emplace_back();
    else
      args.back() += c;
  }

  tarvik::cli::JobOptions options;
  std::string error;
  const bool ok = tarvik::cli::ParseJobOptions(args, options, error);
  if (ok == !error.empty()) std::abort();
  if (!ok) return 0;
  // `--key -` is read by the job itself, never by the parser.
  if (!options.KeyText.empty()) std::abort();

  static tarvik::ManualTicks clock;
  static tarvik::sim::SimBus bus;  // no port exists: nothing is ever sent
  tarvik::sim::SimPort port(bus, clock);
  tarvik::TZuvarLib lib(port, clock);
  NoOperator op;
  tarvik::TMainWindow window(lib, op);
  tarvik::JobSettings settings = window.ReadSettings();
  if (options.Edit) options.Edit(settings);
  window.ShowSettings(settings);
  for (const tarvik::form::TSpinEdit* spin :
       {&window.CSpinEdit1, &window.CSpinEdit2, &window.CSpinEdit3, &window.CSpinEdit4,
        &window.CSpinEdit9}) {
    if (spin->Value() < spin->MinValue || spin->Value() > spin->MaxValue) std::abort();
  }
  if (window.ComboBox3.ItemIndex() < 0 || window.ComboBox2.ItemIndex() < 0) std::abort();
  return 0;
}
